// The arithmetic of the port monitor's figures: the difference of two of the
// driver's counts, the totals they add up to, the throughputs shown and the
// text of the time line.  Nothing here reads the driver or draws.
//
// The difference of two readings is taken in 32-bit arithmetic and read as
// signed (a count that wraps past 2^32 still gives the right difference);
// totals are 64-bit.  Times are milliseconds of the monotonic clock; rates
// are characters per real second.
#pragma once

#include <cstdint>

// What one direction of one port shows.
struct PortRates {
    int64_t count;     // characters since the reset
    int64_t interval;  // characters per second since the previous refresh
    int64_t average;   // characters per second since the reset
};

// The difference now - then of two driver counts, in 32-bit arithmetic read
// as signed.
int32_t counter_delta(uint32_t now, uint32_t then);

// Adds the characters counted from previous to current (the driver's counts
// at two readings) to total.  Returns false, total unchanged, when the count
// went back: the driver started counting again.
bool counter_advance(int64_t &total, uint32_t previous, uint32_t current);

// The figures of one count: total characters since the reset, delta of them
// since the previous refresh, span_ms since the previous refresh and
// elapsed_ms since the reset.  Within the first second after a reset both
// are taken as 1000 (the figures are then the counts); divisions truncate.
PortRates port_rates(int64_t total, int64_t delta, int64_t span_ms, int64_t elapsed_ms);

// Formats the time line into buffer (capacity bytes, terminated):
// "Time[HH:MM:SS]  Board #B Type: NAME ... Interval N sec <+/->", with the
// elapsed seconds since the reset (negative taken as 0; the hours are not
// limited to two digits), board 0 to 3 and its type code (a code outside the
// type-name table shows "NONE").  Returns the length written.
int format_time_line(char *buffer, int capacity, long elapsed, int board, int type, int interval);
