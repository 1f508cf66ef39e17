// The demo's terminal: a program run on it until it goes away, and a
// yes-or-no question asked on it.
#include "host/ruvahost/demo_terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/spawn.h"

namespace {

// Set when the demo's terminal went away (SIGHUP) or it was told to end
// (SIGTERM): the program on the terminal is ended and the host halted.
volatile sig_atomic_t demo_ending = 0;

// Notes the end of the demo's terminal.
void note_demo_end(int)
{
    demo_ending = 1;
}

// Waits for a child; once the demo is ending, passes the hang-up on and
// kills it when it has not ended within two seconds.  Returns the status
// as waitpid gives it.
int wait_child(pid_t pid)
{
    int status = 0;
    bool passed_on = false;
    long long kill_at = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, demo_ending ? WNOHANG : 0);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return 0;
        if (!demo_ending)
            continue;
        if (!passed_on) {
            kill(pid, SIGHUP);
            passed_on = true;
            kill_at = clock_ms() + 2000;
        } else if (clock_ms() >= kill_at) {
            kill(pid, SIGKILL);
        }
        usleep(20000);
    }
}

}  // namespace

// Notes, from now on, the end of the demo's terminal and SIGTERM.
void catch_demo_end()
{
    struct sigaction end {};
    end.sa_handler = note_demo_end;
    sigemptyset(&end.sa_mask);
    sigaction(SIGHUP, &end, nullptr);
    sigaction(SIGTERM, &end, nullptr);
}

// True once the demo's terminal went away or the demo was told to end.
bool demo_end_noted()
{
    return demo_ending != 0;
}

// Runs a program with the terminal of this process and waits for it.
// Returns its exit status (128 + signal when a signal ended it), or -1.
// Not run_command: that one never hands a command the caller's terminal.
int run_on_terminal(const std::vector<std::string> &argv, const std::string &cwd)
{
    SpawnSpec spec;
    spec.argv = argv;
    spec.cwd = cwd;
    spec.default_signals = {SIGHUP, SIGTERM};
    HeldSignals held;
    hold_command_signals(&held);
    spec.held = &held;
    pid_t pid = spawn_command(spec);
    int rc = -1;
    if (pid > 0)
        rc = command_exit_status(wait_child(pid));
    release_command_signals(held);
    return rc;
}

// Asks a yes-or-no question and takes one key, as the programs' own
// questions do: y or Y is yes, n or N is no, other keys are ignored; Ctrl-C,
// Ctrl-D and the end of the input are no.  A terminal is read key by key
// without echo (keys typed before the question are dropped); other input
// byte by byte.
bool ask_yes(const char *question)
{
    printf("%s [y/n] ", question);
    fflush(stdout);
    struct termios saved;
    bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        struct termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    }
    bool yes = false;
    for (;;) {
        unsigned char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == 3 || c == 4)
            break;
        if (c == 'y' || c == 'Y' || c == 'n' || c == 'N') {
            yes = c == 'y' || c == 'Y';
            break;
        }
    }
    if (tty)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    printf("%s\n", yes ? "y" : "n");
    fflush(stdout);
    return yes;
}
