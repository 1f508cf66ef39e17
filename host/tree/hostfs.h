// Host files: the whole-file reads and replacements the host stand-in does on
// a simulated host tree, and the opening of its logs.
//
// Paths lying in the entered tree are resolved inside it (see
// host/tree/confine.h).  Files the stand-in writes are replaced whole: written to
// a temporary file beside the target and renamed over it, so a reader never
// sees half a file.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>

// Reads a whole file of at most limit bytes into out.  Returns 0, or -1 when
// it cannot be read or is larger.
int read_file(const std::string &path, std::string &out, size_t limit = 1 << 20);

// Reads a file of the tree that the stand-in relies on (the machine file, the
// descriptions): only a regular file that is not a symbolic link, opened
// without blocking, so a FIFO or a device there is refused at once.  Returns
// 0, or -1 as read_file.  st, when given, gets the status of the very file
// that was read.
int read_tree_file(const std::string &path, std::string &out, size_t limit = 1 << 20, struct stat *st = nullptr);

// Opens a log file for writing as open_output_file does (created 0644,
// never through a link in its name, never blocking, only a regular file of
// the running user), the path resolved inside the tree.  Appends when append
// is set, otherwise empties it.  Returns the descriptor or -1.
int open_log_file(const std::string &path, bool append);

// Replaces the file with content (mode given), through a temporary file and a
// rename.  Returns 0 or -1 (the old file is then untouched).
int write_file(const std::string &path, const std::string &content, int mode = 0644);

// Copies a regular file whole (through a temporary file and a rename) and gives
// the copy the mode.  Returns 0 or -1.
int copy_file(const std::string &from, const std::string &to, int mode);
