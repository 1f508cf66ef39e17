// at386term: the console adapter.  Runs a command in an 80 by 25 pseudo-
// terminal that behaves like the AT386 console (interrupt character DEL,
// TERM=ansi) and relays both ways between it and the user's terminal.  The
// command's output, its graphics font turned into UTF-8 glyphs
// (tools/at386_translate.h), builds the console's screen of cells
// (tools/console_screen.h), which is drawn on the user's terminal as it
// changes, again whole after a resize, and as a notice of the size needed
// while the terminal is smaller (tools/outer_display.h); modern keys become
// the console's.  The user's terminal is put into raw mode and restored
// however the adapter ends; ended by SIGTERM, SIGHUP or SIGINT (or by q or
// Ctrl-C while the notice stands, as by SIGINT) it is also left cleared,
// the cursor shown.  The exit status is the command's (128 + signal when it
// was killed, 127 when it cannot run: the message then goes to standard
// error and the terminal is not touched); 128 + signal when a signal ended
// the adapter.
//
// The command's output is read whenever it comes, also while the user's
// terminal takes what is drawn slowly: it is written to without blocking
// (through a descriptor of its own where it is a terminal or a pipe), and
// while bytes drawn before are still on their way the cells that change are
// only noted; once the terminal has taken them, the cells that differ from
// what it shows are drawn, so that a slow terminal misses screens the
// command went past rather than holding the command back.
//
// Usage: at386term [--] COMMAND [ARG...]
//        at386term --help | --version
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/spawn.h"
#include "platform/write_all.h"
#include "tools/at386_translate.h"
#include "tools/console_modes.h"
#include "tools/console_screen.h"
#include "tools/outer_display.h"
#include "tools/outer_terminal.h"

#ifndef RUVA_VERSION
#define RUVA_VERSION ""
#endif

namespace {

const char USAGE[] =
    "usage: at386term [--] COMMAND [ARG...]\n"
    "       at386term --help | --version\n"
    "\n"
    "Runs COMMAND on an 80 x 25 pseudo-terminal that behaves like the AT386\n"
    "console (TERM=ansi, DEL interrupts) and shows that console on this\n"
    "terminal, which needs at least 80 columns and 25 rows.  See at386term(1).\n";

// Size of the console.
constexpr int ROWS = CONSOLE_TTY_ROWS;
constexpr int COLS = CONSOLE_TTY_COLS;
static_assert(ROWS == CELL_ROWS && COLS == CELL_COLS, "the screen of cells is the console's size");
// Most bytes of the command's output taken before the screen is drawn.
constexpr size_t READ_BATCH = 65536;
// How long a lone Esc from the terminal waits for the rest of a sequence.
constexpr int ESC_WAIT_MS = 25;
// How long the command gets to end after a hang-up before it is killed: long
// enough for a program to finish a step it must not leave half done (a
// registration writing the system files, the idtools it runs) once it has
// no terminal to answer from.
constexpr int HANGUP_GRACE_MS = 30000;

// The user's terminal modes as found, restored on the way out.
struct termios outer_saved;
// Whether outer_saved holds modes to restore.
volatile sig_atomic_t outer_raw = 0;
// Write end of the pipe that turns signals into input of the main loop.
int signal_pipe_write = -1;

// Puts the user's terminal back into its saved modes (async-signal-safe).
void restore_outer()
{
    if (outer_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &outer_saved);
        outer_raw = 0;
    }
}

// Reports a caught signal to the main loop through the signal pipe.
void on_signal(int sig)
{
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t ignored = write(signal_pipe_write, &b, 1);
    (void)ignored;
    errno = saved;
}

