// Line errors of the stand-in's ports: what the simulated line does wrong to
// what arrives at a port (the machine file's faults) and how each port counts
// it among its line errors (framing, parity, overrun, break, buffer overrun).
#pragma once

#include <cstddef>

// Line noise on what arrives at a port: every K-th character arrives with
// its data bits inverted and counts as a framing error.
void add_noise(int port, unsigned char *data, size_t n);

// What a port's reader has no room for: with the overrun fault and nothing
// holding the far end back (no RTS/CTS flow control), the lost characters
// count as overruns and true is returned; otherwise false (they wait).
bool overrun_loses(int port, size_t lost);
