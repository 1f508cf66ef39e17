// The port throughput monitor: received and transmitted character counts of
// the ports of one board, with the throughput over the last sampling interval
// and the average since the counts were last reset.
//
// Principles of operation: the driver keeps a running received and
// transmitted count for each of its 32 ports and hands all of them out at
// once (REQ_PORT_COUNTERS on the control node).  The monitor never changes
// those counts; it keeps three readings (at the last reset, at the previous
// refresh, at the latest refresh) and shows differences between them, taken
// in 32-bit arithmetic and read as signed, so that a count that wraps past
// 2^32 still gives the right difference.  Times are whole seconds of time().
//
// Port index: port p (0 to 7) of board b (0 to 3) is entry b * 8 + p.
// Screen layout: a form grid centred on the screen, its window 70 columns by
// 17 rows (columns 5 to 74, rows 4 to 20); the time line on window row 1, the
// column headings on window rows 2 to 4, the eight port rows on window rows
// 6 to 13.
#pragma once

#include <cstdint>

#include "config/boards.h"

// The record the driver fills: 260 bytes, little-endian, no padding.
struct PortCounters {
    uint32_t first;                   // not used by this program
    uint32_t received[MAX_PORTS];     // characters received by each port
    uint32_t transmitted[MAX_PORTS];  // characters transmitted by each port
};
static_assert(sizeof(PortCounters) == 260, "the driver's record is 260 bytes");

// Bounds of the refresh interval, in seconds.
constexpr int MONITOR_INTERVAL_MIN = 3;
constexpr int MONITOR_INTERVAL_MAX = 10;

// What one direction of one port shows.
struct PortRates {
    int32_t count;     // characters since the reset
    int32_t interval;  // characters per second since the previous refresh
    int32_t average;   // characters per second since the reset
};

// Opens "/dev/q7a8", issues REQ_PORT_COUNTERS into record and closes the
// node.  Returns 0, or -1 when the node cannot be opened (record unchanged).
// A request the driver refuses leaves the record as it was.
int read_port_counters(PortCounters &record);

// The difference now - then of two driver counts, in 32-bit arithmetic read
// as signed.
int32_t counter_delta(uint32_t now, uint32_t then);

// The figures of one count: base at the reset, previous at the previous
// refresh, current now; span is the seconds since the previous refresh and
// elapsed the seconds since the reset (each taken as 1 when below 1).
// Divisions truncate toward zero.
PortRates port_rates(uint32_t base, uint32_t previous, uint32_t current, long span, long elapsed);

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
