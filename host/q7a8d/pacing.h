// Pacing of real lines ("lines real"): what is read from an endpoint waits
// in its line's queue; the line takes characters from it at the speed and
// frame of its port, a few milliseconds ahead at most, and each character
// arrives at the far end once its bits have taken their time on the wire
// (start, data, parity and stop bits at the port's speed), so that one
// character through a loopback plug at 300 bits per second takes 33 ms.
// The line holds back while the far end's pseudo-terminal has no room, and
// while the port has RTS/CTS flow control (CRTSCTS) and its CTS is off (of
// what is on the wire when CTS falls, what is past the port's transmit FIFO
// level, TxFifo 1 to 16, goes back to the queue); a break holds it for its length; at
// speed 0 (hang up) it carries nothing.
#pragma once

#include <cstddef>

#include "host/q7a8d/driver_state.h"

// Most characters a line's queue holds; beyond it the pseudo-terminal holds
// what its program writes.
constexpr size_t LINE_QUEUE_MAX = 65536;

// True while the line's queue takes more of what its endpoint sends: once
// full, again when it is down to half, so that it is read in batches.
bool line_takes_more(Endpoint &e);

// Takes what the line of endpoint i can carry now and lets arrive what is
// due.
void pump_line(int i, long long now);

// When the line of an endpoint next has something to do; a time far ahead
// while it has nothing.
long long line_next_look(const Endpoint &e, long long now);

// Discards what the line of endpoint i holds: its queue and what is on the
// wire, as a UART's FIFO reset does.
void drop_line(int i);

// Queues a break of ms milliseconds on the line of port endpoint i behind
// what its queue holds and the before characters its pseudo-terminal still
// holds: once they have arrived the break starts (host/q7a8d/modem.h) and
// holds the line for its length; what the port sends meanwhile waits.  A
// break asked while one holds the line with nothing written since starts at
// once (the line held until the later end); otherwise it waits its turn, one
// at most.
void queue_break(int i, int ms, size_t before, long long now);
