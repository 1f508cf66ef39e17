// Writing a whole buffer to a descriptor: the one loop every writer of the
// programs, the host stand-in and the console adapter shares.
//
// Principles of operation: write takes what the descriptor accepts; the loop
// goes on after short writes and interrupted calls, and for a non-blocking
// descriptor whose queue is full it waits for room with poll.  It never
// drops a byte it has not reported: on failure the caller learns how far it
// got from nothing but errno, so callers that must resume use their own
// offsets (see terminal/port.h).
#pragma once

#include <cstddef>

// Writes all of length bytes of data to fd.  stall_ms bounds each wait for
// room in a full non-blocking descriptor (-1: no bound).  Returns 0, or -1
// with errno set: the write's own error, EIO for a write that took nothing,
// EAGAIN when the descriptor stayed full for stall_ms.
int write_all(int fd, const void *data, size_t length, int stall_ms = -1);
