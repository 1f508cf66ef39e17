// The minors a running driver of the simulated host publishes: opening one,
// and the requests about a port opened that way.
#pragma once

#include "platform/device_table.h"

// Opens the minor a running driver of major publishes (its control socket or
// a port's pseudo-terminal) with the open flags and records the descriptor;
// -1 with ENXIO when the driver serves none, ETIME when it takes no
// connection.
int device_open_published(int major, int minor, int flags);

// Answers a request on a port descriptor (entry e) from the pseudo-terminal
// itself (the input queue) or from the driver over its control socket.
int device_port_request(int fd, const DevEntry &e, int command, int timeout, int length, void *data);
