// The driver stand-in's control socket: connecting to a socket a driver
// publishes, and one request with its answer over it.
#pragma once

#include <string>

// Connects a sequenced-packet socket to the socket file at path within
// wait_ms (a driver that takes no connection is not waited for longer); a
// path too long for a socket address is reached through its directory's
// descriptor.  The socket is left non-blocking.  -1 with ETIME when the time
// ran out.
int device_connect_socket(const std::string &path, int wait_ms);

// Sends one request (command about minor, length bytes of data) to the
// driver of major over the control socket s and waits, within the bound of
// timeout, for its answer, which replaces data.  unanswered counts the
// requests of the socket whose answers never came: those answers are passed
// over when they come late.  Returns the driver's result, or -1 (ETIME when
// the driver does not answer in time).
int device_wire_request(int s, int command, int major, int minor, int timeout, int length, void *data, int *unanswered);
