// The port test screen: runs the port test's engine (porttest/porttest.h) on
// the ports of one board and shows every port's figures as they come, and
// its verdict at the end.  DEL and Esc stop a run at once.  S, F and L
// choose the speed (300 up to the highest of the board's band), the frame
// and the load (90 % or the full rate) of the next run; A runs every
// configured board at once, PgUp and PgDn then page through the boards'
// ports; W sweeps every speed of the band at every frame, one report line
// per step; V shows each port's round trips (minimum, median, 99th
// percentile, maximum), the characters a second that arrived against the
// line's rate and the pin verdict instead of the figures.
//
// Screen layout: a form grid of the monitor's shape, two columns wider
// (window 77 by 17 at columns 1 to 77, rows 4 to 20): the state line on
// window row 1, the headings on rows 2 to 4, the eight ports on rows 6 to
// 13; per port its device pair, whom it heard ("self" through a loopback
// plug, the other port's node name along a cable), its figures and, at the
// end of a run, its verdict; on window row 2, blank in the monitor, the
// speed, frame and load of the next run with their keys, or the board shown
// of a run of every board.
#pragma once

// The port test screen of board (0 to 3), started from the port monitor;
// returns when the user leaves it with Esc.
void port_test_screen(int board);
