// Control clients: the stand-in's control minor is a Unix socket (sequenced
// packets) that the programs' driver requests reach (platform/device_wire.h);
// it takes clients of its own user (or root) only, at most MAX_CLIENTS at
// once (a new client beyond them takes the place of the one idle longest, so
// idle clients never lock out a new one), one request a packet, answered by
// host/q7a8d/control.h.
#pragma once

#include <string>

// Makes the control socket at path (reached through its directory when the
// path is too long for a socket address).  Returns its descriptor or -1.
int make_control_socket(const std::string &path);

// Takes a new client when it is of the stand-in's own user (or root).
void accept_client();

// Ends a client's connection.
void drop_client(int k);

// Serves one packet of client k; false when the client is gone.
bool serve_client(int k);
