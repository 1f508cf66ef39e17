// Delivery: characters arriving at an endpoint.  At a port they are cut to
// its size, garbled across a cable between ports set differently (host/q7a8d/line.h),
// given the line's errors (host/q7a8d/line_errors.h) and put into its
// pseudo-terminal as its input modes give them to its reader
// (host/q7a8d/port_input.h); what the pseudo-terminal does not take at once waits
// in the endpoint's queue, and an endpoint nobody has open loses it.
#pragma once

#include <cstddef>
#include <termios.h>

// Most characters that arrive at once.
constexpr size_t ARRIVE_MAX = 65536;

// Puts bytes into an endpoint (dropped when nobody has it open); what it
// does not take at once waits in its queue.
void deliver(int j, const unsigned char *data, size_t n);

// Puts n arriving characters into a pseudo-terminal endpoint whose modes
// are t as its input modes give them to its reader (host/q7a8d/port_input.h),
// flag[i] the error of each (null: none).
void deliver_input(int j, const struct termios &t, const unsigned char *data, const unsigned char *flag, size_t n);

// Characters sent by endpoint i (at most ARRIVE_MAX, changed in place)
// arrive at its far end.
void arrive(int i, unsigned char *buf, size_t n);

// Writes what waits in an endpoint's queue.
void flush_endpoint(int j);
