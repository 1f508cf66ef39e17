// Serial line model: speed, frame, cutting and the garbling rule.
#include "host/q7a8d/line.h"

#include <termios.h>

// Bits per second of a speed code.
unsigned line_speed_bps(uint32_t cflag)
{
    static const struct {
        uint32_t code;
        unsigned bps;
    } speeds[] = {{B0, 0},          {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},
                  {B150, 150},      {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},
                  {B1800, 1800},    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
                  {B38400, 38400},  {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
                  {B921600, 921600}};
    uint32_t code = cflag & CBAUD;
    for (const auto &s : speeds)
        if (s.code == code)
            return s.bps;
    return 38400;  // a code of another kind: the classic default
}

// Data bits of a character.
int line_data_bits(uint32_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// Bits one character takes on the line.
int line_char_bits(uint32_t cflag)
{
    return 1 + line_data_bits(cflag) + ((cflag & PARENB) ? 1 : 0) + ((cflag & CSTOPB) ? 2 : 1);
}

// Nanoseconds one character takes on the line.
long long line_char_ns(uint32_t cflag)
{
    unsigned bps = line_speed_bps(cflag);
    if (bps == 0)
        return 0;
    return 1000000000LL * line_char_bits(cflag) / bps;
}

namespace {

// True when two ports with parity on both send their parity bits alike:
// odd, even, mark (CMSPAR with PARODD) or space (CMSPAR alone).
bool parities_agree(uint32_t sender, uint32_t receiver)
{
    uint32_t kind = PARODD | CMSPAR;
    return (sender & kind) == (receiver & kind);
}

}  // namespace

// True when speed, character size and parity agree.
bool line_frames_match(uint32_t sender, uint32_t receiver)
{
    uint32_t mask = CBAUD | CSIZE | PARENB;
    if ((sender & mask) != (receiver & mask))
        return false;
    return !(sender & PARENB) || parities_agree(sender, receiver);
}

// What a receiver makes of characters sent in another frame.
LineFault line_mismatch(uint32_t sender, uint32_t receiver)
{
    if ((sender & CBAUD) != (receiver & CBAUD) || (sender & CSIZE) != (receiver & CSIZE))
        return LINE_FRAMING;
    if ((receiver & CSTOPB) && !(sender & CSTOPB))
        return LINE_FRAMING;
    if ((sender & PARENB) != (receiver & PARENB) || ((sender & PARENB) && !parities_agree(sender, receiver)))
        return LINE_PARITY;
    return LINE_OK;
}

// Carries characters from sender to receiver.
size_t line_carry(unsigned char *data, size_t n, uint32_t sender, uint32_t receiver, bool cross)
{
    unsigned char out_mask = static_cast<unsigned char>((1u << line_data_bits(sender)) - 1);
    unsigned char in_mask = static_cast<unsigned char>((1u << line_data_bits(receiver)) - 1);
    bool garble = cross && !line_frames_match(sender, receiver);
    unsigned char flip = garble ? 0xFF : 0x00;
    if (out_mask == 0xFF && in_mask == 0xFF && !garble)
        return 0;
    for (size_t i = 0; i < n; i++)
        data[i] = static_cast<unsigned char>(((data[i] & out_mask) ^ flip) & in_mask);
    return garble ? n : 0;
}
