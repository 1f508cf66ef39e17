// The one fork and exec: exit statuses and start failures, the standard
// streams and the environment the child is given, the signal dispositions it
// takes back or is given, and a new session on a terminal of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/spawn.h"

namespace {

// Runs the spec with its standard output (and error, unless the spec names
// one) into a pipe; returns what it wrote and the exit status in *status.
std::string output_of(SpawnSpec spec, int *status)
{
    int p[2];
    if (pipe(p) != 0)
        return "";
    spec.out = p[1];
    if (spec.err < 0)
        spec.err = p[1];
    pid_t pid = spawn_command(spec);
    close(p[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
    close(p[0]);
    int ws = 0;
    *status = pid > 0 && waitpid(pid, &ws, 0) == pid ? command_exit_status(ws) : -2;
    return text;
}

TEST(Spawn, ExitStatusesAndStartFailuresAreReported)
{
    struct Case {
        std::vector<std::string> argv;
        bool search_path;
        int status;
        const char *said;
    } cases[] = {
        {{"/bin/sh", "-c", "echo $0 \"$1\"", "a b", "*"}, false, 0, "a b *\n"},
        {{"/bin/sh", "-c", "exit 3"}, false, 3, ""},
        {{"/bin/sh", "-c", "kill -TERM $$"}, false, 128 + SIGTERM, ""},
        {{"sh", "-c", "exit 4"}, true, 4, ""},
        {{"sh", "-c", "exit 4"}, false, 127, "tester: cannot run sh: No such file or directory\n"},
        {{"/nonexistent/program"}, false, 127, "tester: cannot run /nonexistent/program: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SpawnSpec spec;
        spec.argv = c.argv;
        spec.search_path = c.search_path;
        spec.failure_name = "tester";
        int status;
        EXPECT_EQ(output_of(spec, &status), c.said) << c.argv[0] << " " << c.argv.back();
        EXPECT_EQ(status, c.status) << c.argv[0] << " " << c.argv.back();
    }
    SpawnSpec empty;
    EXPECT_EQ(spawn_command(empty), -1);
    SpawnSpec nowhere;
    nowhere.argv = {"/bin/true"};
    nowhere.cwd = "/nonexistent/directory";
    int status;
    output_of(nowhere, &status);
    EXPECT_EQ(status, 127);
}

TEST(Spawn, TheChildGetsTheDirectoryAndEnvironmentAsked)
{
    setenv("SPAWN_TEST_GONE", "x", 1);
    SpawnSpec spec;
    spec.argv = {"/bin/sh", "-c", "pwd; echo \"$SPAWN_TEST_SET ${SPAWN_TEST_GONE-unset}\""};
    spec.cwd = "/usr";
    spec.environment = {"SPAWN_TEST_SET=a=b", "SPAWN_TEST_GONE"};
    int status;
    EXPECT_EQ(output_of(spec, &status), "/usr\na=b unset\n");
    EXPECT_EQ(status, 0);
    // The caller's own environment is as it was.
    EXPECT_EQ(getenv("SPAWN_TEST_SET"), nullptr);
    EXPECT_STREQ(getenv("SPAWN_TEST_GONE"), "x");
    unsetenv("SPAWN_TEST_GONE");
}

// A handler the child must not keep.
void caught(int)
{}

// The child's ignored and blocked signals as its own status shows them.
void child_masks(const SpawnSpec &spec, unsigned long long *ignored, unsigned long long *blocked)
{
    SpawnSpec s = spec;
    s.argv = {"/bin/cat", "/proc/self/status"};
    int status;
    std::string text = output_of(s, &status);
    *ignored = *blocked = ~0ull;
    size_t at = text.find("SigIgn:");
    if (at != std::string::npos)
        *ignored = std::strtoull(text.c_str() + at + 7, nullptr, 16);
    at = text.find("SigBlk:");
    if (at != std::string::npos)
        *blocked = std::strtoull(text.c_str() + at + 7, nullptr, 16);
}

unsigned long long bit(int sig)
{
    return 1ull << (sig - 1);
}

TEST(Spawn, TheChildTakesTheCallersDispositionsBackOrTheDefaults)
{
    // The caller catches SIGINT, ignores SIGQUIT, SIGTERM and SIGPIPE and
    // blocks SIGUSR2; while it waits for a command it ignores SIGINT too.
    struct sigaction catching {
    }, old_int{};
    catching.sa_handler = caught;
    sigemptyset(&catching.sa_mask);
    sigaction(SIGINT, &catching, &old_int);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    sigset_t usr2, old_mask;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    sigprocmask(SIG_BLOCK, &usr2, &old_mask);
    HeldSignals held;
    hold_command_signals(&held);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);

    unsigned long long ignored, blocked;
    SpawnSpec taking_back;
    taking_back.held = &held;
    child_masks(taking_back, &ignored, &blocked);
    EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGQUIT) | bit(SIGTERM) | bit(SIGHUP)), bit(SIGQUIT) | bit(SIGTERM));

