// The arithmetic of the port monitor's figures: the difference of two of the
// driver's counts, the totals they add up to, the throughputs shown and the
// text of the time line.  Nothing here reads the driver or draws.
//
// The difference of two readings is taken in 32-bit arithmetic and read as
// signed (a count that wraps past 2^32 still gives the right difference);
// totals are 64-bit.  Times are milliseconds of the monotonic clock; rates
// are characters per second.
//
// Refreshes keep a schedule: each falls due the interval setting after the
// mark of the one before, so that the schedule does not drift with the
// moment the monitor wakes.  A refresh on schedule has the interval setting
// for its span and divides by it; one that comes late (a notice or another
// screen held the monitor) or early (a key asked for it) divides by the time
// really passed, where the interval would multiply or shrink the figure.
// The average divides by the whole seconds since the reset, those of the
// time line.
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

// Most a refresh may come after it fell due and still be on schedule.
constexpr int64_t REFRESH_LATE_MS = 1000;

// What a refresh divides its interval throughput by, and the schedule's
// mark after it.
struct RefreshTiming {
    int64_t divisor_ms;   // the interval setting on schedule, else the real span
    int64_t schedule_ms;  // the next refresh falls due the interval after this
};

// The timing of a refresh at now, with the previous refresh at previous_ms
// and the schedule's mark at schedule_ms (the refresh fell due interval
// seconds after it).  On schedule (due, less than REFRESH_LATE_MS late) the
// mark moves on by the interval; late or early it starts again at now.
RefreshTiming refresh_timing(int64_t now, int64_t previous_ms, int64_t schedule_ms, int interval);

// The figures of one count: total characters since the reset, delta of them
// since the previous refresh, divisor_ms (refresh_timing's) and elapsed_ms
// since the reset.  The interval throughput is delta over divisor_ms, the
// average total over the whole seconds of elapsed_ms (at least one).  Within
// the first second after a reset the divisor is taken as 1000 too (the
// figures are then the counts); divisions truncate.
PortRates port_rates(int64_t total, int64_t delta, int64_t divisor_ms, int64_t elapsed_ms);

// Formats the time line into buffer (capacity bytes, terminated):
// "Time[HH:MM:SS]  Board #B Type: NAME ... Interval N sec <+/->", with the
// elapsed seconds since the reset (negative taken as 0; the hours are not
// limited to two digits), board 0 to 3 and its type code (a code outside the
// type-name table shows "NONE").  Returns the length written.
int format_time_line(char *buffer, int capacity, long elapsed, int board, int type, int interval);
