// Starting a program with fork and exec.
#include "platform/spawn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Ignores one signal; old gets its disposition before.
void ignore_signal(int sig, struct sigaction *old)
{
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(sig, &ign, old);
}

// In the child: the signal dispositions the spec asks for.
void set_child_signals(const SpawnSpec &spec)
{
    if (spec.held) {
        // The caller's dispositions back, as under system().
        sigaction(SIGINT, &spec.held->interrupt, nullptr);
        sigaction(SIGQUIT, &spec.held->quit, nullptr);
        if (spec.held->interrupt.sa_handler != SIG_IGN)
            signal(SIGINT, SIG_DFL);
        if (spec.held->quit.sa_handler != SIG_IGN)
            signal(SIGQUIT, SIG_DFL);
    }
    if (spec.all_signals_default) {
        for (int sig = 1; sig < NSIG; ++sig)
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    for (int sig : spec.default_signals)
        signal(sig, SIG_DFL);
    if (spec.ignore_hang_up)
        signal(SIGHUP, SIG_IGN);
}

// In the child: a new session led on its terminal, which becomes the three
// standard streams.  False when the terminal cannot be opened.
bool enter_session(const std::string &terminal)
{
    setsid();
    int tty = open(terminal.c_str(), O_RDWR);
    if (tty < 0)
        return false;
    ioctl(tty, TIOCSCTTY, 0);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (tty > 2)
        close(tty);
    return true;
}

// In the child: the descriptor fd (when not -1) as the standard stream
// target, left open across exec.
void put_stream(int fd, int target)
{
    if (fd < 0)
        return;
    if (fd == target)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, target);
}

// In the child: the environment changes of the spec.
void set_child_environment(const SpawnSpec &spec)
{
    for (const std::string &e : spec.environment) {
        size_t eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
}

// In the child: a failed step told through the report pipe (when there is
// one) with its errno; ends the child with 127.
[[noreturn]] void child_failed(int report, int step)
{
    if (report >= 0) {
        SpawnFailure f;
        f.step = step;
        f.error = errno;
        ssize_t ignored = write(report, &f, sizeof f);
        (void)ignored;
    }
    _exit(127);
}

// In the child: sets everything up and executes the program; never returns.
[[noreturn]] void run_child(const SpawnSpec &spec, char *const *argv, int report)
{
    set_child_signals(spec);
    if (!spec.session_terminal.empty() && !enter_session(spec.session_terminal))
        child_failed(report, SPAWN_SESSION);
    put_stream(spec.in, 0);
    put_stream(spec.out, 1);
    put_stream(spec.err, 2);
    set_child_environment(spec);
    if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0)
        child_failed(report, SPAWN_CWD);
    if (spec.search_path)
        execvp(argv[0], argv);
    else
        execv(argv[0], argv);
    if (!spec.failure_name.empty()) {
        int error = errno;
        std::fprintf(stderr, "%s: cannot run %s: %s\n", spec.failure_name.c_str(), argv[0], std::strerror(error));
        errno = error;
    }
    child_failed(report, SPAWN_EXEC);
}

// Makes the close-on-exec pipe a child reports a failed start through, its
// ends above the standard streams (which the child replaces).  False with
// errno when it cannot.
bool make_report_pipe(int report[2])
{
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; i++) {
        if (report[i] > 2)
            continue;
        int moved = fcntl(report[i], F_DUPFD_CLOEXEC, 3);
        int error = errno;
        close(report[i]);
        report[i] = moved;
        if (moved < 0) {
            if (report[1 - i] >= 0)
                close(report[1 - i]);
            errno = error;
            return false;
        }
    }
    return true;
}

// In the parent: waits for the child's report (none comes once the exec
// closed the pipe).  Returns the child's id when the program runs, or -1
// with *failure filled and the child reaped.
pid_t wait_for_start(pid_t pid, int report, SpawnFailure *failure)
{
    SpawnFailure f;
    ssize_t n;
    do {
        n = read(report, &f, sizeof f);
    } while (n < 0 && errno == EINTR);
    close(report);
    if (n != static_cast<ssize_t>(sizeof f))
        return pid;
    *failure = f;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

}  // namespace

void hold_command_signals(HeldSignals *held)
{
    ignore_signal(SIGINT, &held->interrupt);
    ignore_signal(SIGQUIT, &held->quit);
}

void release_command_signals(const HeldSignals &held)
{
    sigaction(SIGINT, &held.interrupt, nullptr);
    sigaction(SIGQUIT, &held.quit, nullptr);
}

pid_t spawn_command(const SpawnSpec &spec)
{
    if (spec.argv.empty())
        return -1;
    std::vector<char *> argv;
    for (const std::string &a : spec.argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int report[2] = {-1, -1};
    if (spec.failure && !make_report_pipe(report)) {
        *spec.failure = SpawnFailure{SPAWN_FORK, errno};
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (report[0] >= 0)
            close(report[0]);
        run_child(spec, argv.data(), report[1]);
    }
    if (!spec.failure)
        return pid;
    int error = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        *spec.failure = SpawnFailure{SPAWN_FORK, error};
        errno = error;
        return -1;
    }
    return wait_for_start(pid, report[0], spec.failure);
}

int command_exit_status(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return -1;
}
