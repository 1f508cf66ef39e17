// Reading a regular file whole: the one read loop every reader of a whole
// file in the programs and the host stand-in shares, beside write_all.
//
// Principles of operation: the caller opens the file its own way (inside the
// host root, inside the stand-in's tree, without following a link) and hands
// the descriptor over; the loop reads from the descriptor's offset to the end
// of the file, going on after short reads and interrupted calls, and never
// keeps more than the caller's limit.  The caller closes the descriptor.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>

// Reads the regular file open on fd whole into out (emptied first), at most
// limit bytes; status, when given, gets the file's status.  Returns 0, or -1
// with errno set and out empty: EINVAL when fd is not a regular file, EFBIG
// when the file holds more than limit bytes, or read's own error.
int read_whole(int fd, std::string &out, size_t limit, struct stat *status = nullptr);

// Reads up to size bytes of fd into data, going on after short reads and
// interrupted calls.  Returns the number of bytes read (fewer than size only
// at the end of the file), or -1 with errno set.
long read_up_to(int fd, void *data, size_t size);
