// What the driver tells of every port at once on its control node: the
// line error and modem-line change counts since it started, and each port's
// state (whether a program has it open, its settings and lines), and what
// became of each board (answering, or dark and why).  Reading
// them opens no port and changes no line.  The monitor's views, ruvadiag and
// the port test read them through here.
#pragma once

#include "platform/device.h"

// Opens the control node, issues REQ_LINE_ERRORS for every port at once into
// record and closes the node.  Returns 0, or -1 with errno set when the node
// cannot be opened, the driver does not answer (ETIME) or refuses the
// request (record then all 0: no port known).
int read_line_errors(LineErrorRecord &record);

// Opens the control node, issues REQ_PORT_STATES into record and closes the
// node.  Returns 0, or -1 with errno set as read_line_errors (record then
// all 0: no port known).
int read_port_states(PortStateRecord &record);

// Opens the control node, issues REQ_BOARD_STATES into record and closes the
// node.  Returns 0, or -1 with errno set as read_line_errors (record then
// all 0: every slot empty).
int read_board_states(BoardStateRecord &record);

// Why board (0 to 3) is dark, into reason (capacity bytes): true when the
// driver says it is dark, false when it answers, is not configured, or the
// driver cannot tell.
bool board_dark_reason(int board, char *reason, int capacity);
