// What the driver tells of every port at once on its control node: the
// line error and modem-line change counts since it started, and each port's
// state (whether a program has it open, its settings and lines).  Reading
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