// Restores the terminal after a fault of the adapter itself, then dies of it.
void on_fault(int sig)
{
    restore_outer();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Writes all of data to fd; false when the descriptor fails or stays full
// for about two seconds (a command that reads no keys loses them).
bool write_all(int fd, std::string_view data)
{
    return ::write_all(fd, data.data(), data.size(), 2000) == 0;
}

// Installs handler for sig with the given flags.
void catch_signal(int sig, void (*handler)(int), int flags)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Turns a wait status into the adapter's exit status.
int exit_status_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

// Starts argv in a new session on the pseudo-terminal slave_name, every
// signal at its default and the console's TERM; returns the child's id once
// the command runs, or -1 with *failure filled (the child reaped) when it
// could not start.
pid_t start_command(char **argv, const char *slave_name, SpawnFailure *failure)
{
    SpawnSpec spec;
    for (char **a = argv; *a; ++a)
        spec.argv.push_back(*a);
    spec.search_path = true;
    spec.session_terminal = slave_name;
    spec.all_signals_default = true;
    spec.environment = {"TERM=ansi", "LINES", "COLUMNS"};
    spec.failure = failure;
    return spawn_command(spec);
}

// Waits up to ms for the child to end; true with *status when it did.
bool reap_within(pid_t pid, int ms, int *status)
{
    for (int waited = 0;; waited += 10) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return r == pid;
        if (waited >= ms)
            return false;
        usleep(10000);
    }
}

// The console pseudo-terminal: its master and slave ends and the slave's name.
struct ConsolePty {
    int master;
    int slave;
    char slave_name[128];
};

// What the relay loop keeps between its steps.
struct Relay {
    int master;
    int signal_read;  // read end of the signal pipe
    pid_t child;
    OutputFilter out_filter;
    InputFilter in_filter;
    ConsoleScreen screen;  // the console as the command has drawn it
    OuterDisplay display;  // the user's terminal as the adapter has drawn it
    int outer;             // the user's terminal as written to, -1 once it failed
    std::string pending;   // bytes drawn that the user's terminal has not yet taken
    size_t pending_from;   // how many of them it has taken
    CellRect dirty;        // cells changed since they were last drawn
    int bells;             // bells not yet sent
    bool stdin_open;
    bool master_open;
    int status;  // the child's wait status once reaped
    bool reaped;
    int end_signal;    // a signal that ends the adapter, 0 for none
    bool resized;      // the user's terminal changed its size
    std::string text;  // the command's output translated (kept for its room)
};

// Reads the size of the user's terminal; 0 by 0 when it has none.
void outer_size(int *rows, int *cols)
{
    struct winsize ws {};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
        *rows = ws.ws_row;
        *cols = ws.ws_col;
    } else {
        *rows = 0;
        *cols = 0;
    }
}

// Opens the user's terminal for writing without blocking: a descriptor of
// its own (standard output's flags are shared with the shell and stay as
// they are) where it is a terminal or a pipe; else standard output itself,
// written to as it blocks.
int open_outer()
{
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        int fd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return STDOUT_FILENO;
}

// Writes what the user's terminal takes of the pending bytes without
// waiting; a terminal that fails (a hang-up) is written to no more.
void send_pending(Relay &relay)
{
    while (relay.outer >= 0 && relay.pending_from < relay.pending.size()) {
        ssize_t n =
            write(relay.outer, relay.pending.data() + relay.pending_from, relay.pending.size() - relay.pending_from);
        if (n > 0) {
            relay.pending_from += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            relay.outer = -1;
        }
    }
    relay.pending.clear();
    relay.pending_from = 0;
}

// Returns true while drawn bytes wait for the user's terminal.
bool output_waits(const Relay &relay)
{
    return relay.pending_from < relay.pending.size();
}

// Sends what the user's terminal takes of the bytes that wait; once none
// wait, draws what changed since the last drawing (the cells that differ
// from what the terminal shows, and the bells) and sends that.
void draw(Relay &relay)
{
    send_pending(relay);
    if (!output_waits(relay) && (relay.dirty.right >= relay.dirty.left || relay.bells > 0)) {
        display_update(relay.display, relay.screen.view, relay.dirty, &relay.pending);
        relay.dirty = no_cells();
        if (relay.bells > 0)
            relay.pending.push_back('\a');
        relay.bells = 0;
        send_pending(relay);
    }
}

