// The speeds, frames and line rates of the port test (pure, but for the
// band, which comes from the board configuration).
#include "porttest/line.h"

#include <cctype>
#include <cstdio>

#include "config/boards.h"
#include "platform/termio.h"

const PortTestFrame porttest_frames[PORTTEST_FRAMES] = {
    {"8N1", 8, 'N', 1}, {"8N2", 8, 'N', 2}, {"8E1", 8, 'E', 1},
    {"8O1", 8, 'O', 1}, {"7E1", 7, 'E', 1}, {"7O1", 7, 'O', 1},
};

const int porttest_speeds[PORTTEST_SPEEDS] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                                              38400, 57600, 115200, 230400, 460800, 921600};

namespace {

const uint32_t speed_codes[PORTTEST_SPEEDS] = {
    TIO_B300,   TIO_B600,   TIO_B1200,   TIO_B2400,   TIO_B4800,   TIO_B9600,   TIO_B19200,
    TIO_B38400, TIO_B57600, TIO_B115200, TIO_B230400, TIO_B460800, TIO_B921600,
};

}  // namespace

// The index of a frame by name.
int porttest_frame_find(const char *name)
{
    for (int i = 0; i < PORTTEST_FRAMES; i++) {
        const char *f = porttest_frames[i].name;
        int k = 0;
        while (f[k] && name[k] && toupper(static_cast<unsigned char>(name[k])) == f[k])
            k++;
        if (f[k] == '\0' && name[k] == '\0')
            return i;
    }
    return -1;
}

// The index of a speed.
int porttest_speed_find(int bps)
{
    for (int i = 0; i < PORTTEST_SPEEDS; i++)
        if (porttest_speeds[i] == bps)
            return i;
    return -1;
}

// The speeds a board's band offers.
int porttest_band_speeds(int board)
{
    if (board < 0 || board >= MAX_BOARDS)
        return PORTTEST_LOW_SPEEDS;
    return BoardConfig.HighBaudrate[board] ? PORTTEST_SPEEDS : PORTTEST_LOW_SPEEDS;
}

// The termio code of a speed.
uint32_t porttest_speed_code(int bps)
{
    int i = porttest_speed_find(bps);
    return i < 0 ? 0 : speed_codes[i];
}

// Characters a second of a line.
int porttest_line_rate(int bps, int frame)
{
    const PortTestFrame &f = porttest_frames[frame >= 0 && frame < PORTTEST_FRAMES ? frame : 0];
    return bps / (1 + f.data_bits + (f.parity == 'N' ? 0 : 1) + f.stop_bits);
}

// The settings text of a run.
std::string porttest_settings_text(int bps, int frame, int load)
{
    const PortTestFrame &f = porttest_frames[frame >= 0 && frame < PORTTEST_FRAMES ? frame : 0];
    const char *parity = f.parity == 'N' ? "no" : f.parity == 'E' ? "even" : "odd";
    char text[160];
    snprintf(text, sizeof text, "%d baud, %d data bits, %s parity, %d stop bit%s, no flow control", bps, f.data_bits,
             parity, f.stop_bits, f.stop_bits > 1 ? "s" : "");
    std::string s = text;
    if (load != PORTTEST_LOAD_DEFAULT) {
        snprintf(text, sizeof text, ", %d %% load", load);
        s += text;
    }
    return s;
}
