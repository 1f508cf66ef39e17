// The port throughput monitor: received and transmitted character counts of
// the ports of one board, with the throughput over the last sampling interval
// and the average since the counts were last reset.
//
// This is the monitor's screen.  What it samples and the texts of its cells
// come from the engine (monitor/throughput_sampling.h), the arithmetic of the
// figures and the time line from monitor/throughput_figures.h, included here
// for the monitor's users.
//
// E flips the grid to the line error counts of the same ports: framing,
// parity, overrun, break and buffer overrun since the last reset, each with
// its growth in the interval ("12 +3"), and all of them in the interval.  A
// port the driver gives none for, or every port of a driver that refuses the
// request, shows "n/a", never a zero.
//
// T starts the port test of the board shown (monitor/porttest_screen.h).
//
// Screen layout: a form grid centred on the screen, its window 70 columns by
// 17 rows (columns 5 to 74, rows 4 to 20); the time line on window row 1, the
// column headings on window rows 2 to 4, the eight port rows on window rows
// 6 to 13.
#pragma once

#include "monitor/throughput_figures.h"

// Bounds of the refresh interval, in seconds.
constexpr int MONITOR_INTERVAL_MIN = 3;
constexpr int MONITOR_INTERVAL_MAX = 10;

// The main-menu screen " Port monitoring ": shows the first configured board
// and runs until Esc; with no board configured shows the notice "Not any RUVA
// serial board is installed !" instead.
void port_monitor_screen();
