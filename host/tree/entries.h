// Entries of a host tree: what stands at a path, and making, listing and
// removing directories and files.  Paths lying in the entered tree are
// resolved inside it (see host/tree/confine.h).
#pragma once

#include <string>
#include <vector>

// Makes the directory and its parents (mode 0755).  Returns 0 or -1.
int make_dirs(const std::string &path);

// True when no one but the running user and root can change what the
// directory holds: it and every directory above it (as the system resolves
// it) are owned by the user or root and writable by no one else; a
// directory of root's with the sticky bit (/tmp) is allowed above it, since
// there others cannot rename or remove what is not theirs.
bool dir_chain_private(const std::string &dir);

// True when the path names an existing file of any kind (not followed).
bool path_exists(const std::string &path);

// True when the path is a symbolic link (not followed).
bool is_link(const std::string &path);

// True when the path is a directory (followed).
bool is_dir(const std::string &path);

// Removes a file or an empty directory; a missing one is no failure.
int remove_path(const std::string &path);

// Removes a directory tree (never following symbolic links).  Returns 0 or -1.
int remove_tree(const std::string &path);

// The names in a directory, sorted, without "." and "..".  Empty when it
// cannot be read.
std::vector<std::string> list_dir(const std::string &path);

// Modification time of a file in nanoseconds, or -1 when it is missing.
long long file_mtime_ns(const std::string &path);
