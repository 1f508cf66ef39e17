// Commands: fixed programs run without a shell.
//
// A command is an argument vector run with fork and exec; nothing in it is ever
// read by a shell, so no argument can change what the command does.  Its
// standard output and standard error go to files the program opened itself
// (see open_output_file) or to /dev/null.  While the command runs, SIGINT and
// SIGQUIT are ignored by the caller, which waits for it as system() does.
// A run as root starts only a program that root alone could have put in
// place (platform/trusted_path.h); any other is refused unstarted.
//
// The paths of a CommandSpec are paths of this machine (host_path() results):
// the host stand-in runs its own commands with it.  The programs open their
// output files in the host themselves (create_output_file) and hand the
// descriptors over.
#pragma once

#include <string>
#include <vector>

struct CommandSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::string out;                // standard output file; "" means /dev/null
    std::string err;                // standard error file; "" means /dev/null, "&1" the same as out
    bool append = false;            // append to out/err instead of replacing them
    int out_fd = -1;                // when not -1: standard output goes to this descriptor, out is not used
    int err_fd = -1;                // when not -1: standard error goes to this descriptor, err is not used
    std::string cwd;                // working directory of the command; "" keeps the caller's
    bool ignore_hang_up = false;    // the command runs on through a hang-up of the terminal (a step
                                    // the program must finish whatever becomes of its terminal)
};

// What run_command returns when a root run refused the program: it, a link
// to it or a directory above it is not root's alone (platform/trusted_path.h,
// which also keeps the file that failed in last_untrusted_program).
constexpr int COMMAND_UNTRUSTED = -2;

// Runs the command and waits for it.  Returns its exit status (0 to 255),
// 128 + the signal number when a signal ended it, 127 when it could not be
// started, -1 when an output file was refused or the fork failed, or
// COMMAND_UNTRUSTED when a root run refused the program, before anything
// was opened or started.
int run_command(const CommandSpec &spec);

// Opens a file of this machine for writing (the host stand-in's logs):
// created with mode 0644, never through a symbolic link, never blocking on a
// FIFO, and refused unless it is a regular file owned by the running user.
// The content is truncated unless append is set.  Returns the descriptor
// (close-on-exec) or -1.
int open_output_file(const std::string &path, bool append);

// Opens one of the program's own output files (a host path, in /tmp and
// other directories anyone may write) the only safe way: an existing name is
// never opened.  A stale copy the program left there (a regular file of the
// running user with no other link) is removed first; then the name is
// created new (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0644).  Anything else
// standing at the name (another user's file, a hard link, a symbolic link, a
// FIFO, a device, a directory) is refused at once, never blocking and never
// writing through it.  Returns the descriptor (close-on-exec, blocking) or
// -1 with errno set.
int create_output_file(const std::string &path);

// Removes a file the program created, refusing anything that is not a regular
// file of the running user with no other link (a symbolic link is removed as
// the link itself, never followed).  The path is a host path.  Returns 0 when the file is gone
// afterwards, -1 otherwise.
int remove_own_file(const std::string &path);
