// Starting a program: the one fork and exec of the programs, the host
// stand-in and the console adapter.
//
// Principles of operation: spawn_command forks and, in the child, sets up
// what the spec asks (signal dispositions, a session and its terminal, the
// standard streams, the environment, the working directory) and executes the
// program; nothing is read by a shell.  A child that cannot set itself up or
// execute the program ends with status 127.  The caller waits for the child
// its own way (run_command waits for it at once; the demo passes its
// terminal's hang-up on) and turns the wait status into an exit status with
// command_exit_status.
//
// While a caller waits for a command it ignores SIGINT and SIGQUIT, as
// system() does: hold_command_signals before the spawn, release after the
// wait, and the held dispositions in the spec, so the child takes the
// caller's own back (a caught signal becomes the default, as exec would make
// it; an ignored one stays ignored).
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

// The dispositions of SIGINT and SIGQUIT a caller had before it held them.
struct HeldSignals {
    struct sigaction interrupt;
    struct sigaction quit;
};

// Ignores SIGINT and SIGQUIT from now on; held gets the dispositions before.
void hold_command_signals(HeldSignals *held);

// Puts back the dispositions hold_command_signals replaced.
void release_command_signals(const HeldSignals &held);

// Why a program of a spec with a failure report did not start: the step
// that failed and its errno.
struct SpawnFailure {
    int step = 0;   // one of the SPAWN_ steps
    int error = 0;  // errno of that step
};
constexpr int SPAWN_FORK = 1;     // the report's pipe or the fork (no child)
constexpr int SPAWN_SESSION = 2;  // the session's terminal could not be opened
constexpr int SPAWN_CWD = 3;      // the working directory could not be entered
constexpr int SPAWN_EXEC = 4;     // the program could not be executed

struct SpawnSpec {
    std::vector<std::string> argv;         // argv[0] is the program's path (its name with search_path)
    bool search_path = false;              // argv[0] is looked up in PATH as a shell would
    int in = -1;                           // the child's standard input; -1 keeps the caller's
    int out = -1;                          // the child's standard output; -1 keeps the caller's
    int err = -1;                          // the child's standard error; -1 keeps the caller's
    std::string cwd;                       // working directory of the child; "" keeps the caller's
    const HeldSignals *held = nullptr;     // the caller's dispositions, taken back by the child
    std::vector<int> default_signals;      // signals set to their default in the child
    bool all_signals_default = false;      // every signal to its default and none blocked in the child
    bool ignore_hang_up = false;           // the child runs on through a hang-up of the terminal
    std::string session_terminal;          // when set: the child leads a new session with this terminal
                                           // as its controlling terminal and its three standard streams
    std::vector<std::string> environment;  // "NAME=VALUE" set, "NAME" removed in the child
    std::string failure_name;              // when set: a failed start says "NAME: cannot run ARGV0: ERROR"
                                           // on the child's standard error
    SpawnFailure *failure = nullptr;       // when set: spawn_command returns only once the program runs,
                                           // or reaps the child that could not start it and fills this
};

// Starts the program of the spec.  Returns the child's process id, or -1
// when the fork failed (errno set) or argv is empty.  With spec.failure set,
// the child tells a failed start through a pipe its exec closes: -1 then also
// when the program did not start, the child reaped and *spec.failure filled
// (before the caller has changed anything a message should not go through).
pid_t spawn_command(const SpawnSpec &spec);

// The exit status of a wait status: the program's own (0 to 255), 128 + the
// signal number when a signal ended it, -1 for anything else.
int command_exit_status(int wait_status);
