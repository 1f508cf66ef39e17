// Line errors of the stand-in's ports: what the simulated line does wrong to
// what arrives at a port (a null-modem cable between ports set differently,
// the machine file's faults) and how each port counts it among its line
// errors (framing, parity, overrun, break, buffer overrun).
#pragma once

#include <cstddef>
#include <cstdint>

// Flags the characters arriving at a port with the errors of the line and
// counts them: across a cable (cross) between ports set differently, each
// character is flagged as its receiver finds it (host/q7a8d/line.h), and with the
// noise fault every K-th character arrives with its data bits inverted as a
// framing error.  flag (n entries) is set where a character is bad.
// Returns true when any is.
bool flag_line_errors(int port, uint32_t sender, uint32_t receiver, bool cross, unsigned char *data,
                      unsigned char *flag, size_t n);

// What a port's reader has no room for: with the overrun fault and nothing
// holding the far end back (no RTS/CTS flow control), the lost characters
// count as overruns and true is returned; otherwise false (they wait).
bool overrun_loses(int port, size_t lost);

// With the repeat fault, every K-th character of the n arriving at a port
// arrives twice: the characters go into out (room bytes; a repeat that
// would not fit is left out).  Returns the number of characters in out.
size_t repeat_arriving(int port, const unsigned char *in, size_t n, unsigned char *out, size_t room);
