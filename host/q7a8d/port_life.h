// A port's opening and closing as a serial driver handles them: a program's
// opening raises DTR and RTS; at the last close the line drains what the
// program wrote (for CLOSING_WAIT_NS at most, then the rest is discarded),
// and only then DTR and RTS drop when the port has HUPCL; what arrived for
// the program and was not read goes with it, so nothing of one program
// reaches the next to open the port.  Speed 0 (B0) hangs up: DTR and RTS
// drop and the line carries nothing until a speed is set again, when they
// rise again.
#pragma once

// The longest a closing port's line drains, as a serial driver's closing
// wait.
constexpr long long CLOSING_WAIT_NS = 30000000000LL;

// A port's DTR and RTS follow its opening, closing and hang-up.  (Called by
// note_line_changes.)
void follow_port_opens();

// The program of port endpoint i closed it (its last close): what arrived for
// it and was not read is discarded, the line drains.
void port_closed(int i, long long now);

// A program opened port endpoint i: what a closing line still held of the
// program before goes.  (Called as it is marked open.)
void port_reopened(int i);

// Reads the modes of every open port (at most as often as they are kept), so
// that a hang-up is seen while the port is idle.
void watch_hangups();
