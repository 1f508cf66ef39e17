// The port throughput monitor: received and transmitted character counts of
// the ports of one board, with the throughput over the last sampling interval
// and the average since the counts were last reset.
//
// Principles of operation: the driver keeps a running received and
// transmitted count for each of its 32 ports and hands all of them out at
// once (REQ_PORT_COUNTERS on the control node).  The monitor never changes
// those counts; it keeps three readings (at the last reset, at the previous
// refresh, at the latest refresh) and adds the difference of each refresh,
// taken in 32-bit arithmetic and read as signed (a count that wraps past
// 2^32 still gives the right difference), to a 64-bit total per port.  A
// count that goes back (the driver started again) and the first reading
// after a failed one reset the figures, as Home does, so that no count is
// ever negative.  Times are milliseconds of the monotonic clock; rates are
// characters per real second.
//
// E flips the grid to the line error counts of the same ports: framing,
// parity, overrun, break and buffer overrun since the last reset, each with
// its growth in the interval ("12 +3"), and all of them in the interval.  They
// come from REQ_LINE_ERRORS on the control node (every port at once, so that
// no port is opened for them); a port the driver gives none for, or every
// port of a driver that refuses the request, shows "n/a", never a zero.
//
// T starts the port test of the board shown (monitor/porttest_screen.h).
//
// Port index: port p (0 to 7) of board b (0 to 3) is entry b * 8 + p.
// Screen layout: a form grid centred on the screen, its window 70 columns by
// 17 rows (columns 5 to 74, rows 4 to 20); the time line on window row 1, the
// column headings on window rows 2 to 4, the eight port rows on window rows
// 6 to 13.
#pragma once

#include <cstdint>

#include "config/boards.h"
#include "monitor/port_figures.h"

// Bounds of the refresh interval, in seconds.
constexpr int MONITOR_INTERVAL_MIN = 3;
constexpr int MONITOR_INTERVAL_MAX = 10;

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

// The main-menu screen " Port monitoring ": shows the first configured board
// and runs until Esc; with no board configured shows the notice "Not any RUVA
// serial board is installed !" instead.
void port_monitor_screen();
