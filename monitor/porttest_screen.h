// The port test screen: runs the port test's engine (monitor/porttest.h) on
// the ports of one board and shows every port's figures as they come, and
// its verdict at the end.  DEL and Esc stop a run at once.
//
// Screen layout: a form grid of the monitor's shape (window 70 by 17 at
// columns 5 to 74, rows 4 to 20): the state line on window row 1, the
// headings on rows 2 to 4, the eight ports on rows 6 to 13.
#pragma once

// The port test screen of board (0 to 3), started from the port monitor;
// returns when the user leaves it with Esc.
void port_test_screen(int board);
