// The port monitor's engine: its state for the whole run, the readings of
// the driver's counters and line error counts, the reset and the sampling,
// and the texts of the cells the screen's grid shows.  Nothing here draws.
//
// Principles of operation: the driver keeps a running received and
// transmitted count for each of its 32 ports and hands all of them out at
// once (REQ_PORT_COUNTERS on the control node).  The monitor never changes
// those counts; it keeps three readings (at the last reset, at the previous
// refresh, at the latest refresh) and adds the difference of each refresh
// (monitor/throughput_figures.h) to a 64-bit total per port.  A count that
// goes back (the driver started again) and the first reading after a failed
// one reset the figures, as Home does, so that no count is ever negative.
//
// The line error counts come from REQ_LINE_ERRORS on the control node (every
// port at once, so that no port is opened for them); a port the driver gives
// none for, or every port of a driver that refuses the request, shows "n/a",
// never a zero.
//
// A dark board (configured, but its board did not answer when the driver
// started) has no figures: its rows are left blank for the reason the driver
// gives (REQ_BOARD_STATES), never 0.
//
// Port index: port p (0 to 7) of board b (0 to 3) is entry b * 8 + p.
#pragma once

#include <cstdint>

#include "config/boards.h"
#include "monitor/port_figures.h"

constexpr int MONITOR_COLUMNS = 7;

// Cell widths of the seven columns: device, then count, interval and average
// for received and for transmitted characters.
constexpr int column_widths[MONITOR_COLUMNS] = {10, 10, 8, 8, 10, 8, 8};

// A reading of one port's line error counts.
struct ErrorReading {
    bool known;  // the driver gave them
    uint32_t count[LINE_ERROR_KINDS];
};

// The state of the monitor, kept for the whole run.
struct MonitorState {
    PortCounters base;                         // reading at the last reset
    PortCounters previous;                     // reading at the previous refresh
    PortCounters current;                      // reading at the latest refresh
    int64_t received[MAX_PORTS];               // characters received since the reset
    int64_t transmitted[MAX_PORTS];            // characters transmitted since the reset
    int64_t reset_ms;                          // clock_ms at the last reset
    int64_t previous_ms;                       // clock_ms of the latest refresh (the reset's at a reset)
    int64_t schedule_ms;                       // the next refresh falls due the interval after this
    bool restart_due;                          // the next good reading starts the figures again
    int board;                                 // board shown, 0 to 3
    int ports;                                 // its number of ports
    int interval;                              // refresh interval in seconds
    bool counters_failed;                      // the last reading found no driver
    bool tell_failure;                         // the user has yet to be told so
    const char *failure;                       // what to tell: the node failed, or the driver is silent
    bool show_errors;                          // the grid shows the line error counts (E)
    ErrorReading error_base[PORTS_PER_BOARD];  // per port of the board: at the last reset
    ErrorReading error_prev[PORTS_PER_BOARD];  // at the previous refresh
    bool dark;                                 // the shown board is dark (read at each reset)
    char dark_reason[BOARD_REASON_SIZE];       // why, as the driver tells it
    // The texts of the cells, per column and port row: buffers of the
    // column's width plus one, set by the screen before the first reading.
    char *cell[MONITOR_COLUMNS][PORTS_PER_BOARD];
};

extern MonitorState throughput;

// Takes the number of ports of the shown board and puts their device pairs
// into the cells of column 1, dashes into the rows beyond its ports.
void fill_board_cells();

// Takes a new base reading, and whether the shown board is dark, and starts
// the clock again.  Without a driver the
// figures start from 0 all the same, and its first good reading becomes the
// base.
void monitor_reset();

// Takes a reading and fills the figure columns from it
// (monitor/throughput_figures.h: the refresh's timing, the figures).  A
// reading that fails changes no count; the one after it, or one whose
// counts went back, starts the figures again from 0.
void monitor_sample();

// The clock_ms at which the next refresh falls due.
int64_t monitor_next_due_ms();
