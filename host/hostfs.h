// Host files: the small file operations the host stand-in does on a simulated
// host tree.
//
// Every path here is a path of this machine (the tree's directory joined with
// a host path).  Files the stand-in writes are replaced whole: written to a
// temporary file beside the target and renamed over it, so a reader never sees
// half a file.
//
// The stand-in never touches anything outside the tree it works on: once a
// tree is entered (enter_tree), every path lying in it is resolved inside it
// as the programs resolve theirs inside RUVA_ROOT (platform/host.h), so a
// symbolic link in the tree (absolute, or with "..") leads to a file of the
// tree, never out of it.  Other paths (the stand-in's own programs) are used
// as they are.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Makes dir the tree whose paths are resolved inside it from now on.
void enter_tree(const std::string &dir);

// Opens a path with open(2) flags (close-on-exec added), inside the tree
// when it lies in it.  Returns the descriptor or -1.
int tree_open(const std::string &path, int flags, mode_t mode = 0);

// Opens the directory holding the last component of a path, for the *at
// calls, and sets *name to that component.  Returns the descriptor or -1.
int tree_open_parent(const std::string &path, std::string *name);

// Joins a directory and a relative or host-absolute path with one slash.
std::string path_join(const std::string &dir, const std::string &rel);

// Makes the directory and its parents (mode 0755).  Returns 0 or -1.
int make_dirs(const std::string &path);

// Reads a whole file of at most limit bytes into out.  Returns 0, or -1 when
// it cannot be read or is larger.
int read_file(const std::string &path, std::string &out, size_t limit = 1 << 20);

// Reads a file of the tree that the stand-in relies on (the machine file, the
// descriptions): only a regular file that is not a symbolic link, opened
// without blocking, so a FIFO or a device there is refused at once.  Returns
// 0, or -1 as read_file.  st, when given, gets the status of the very file
// that was read.
int read_tree_file(const std::string &path, std::string &out, size_t limit = 1 << 20, struct stat *st = nullptr);

// True when no one but the running user and root can change what the
// directory holds: it and every directory above it (as the system resolves
// it) are owned by the user or root and writable by no one else; a
// directory of root's with the sticky bit (/tmp) is allowed above it, since
// there others cannot rename or remove what is not theirs.
bool dir_chain_private(const std::string &dir);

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

// The directory of the running program's executable ("" when unknown).
std::string program_dir();

// Where the stand-in's programs are.  Installed, PREFIX/bin/ruvahost finds
// its helpers (idtool, q7a8d, Driver.o) in PREFIX/lib/ruva, ruvaadm and
// ruvainst in PREFIX/sbin and at386term beside itself; in the build tree
// the helpers are beside it (BUILD/host), the programs in BUILD/app and
// at386term in BUILD/tools.
struct ProgramPlaces {
    std::string helpers;  // idtool, q7a8d, Driver.o
    std::string apps;     // ruvaadm, ruvainst
    std::string tools;    // at386term
};

// The places, found from the running program's own directory, or from
// helpers (a build tree's host directory) when it is not empty.
ProgramPlaces program_places(const std::string &helpers = "");

// Makes a path absolute against the current directory and folds "." and ".."
// lexically.  "" when the current directory cannot be read.
std::string absolute_path(const std::string &path);

// Splits a line into fields separated by blanks or tabs.
std::vector<std::string> split_fields(const std::string &line);

// Splits text into lines (the line feeds removed; a last line without one kept).
std::vector<std::string> split_lines(const std::string &text);

// Modification time of a file in nanoseconds, or -1 when it is missing.
long long file_mtime_ns(const std::string &path);
