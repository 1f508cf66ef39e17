// The line error and modem-line change counts of every port at once, as the
// driver keeps them since it started: read on its control node, so that
// reading them opens no port and changes no line.  The monitor's views,
// ruvadiag and the port test read them through here.
#pragma once

#include "platform/device.h"

// Opens the control node, issues REQ_LINE_ERRORS for every port at once into
// record and closes the node.  Returns 0, or -1 with errno set when the node
// cannot be opened, the driver does not answer (ETIME) or refuses the
// request (record then all 0: no port known).
int read_line_errors(LineErrorRecord &record);