    SpawnSpec some_default = taking_back;
    some_default.default_signals = {SIGTERM};
    some_default.ignore_hang_up = true;
    child_masks(some_default, &ignored, &blocked);
    EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGQUIT) | bit(SIGTERM) | bit(SIGHUP)), bit(SIGQUIT) | bit(SIGHUP));
    EXPECT_NE(blocked & bit(SIGUSR2), 0u);

    SpawnSpec all_default;
    all_default.all_signals_default = true;
    child_masks(all_default, &ignored, &blocked);
    // The signals 1 to 31; the C library keeps the two after them for its
    // threads and refuses to change them, whatever they were inherited as.
    const unsigned long long standard = bit(32) - 1;
    EXPECT_EQ(ignored & standard, 0u);
    EXPECT_EQ(blocked & standard, 0u);

    release_command_signals(held);
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, caught);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

TEST(Spawn, ASessionOnATerminalOfItsOwn)
{
    int master, slave;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    SpawnSpec spec;
    spec.argv = {"/bin/sh", "-c", "tty; test \"$(cut -d' ' -f6 /proc/$$/stat)\" -eq $$ && echo leader"};
    spec.session_terminal = name;
    pid_t pid = spawn_command(spec);
    ASSERT_GT(pid, 0);
    close(slave);
    std::string text;
    // The output ends when the child's side of the terminal is closed (EIO).
    for (;;) {
        struct pollfd in = {master, POLLIN, 0};
        if (poll(&in, 1, 30000) <= 0)
            break;
        char buf[512];
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    close(master);
    EXPECT_EQ(command_exit_status(ws), 0);
    EXPECT_EQ(text, std::string(name) + "\r\nleader\r\n");
}

// With a failure report the caller learns of a failed start, the step and its
// errno, before it goes on (the child reaped, nothing left to wait for), and
// of a started program only once its exec has happened.
TEST(Spawn, AFailureReportTellsTheStepThatFailedAndReapsTheChild)
{
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        const char *terminal;
        const char *cwd;
        int step;  // 0: the program runs
        int error;
    } cases[] = {
        {"runs", {"sh", "-c", "exit 5"}, "", "", 0, 0},
        {"no program", {"no-such-program-of-the-spawn-test"}, "", "", SPAWN_EXEC, ENOENT},
        {"not executable", {"/etc/passwd"}, "", "", SPAWN_EXEC, EACCES},
        {"no terminal", {"sh", "-c", "exit 0"}, "/nonexistent/tty", "", SPAWN_SESSION, ENOENT},
        {"no directory", {"sh", "-c", "exit 0"}, "", "/nonexistent/dir", SPAWN_CWD, ENOENT},
    };
    // A search of PATH tells EACCES rather than ENOENT when one of its
    // directories cannot be read (a user's PATH inherited from root's, say):
    // the cases search directories every user may read.
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/usr/bin:/bin", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpawnSpec spec;
        spec.argv = c.argv;
        spec.search_path = true;
        spec.session_terminal = c.terminal;
        spec.cwd = c.cwd;
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        spec.err = null;  // no message of the child's
        SpawnFailure failure;
        spec.failure = &failure;
        pid_t pid = spawn_command(spec);
        close(null);
        if (c.step == 0) {
            ASSERT_GT(pid, 0);
            int ws = 0;
            ASSERT_EQ(waitpid(pid, &ws, 0), pid);
            EXPECT_EQ(command_exit_status(ws), 5);
            EXPECT_EQ(failure.step, 0);
        } else {
            EXPECT_EQ(pid, -1);
            EXPECT_EQ(failure.step, c.step);
            EXPECT_EQ(failure.error, c.error);
            errno = 0;
            EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the child was left to wait for";
            EXPECT_EQ(errno, ECHILD);
        }
    }
    setenv("PATH", path.c_str(), 1);
}

// The report comes through when the caller's standard input and output are
// closed: the pipe is not made where the child puts its streams.
TEST(Spawn, AFailureReportWithoutTheCallersStandardStreams)
{
    int saved_in = fcntl(0, F_DUPFD_CLOEXEC, 3), saved_out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved_in, 0);
    ASSERT_GE(saved_out, 0);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    close(0);
    close(1);
    SpawnSpec spec;
    spec.argv = {"/nonexistent/program"};
    spec.in = null;
    spec.out = null;
    SpawnFailure failure;
    spec.failure = &failure;
    pid_t pid = spawn_command(spec);
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(null);
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(failure.step, SPAWN_EXEC);
    EXPECT_EQ(failure.error, ENOENT);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

}  // namespace
