// The line of a port test: the speeds a board's band offers, the frames
// (data bits, parity, stop bits) a run can take, and what they carry.
//
// A board's band (BoardConfig.HighBaudrate) sets its highest speed: the Low
// Band reaches 38400 bits per second, the High Band 921600.  Every run and
// every sweep starts at 300.  A character takes a start bit, its data bits,
// a parity bit when the frame has parity, and its stop bits.
#pragma once

#include <cstdint>
#include <string>

// A frame: "8N1" is 8 data bits, no parity, 1 stop bit.
struct PortTestFrame {
    const char *name;
    int data_bits;  // 7 or 8
    char parity;    // 'N', 'E' or 'O'
    int stop_bits;  // 1 or 2
};

// The frames a run can take, in the order the screen offers them.
constexpr int PORTTEST_FRAMES = 6;
extern const PortTestFrame porttest_frames[PORTTEST_FRAMES];

// The frame of a run without one chosen (8N1).
constexpr int PORTTEST_FRAME_DEFAULT = 0;

// The speeds, lowest first; the Low Band has the first PORTTEST_LOW_SPEEDS.
constexpr int PORTTEST_SPEEDS = 13;
constexpr int PORTTEST_LOW_SPEEDS = 8;
extern const int porttest_speeds[PORTTEST_SPEEDS];

// The speed and load of a run without them chosen.
constexpr int PORTTEST_SPEED_DEFAULT = 38400;
constexpr int PORTTEST_LOAD_DEFAULT = 90;

// The index of a frame by name ("8n1" as well as "8N1"), or -1.
int porttest_frame_find(const char *name);

// The index of a speed in porttest_speeds, or -1.
int porttest_speed_find(int bps);

// The number of speeds of porttest_speeds that board (0 to 3) offers by its
// configured band.
int porttest_band_speeds(int board);

// The termio speed code of a speed of porttest_speeds (0 for another).
uint32_t porttest_speed_code(int bps);

// Characters a second the line carries at bps with frame (an index).
int porttest_line_rate(int bps, int frame);

// The settings of a run as its report names them: "38400 baud, 8 data
// bits, no parity, 1 stop bit, no flow control", and ", 90 % load" unless
// the load is 90 %.
std::string porttest_settings_text(int bps, int frame, int load);
