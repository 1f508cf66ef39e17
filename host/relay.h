// The relay of endpoints: what one endpoint sends goes to the endpoint it is
// joined to (its dest), at "lines real" no faster than the sending port's
// line carries it (host/line.h), cut and garbled as the line does.  What an
// endpoint does not take at once waits in its queue; an endpoint nobody has
// open loses what is sent to it.  Each endpoint is in the loop while it is
// open, asking for input only while its destination has room and its line
// takes characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <termios.h>

#include "host/driver_state.h"

// An endpoint with nothing joined to it yet.
Endpoint new_endpoint(EndKind kind, int fd, const std::string &path, int port);

// Makes a pseudo-terminal endpoint, its slave side closed.  Returns its
// index or -1.
int make_pty_endpoint(EndKind kind, int port);

// Brings an endpoint's place in the loop up to date: registered while open,
// with the events it wants.
void update_interest(int i, long long now);

// Puts bytes into an endpoint (dropped when nobody has it open); what it
// does not take at once waits in its queue.
void deliver(int j, const unsigned char *data, size_t n);

// Puts n arriving characters into a pseudo-terminal endpoint whose modes
// are t as its input modes give them to its reader (host/port_input.h),
// flag[i] the error of each (null: none).
void deliver_input(int j, const struct termios &t, const unsigned char *data, const unsigned char *flag, size_t n);

// Takes one read from an endpoint, as much as the line allows, and passes
// it on.  Returns false when the other side is gone.
bool read_endpoint(int i, long long now);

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

// The earlier of wake and the time a real line next takes characters from
// an endpoint that waits for it.
long long relay_next_wake(long long now, long long wake);
