// The relay of endpoints: what one endpoint sends goes to the endpoint it is
// joined to (its dest): at once at "lines fast", through its line
// (host/q7a8d/pacing.h) at "lines real"; it arrives there as host/q7a8d/delivery.h says.
// Each endpoint is in the loop while it is open, asking for input while its
// line's queue has room (at fast lines: while its destination has room).
// A port's pseudo-terminal is in packet mode, so that a flush its program
// asks for (tcflush) reaches the stand-in, which discards what its line
// still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <termios.h>

#include "host/q7a8d/driver_state.h"

// An endpoint with nothing joined to it yet.
Endpoint new_endpoint(EndKind kind, int fd, const std::string &path, int port);

// Makes a pseudo-terminal endpoint, its slave side closed.  Returns its
// index or -1.
int make_pty_endpoint(EndKind kind, int port);

// Brings an endpoint's place in the loop up to date: registered while open,
// with the events it wants.
void update_interest(int i, long long now);

// Takes one read from an endpoint, as much as the line allows, and passes
// it on.  Returns false when the other side is gone.
bool read_endpoint(int i, long long now);

// Takes what endpoint i's program has written so far, what the kernel still
// passes on to the pseudo-terminal included, as far as its line's queue
// takes it.
void take_written(int i, long long now);

// Marks an endpoint open or closed; a closed one loses what waited for it.
void set_open(int i, bool open, long long now);

// Looks again at a closed pseudo-terminal endpoint whose slave side may have
// been opened: open once the hang-up is gone.
void refresh_pty(int i, long long now);

// Flushes a pseudo-terminal endpoint as its program's tcflush(queue) would,
// with what the stand-in holds for it: TCIFLUSH what waits for its reader,
// TCOFLUSH what it wrote that the line has not taken, TCIOFLUSH both.
void flush_pty(int i, int queue);

// Handles what the loop reports for an endpoint.
void endpoint_event(int i, uint32_t rev, long long now);

// Runs every busy line and brings the loop's interest of its endpoint and
// its far end up to date; the earlier of wake and the next time a line has
// something to do.
long long relay_next_wake(long long now, long long wake);

// Brings the loop's interest of every open endpoint up to date (after what
// it follows may have changed anywhere: modem lines, a port's modes).
void refresh_interest(long long now);
