// Commands: fixed programs run without a shell.
//
// A command is an argument vector run with fork and exec; nothing in it is ever
// read by a shell, so no argument can change what the command does.  Its
// standard output and standard error go to files the program opened itself
// (see open_output_file) or to /dev/null.  While the command runs, SIGINT and
// SIGQUIT are ignored by the caller, which waits for it as system() does.
//
// All paths here are paths of this machine: callers pass host_path() results.
#pragma once

#include <string>
#include <vector>

struct CommandSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::string out;                // standard output file; "" means /dev/null
    std::string err;                // standard error file; "" means /dev/null, "&1" the same as out
    bool append = false;            // append to out/err instead of replacing them
    std::string cwd;                // working directory of the command; "" keeps the caller's
};

// Runs the command and waits for it.  Returns its exit status (0 to 255),
// 128 + the signal number when a signal ended it, 127 when it could not be
// started, or -1 when an output file was refused or the fork failed.
int run_command(const CommandSpec &spec);

// Opens a file for writing the way the program's own output files must be
// opened: created with mode 0644, never through a symbolic link, and refused
// unless it is a regular file owned by the running user.  The content is
// truncated unless append is set.  Returns the descriptor (close-on-exec) or -1.
int open_output_file(const std::string &path, bool append);

// Removes a file the program created, refusing anything that is not a regular
// file of the running user (a symbolic link is removed as the link itself,
// never followed).  Returns 0 when the file is gone afterwards, -1 otherwise.
int remove_own_file(const std::string &path);