// Appends bytes that must reach the user's terminal after those that wait.
void queue_output(Relay &relay, std::string_view bytes)
{
    relay.pending.append(bytes);
    send_pending(relay);
}

// Sends everything that waits and everything not yet drawn, waiting for the
// user's terminal to take it: false when it takes nothing for about two
// seconds.
bool send_all(Relay &relay)
{
    for (;;) {
        draw(relay);
        if (relay.outer < 0 || (!output_waits(relay) && relay.dirty.right < relay.dirty.left))
            return true;
        struct pollfd p {
            relay.outer, POLLOUT, 0
        };
        int r = poll(&p, 1, 2000);
        if (r == 0)
            return false;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Reads what the command has written (until nothing more is there, up to
// READ_BATCH bytes), shows it on the console and draws what changed when the
// user's terminal can take it; false at the end of the command's output.
bool relay_output(Relay &relay)
{
    static char buf[READ_BATCH];
    bool open = true;
    size_t got = 0;
    while (got < READ_BATCH) {
        ssize_t n = read(relay.master, buf, READ_BATCH - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            open = false;  // EIO: every holder of the terminal has closed it
            break;
        }
        got += static_cast<size_t>(n);
        relay.text.clear();
        output_filter_feed(relay.out_filter, std::string_view(buf, static_cast<size_t>(n)), &relay.text);
        console_screen_write(relay.screen, relay.text);
    }
    console_screen_read(relay.screen);
    join_cells(&relay.dirty, relay.screen.damage);
    relay.screen.damage = no_cells();
    relay.bells += relay.screen.bells;
    relay.screen.bells = 0;
    if (!relay.screen.replies.empty()) {
        write_all(relay.master, relay.screen.replies);
        relay.screen.replies.clear();
    }
    draw(relay);
    return open;
}

// Reads what the command still had in the pseudo-terminal, briefly.
void drain_output(Relay &relay)
{
    for (int i = 0; i < 200; ++i) {
        struct pollfd p {
            relay.master, POLLIN, 0
        };
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            return;
        if (!relay_output(relay))
            return;
    }
}

// Draws everything again for the terminal's new size.
void redraw_for_size(Relay &relay)
{
    relay.resized = false;
    int rows, cols;
    outer_size(&rows, &cols);
    std::string out;
    display_resize(relay.display, rows, cols, relay.screen.view, &out);
    relay.dirty = no_cells();
    queue_output(relay, out);
}

// Leaves the user's terminal under the console's last screen (or its text,
// when the notice stood), with normal attributes and the cursor shown.
void close_display(Relay &relay)
{
    send_all(relay);
    std::string out;
    display_close(relay.display, relay.screen.view, &out);
    queue_output(relay, out);
    send_all(relay);
}

// Leaves the user's terminal cleared, the cursor shown: the adapter was
// ended, and the shell's prompt is to come on a clean screen.
void clear_display(Relay &relay)
{
    relay.dirty = no_cells();
    relay.bells = 0;
    send_all(relay);  // what is on its way is finished first: no sequence is cut
    std::string out;
    display_clear(relay.display, &out);
    queue_output(relay, out);
    send_all(relay);
}

// Makes the pseudo-terminal with the console's modes and size; false (with
// the message written) when that fails.
bool open_console_pty(ConsolePty &pty)
{
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0 ||
        ptsname_r(pty.master, pty.slave_name, sizeof pty.slave_name) != 0) {
        std::fprintf(stderr, "at386term: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    pty.slave = open(pty.slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios modes;
    console_tty_modes(&modes);
    struct winsize ws {};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    if (pty.slave < 0 || tcsetattr(pty.slave, TCSANOW, &modes) != 0 || ioctl(pty.master, TIOCSWINSZ, &ws) != 0) {
        std::fprintf(stderr, "at386term: cannot set up the pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Makes the signal pipe and catches the signals; returns the pipe's read end,
// or -1 (with the message written).
int catch_signals()
{
    int sig_pipe[2];
    if (pipe2(sig_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "at386term: pipe: %s\n", std::strerror(errno));
        return -1;
    }
    signal_pipe_write = sig_pipe[1];
    for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH})
        catch_signal(sig, on_signal, SA_RESTART);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        catch_signal(sig, on_fault, SA_RESETHAND);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    return sig_pipe[0];
}

// Puts the user's terminal into raw mode, keeping its modes to restore.
void enter_outer_raw()
{
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &outer_saved) == 0) {
        struct termios raw = outer_saved;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        outer_raw = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
            outer_raw = 0;
    }
}

// Takes the caught signals from the pipe: the child's end, or an ending signal.
void take_signals(Relay &relay)
{
    unsigned char sig;
    while (read(relay.signal_read, &sig, 1) == 1) {
        if (sig == SIGCHLD) {
            if (waitpid(relay.child, &relay.status, WNOHANG) == relay.child)
                relay.reaped = true;
        } else if (sig == SIGWINCH) {
            relay.resized = true;
        } else {
            relay.end_signal = sig;
        }
    }
}

// Reads the user's keys and passes them on translated; while the notice
// stands they are dropped, so that nothing reaches the command unseen, but
// for q and Ctrl-C, which end the adapter as SIGINT does.
void relay_keys(Relay &relay)
{
    char buf[1024];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0 && !relay.display.showing) {
        std::string dropped;
        input_filter_flush(relay.in_filter, &dropped);
        std::string_view keys(buf, static_cast<size_t>(n));
        if (keys.find_first_of("qQ\x03") != std::string_view::npos)
            relay.end_signal = SIGINT;
    } else if (n > 0) {
        std::string keys;
        input_filter_feed(relay.in_filter, std::string_view(buf, static_cast<size_t>(n)), &keys);
        if (relay.master_open)
            write_all(relay.master, keys);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        relay.stdin_open = false;  // the command goes on; it sees no more keys
    }
}

// Relays both ways until the child ends or a signal ends the adapter.
void relay_loop(Relay &relay)
{
    while (!relay.reaped && relay.end_signal == 0) {
        bool waits = relay.outer >= 0 && output_waits(relay);
        struct pollfd p[4] = {{relay.signal_read, POLLIN, 0},
                              {relay.master_open ? relay.master : -1, POLLIN, 0},
                              {relay.stdin_open ? STDIN_FILENO : -1, POLLIN, 0},
                              {waits ? relay.outer : -1, POLLOUT, 0}};
        int timeout = input_filter_pending(relay.in_filter) ? ESC_WAIT_MS : -1;
        int r = poll(p, 4, timeout);
        if (r < 0 && errno != EINTR)
            break;
        if (r == 0 && input_filter_pending(relay.in_filter)) {
            std::string keys;
            input_filter_flush(relay.in_filter, &keys);
            if (relay.master_open)
                write_all(relay.master, keys);
            continue;
        }
        if (p[0].revents & POLLIN)
            take_signals(relay);
        if (p[3].revents & (POLLOUT | POLLERR | POLLHUP))
            draw(relay);  // the user's terminal takes more: the latest cells
        if (relay.resized && !output_waits(relay))
            redraw_for_size(relay);  // for the size it has by then: a storm of resizes is drawn once
        if (relay.master_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!relay_output(relay))
                relay.master_open = false;
        }
        if (relay.stdin_open && (p[2].revents & (POLLIN | POLLHUP | POLLERR)))
            relay_keys(relay);
        // With the terminal closed by everyone, the loop waits for SIGCHLD.
    }
}

// Ends the relay: the rest of the output of a command that ended, or the
// hang-up (then the kill) of one the adapter was told to leave; returns the
// adapter's exit status.
int finish(Relay &relay)
{
    bool ended = relay.end_signal != 0 || !relay.reaped;
    if (ended) {
        // Ended by a signal to the adapter: the user's terminal comes back
        // first, cleared, then the hang-up is passed on to the command (its
        // terminal closes, and its group is told), which is killed only if
        // it does not end within the bound.
        restore_outer();
        if (relay.end_signal == SIGHUP && relay.outer == STDOUT_FILENO)
            relay.outer = -1;  // a hung-up terminal written to as it blocks could hold the adapter for good
        clear_display(relay);
    } else if (relay.master_open) {
        drain_output(relay);
    }
    close(relay.master);
    relay.master = -1;
    if (!relay.reaped) {
        kill(-relay.child, SIGHUP);
        if (!reap_within(relay.child, HANGUP_GRACE_MS, &relay.status)) {
            kill(-relay.child, SIGKILL);
            kill(relay.child, SIGKILL);
            waitpid(relay.child, &relay.status, 0);
        }
    }
    if (!ended)
        close_display(relay);
    restore_outer();
    console_screen_close(relay.screen);
    if (relay.end_signal)
        return 128 + relay.end_signal;
    return exit_status_of(relay.status);
}

// Reads the command line: the command starts at argv[*first].  Returns the
// exit status when the adapter ends here (the help, the version, a mistake),
// else -1.
int read_command_line(int argc, char **argv, int *first)
{
    *first = 1;
    if (argc > 1 && argv[1][0] == '-' && argv[1][1] != '\0') {
        std::string_view option = argv[1];
        if (option == "--") {
            *first = 2;
        } else if (option == "--help" || option == "-h" || option == "--version") {
            if (argc > 2) {
                std::fprintf(stderr, "at386term: %s takes nothing after it\n", argv[1]);
                return 2;
            }
            if (option == "--version")
                std::printf("at386term %s\n", RUVA_VERSION);
            else
                std::fputs(USAGE, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else {
            std::fprintf(stderr, "at386term: unknown option '%s' (a command that starts with '-' follows --)\n",
                         argv[1]);
            return 2;
        }
    }
    if (*first >= argc) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return -1;
}

}  // namespace

// Runs the command on the console pseudo-terminal and relays until it ends.
int main(int argc, char **argv)
{
    int first = 0;
    int status = read_command_line(argc, argv, &first);
    if (status >= 0)
        return status;
    static Relay relay{};  // stays in place: libvterm keeps its address
    if (!console_screen_open(relay.screen)) {
        std::fprintf(stderr, "at386term: cannot set up the console's screen\n");
        return 1;
    }
    ConsolePty pty;
    if (!open_console_pty(pty))
        return 1;
    int signal_read = catch_signals();
    if (signal_read < 0)
        return 1;
    SpawnFailure failure;
    pid_t child = start_command(argv + first, pty.slave_name, &failure);
    if (child < 0) {
        // Before the user's terminal is touched.
        if (failure.step == SPAWN_EXEC)
            std::fprintf(stderr, "at386term: cannot run %s: %s\n", argv[first], std::strerror(failure.error));
        else if (failure.step == SPAWN_SESSION)
            std::fprintf(stderr, "at386term: cannot open the console's terminal: %s\n", std::strerror(failure.error));
        else
            std::fprintf(stderr, "at386term: fork: %s\n", std::strerror(failure.error));
        return failure.step == SPAWN_FORK ? 1 : 127;
    }
    close(pty.slave);
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);

    enter_outer_raw();
    relay.outer = open_outer();
    relay.dirty = no_cells();
    int rows, cols;
    outer_size(&rows, &cols);
    std::string out;
    display_open(relay.display, outer_abilities(), rows, cols, relay.screen.view, &out);
    queue_output(relay, out);

    relay.master = pty.master;
    relay.signal_read = signal_read;
    relay.child = child;
    output_filter_reset(relay.out_filter);
    relay.stdin_open = true;
    relay.master_open = true;
    relay_loop(relay);
    return finish(relay);
}
