// at386term: the console adapter.  Runs a command in an 80 by 25 pseudo-
// terminal that behaves like the AT386 console (interrupt character DEL,
// TERM=ansi) and relays both ways between it and the user's terminal,
// translating the console's graphics font into UTF-8 glyphs and modern keys
// into the console's (tools/at386_translate.h).  The user's terminal is put
// into raw mode and restored however the adapter ends.  The exit status is
// the command's (128 + signal when it was killed, 127 when it cannot run).
//
// Usage: at386term [--] COMMAND [ARG...]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/write_all.h"
#include "tools/at386_translate.h"
#include "tools/console_modes.h"

namespace {

// Size of the console.
constexpr int ROWS = CONSOLE_TTY_ROWS;
constexpr int COLS = CONSOLE_TTY_COLS;
// How long a lone Esc from the terminal waits for the rest of a sequence.
constexpr int ESC_WAIT_MS = 25;
// How long the command gets to end after a hang-up before it is killed.
constexpr int HANGUP_GRACE_MS = 1000;

// The user's terminal modes as found, restored on the way out.
struct termios outer_saved;
// Whether outer_saved holds modes to restore.
volatile sig_atomic_t outer_raw = 0;
// Write end of the pipe that turns signals into input of the main loop.
int signal_pipe_write = -1;

// Puts the user's terminal back into its saved modes (async-signal-safe).
void restore_outer() {
    if (outer_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &outer_saved);
        outer_raw = 0;
    }
}

// Reports a caught signal to the main loop through the signal pipe.
void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t ignored = write(signal_pipe_write, &b, 1);
    (void)ignored;
    errno = saved;
}

// Restores the terminal after a fault of the adapter itself, then dies of it.
void on_fault(int sig) {
    restore_outer();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Writes all of data to fd; false when the descriptor fails or stays full
// for about two seconds (a command that reads no keys loses them).
bool write_all(int fd, std::string_view data) {
    return ::write_all(fd, data.data(), data.size(), 2000) == 0;
}

// Installs handler for sig with the given flags.
void catch_signal(int sig, void (*handler)(int), int flags) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Turns a wait status into the adapter's exit status.
int exit_status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Starts argv in a new session on the pseudo-terminal slave_name; returns the
// child's id or -1.
pid_t start_command(char** argv, const char* slave_name) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    int tty = open(slave_name, O_RDWR);
    if (tty < 0) _exit(127);
    ioctl(tty, TIOCSCTTY, 0);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (tty > 2) close(tty);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("TERM", "ansi", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    execvp(argv[0], argv);
    std::fprintf(stderr, "at386term: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// Reads what the command has written and shows it; false at the end of it.
bool relay_output(int master, OutputFilter& filter) {
    char buf[8192];
    ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;  // EIO: every holder of the terminal has closed it
    std::string out;
    output_filter_feed(filter, std::string_view(buf, static_cast<size_t>(n)), &out);
    write_all(STDOUT_FILENO, out);
    return true;
}

// Reads what the command still had in the pseudo-terminal, briefly.
void drain_output(int master, OutputFilter& filter) {
    for (int i = 0; i < 200; ++i) {
        struct pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) return;
        if (!relay_output(master, filter)) return;
    }
}

// Waits up to ms for the child to end; true with *status when it did.
bool reap_within(pid_t pid, int ms, int* status) {
    for (int waited = 0;; waited += 10) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return r == pid;
        if (waited >= ms) return false;
        usleep(10000);
    }
}

}  // namespace

// Runs the command on the console pseudo-terminal and relays until it ends.
int main(int argc, char** argv) {
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) {
        std::fprintf(stderr, "usage: at386term [--] COMMAND [ARG...]\n");
        return 2;
    }

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave_name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slave_name, sizeof slave_name) != 0) {
        std::fprintf(stderr, "at386term: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    int slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios modes;
    console_tty_modes(&modes);
    struct winsize ws{};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    if (slave < 0 || tcsetattr(slave, TCSANOW, &modes) != 0 || ioctl(master, TIOCSWINSZ, &ws) != 0) {
        std::fprintf(stderr, "at386term: cannot set up the pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }

    struct winsize outer{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &outer) == 0 && outer.ws_row > 0 &&
        (outer.ws_row < ROWS || outer.ws_col < COLS))
        std::fprintf(stderr, "at386term: this terminal is %dx%d; the program draws on %dx%d\n", outer.ws_col,
                     outer.ws_row, COLS, ROWS);

    int sig_pipe[2];
    if (pipe2(sig_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "at386term: pipe: %s\n", std::strerror(errno));
        return 1;
    }
    signal_pipe_write = sig_pipe[1];
    for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) catch_signal(sig, on_signal, SA_RESTART);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) catch_signal(sig, on_fault, SA_RESETHAND);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);

    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &outer_saved) == 0) {
        struct termios raw = outer_saved;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        outer_raw = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) outer_raw = 0;
    }

    pid_t child = start_command(argv + first, slave_name);
    if (child < 0) {
        restore_outer();
        std::fprintf(stderr, "at386term: fork: %s\n", std::strerror(errno));
        return 1;
    }
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    OutputFilter out_filter;
    output_filter_reset(out_filter);
    InputFilter in_filter;
    bool stdin_open = true;
    bool master_open = true;
    int status = 0;
    bool reaped = false;
    int end_signal = 0;

    while (!reaped && end_signal == 0) {
        struct pollfd p[3] = {{sig_pipe[0], POLLIN, 0},
                              {master_open ? master : -1, POLLIN, 0},
                              {stdin_open ? STDIN_FILENO : -1, POLLIN, 0}};
        int timeout = input_filter_pending(in_filter) ? ESC_WAIT_MS : -1;
        int r = poll(p, 3, timeout);
        if (r < 0 && errno != EINTR) break;
        if (r == 0 && input_filter_pending(in_filter)) {
            std::string keys;
            input_filter_flush(in_filter, &keys);
            if (master_open) write_all(master, keys);
            continue;
        }
        if (p[0].revents & POLLIN) {
            unsigned char sig;
            while (read(sig_pipe[0], &sig, 1) == 1) {
                if (sig == SIGCHLD) {
                    if (waitpid(child, &status, WNOHANG) == child) reaped = true;
                } else {
                    end_signal = sig;
                }
            }
        }
        if (master_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!relay_output(master, out_filter)) master_open = false;
        }
        if (stdin_open && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[1024];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) {
                std::string keys;
                input_filter_feed(in_filter, std::string_view(buf, static_cast<size_t>(n)), &keys);
                if (master_open) write_all(master, keys);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                stdin_open = false;  // the command goes on; it sees no more keys
            }
        }
        // With the terminal closed by everyone, the loop waits for SIGCHLD.
    }

    if (reaped && master_open) drain_output(master, out_filter);
    if (!reaped) {
        // Ended by a signal to the adapter: hang up the command, then kill it.
        close(master);
        master = -1;
        kill(-child, SIGHUP);
        if (!reap_within(child, HANGUP_GRACE_MS, &status)) {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    if (master >= 0) close(master);
    restore_outer();
    if (end_signal) return 128 + end_signal;
    return exit_status_of(status);
}
