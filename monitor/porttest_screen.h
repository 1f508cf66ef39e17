// The port test screen: runs the port test's engine (monitor/porttest.h) on
// the ports of one board and shows every port's figures as they come, and
// its verdict at the end.  DEL and Esc stop a run at once.
//
// Screen layout: a form grid of the monitor's shape, two columns wider
// (window 77 by 17 at columns 1 to 77, rows 4 to 20): the state line on
// window row 1, the headings on rows 2 to 4, the eight ports on rows 6 to
// 13; per port its device pair, whom it heard ("self" through a loopback
// plug, the other port's node name along a cable), its figures and, at the
// end of a run, its verdict.
#pragma once

// The port test screen of board (0 to 3), started from the port monitor;
// returns when the user leaves it with Esc.
void port_test_screen(int board);
