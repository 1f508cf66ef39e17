// The platform layer: host paths, commands run without a shell, safe output
// files, termio on a pseudo-terminal and the signal semantics.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/command.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "platform/termio.h"

namespace {

// Checks host paths, started commands, output files, terminal modes and signal handling by their
// visible effects: file contents, exit statuses, mode bits and signal dispositions. The path and
// command tests share a fixture that makes a fresh directory under /tmp and afterwards puts
// RUVA_ROOT back as it was, so a test may change that variable freely. The terminal tests open
// their own pseudo-terminal or pipe. Where a signal must really arrive, the work runs in a child
// made by EXPECT_EXIT, which answers through its exit status, the signal that ended it or its
// stderr.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and is
        // copied to dir_ only afterwards.
        char tmpl[] = "/tmp/ruva-platform-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // A later setenv may invalidate the pointer from getenv, so the value is copied. The flag
        // keeps an unset variable apart from one set to nothing.
        const char *old = getenv("RUVA_ROOT");
        had_root_ = old != nullptr;
        if (old)
            old_root_ = old;
    }
    void TearDown() override
    {
        if (had_root_)
            setenv("RUVA_ROOT", old_root_.c_str(), 1);
        else
            unsetenv("RUVA_ROOT");
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // A file that cannot be opened reads as an empty string, so only a comparison with non-empty
    // text also proves that the file exists.
    std::string read_file(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
    std::string old_root_;
    bool had_root_ = false;
};

using HostPaths = TempDir;

TEST_F(HostPaths, AbsolutePathsResolveUnderTheRootAndNeverLeaveIt)
{
    setenv("RUVA_ROOT", "/srv/host/", 1);
    // In the third case ".." takes back "tmp", and the doubled slash and "." vanish. Surplus ".."
    // at the top is dropped, a trailing slash is kept, and a relative path gets no root in front.
    const std::pair<const char *, const char *> cases[] = {
        {"/etc/inittab", "/srv/host/etc/inittab"},
        {"/", "/srv/host/"},
        {"/tmp/../etc//conf/./bin/idbuild", "/srv/host/etc/conf/bin/idbuild"},
        {"/../../../etc/passwd", "/srv/host/etc/passwd"},
        {"/dev/", "/srv/host/dev/"},
        {"relative/file", "relative/file"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(host_path(in), out) << in;
}

TEST_F(HostPaths, UnsetOrEmptyRootIsTheRealRoot)
{
    unsetenv("RUVA_ROOT");
    EXPECT_EQ(host_path("/etc/inittab"), "/etc/inittab");
    // An empty value counts as unset: the path comes back without a prefix.
    setenv("RUVA_ROOT", "", 1);
    EXPECT_EQ(host_path("/tmp/err"), "/tmp/err");
    EXPECT_EQ(host_root(), "");
}

using Commands = TempDir;

TEST_F(Commands, ArgumentsReachTheProgramUnreadByAShell)
{
    std::string out = dir_ + "/out";
    CommandSpec spec;
    // A shell would split at the semicolon, run id and expand the star. Here echo gets four
    // arguments and joins them with single spaces.
    spec.argv = {"/bin/echo", "a;b", "$(id)", "`x`", "*"};
    spec.out = out;
    EXPECT_EQ(run_command(spec), 0);
    EXPECT_EQ(read_file(out), "a;b $(id) `x` *\n");
}

TEST_F(Commands, ExitStatusAndStartFailureAreReported)
{
    CommandSpec spec;
    spec.argv = {"/bin/sh", "-c", "exit 3"};
    EXPECT_EQ(run_command(spec), 3);
    spec.argv = {dir_ + "/no-such-program"};
    EXPECT_EQ(run_command(spec), 127);
    // The shell kills itself, since $$ is its own process number; death by a signal is reported as
    // 128 plus the signal, here 128 + 15 = 143.
    spec.argv = {"/bin/sh", "-c", "kill -TERM $$"};
    EXPECT_EQ(run_command(spec), 128 + SIGTERM);
    spec.argv = {};
    EXPECT_EQ(run_command(spec), -1);
}

TEST_F(Commands, ErrorCanJoinOutputAndAppendKeepsWhatWasThere)
{
    std::string log = dir_ + "/log";
    CommandSpec spec;
    spec.argv = {"/bin/sh", "-c", "echo out; echo err >&2"};
    spec.out = log;
    // "&1" sends stderr to wherever stdout goes. The second run appends, so the log holds both
    // pairs of lines; truncating would leave one.
    spec.err = "&1";
    EXPECT_EQ(run_command(spec), 0);
    spec.append = true;
    EXPECT_EQ(run_command(spec), 0);
    EXPECT_EQ(read_file(log), "out\nerr\nout\nerr\n");
}

TEST_F(Commands, WorkingDirectoryIsTheOneAsked)
{
    std::string out = dir_ + "/pwd";
    CommandSpec spec;
    spec.argv = {"/bin/pwd"};
    spec.out = out;
    spec.cwd = dir_;
    EXPECT_EQ(run_command(spec), 0);
    // /bin/pwd prints the physical directory, which differs from dir_ when /tmp is itself a link,
    // so the expected name is resolved too.
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
    EXPECT_EQ(read_file(out), std::string(real) + "\n");
}

TEST_F(Commands, OutputThroughASymbolicLinkIsRefused)
{
    std::string target = dir_ + "/victim";
    std::string link = dir_ + "/err";
    {
        std::ofstream(target) << "precious\n";
    }
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(open_output_file(link, false), -1);
    CommandSpec spec;
    spec.argv = {"/bin/echo", "overwritten"};
    spec.out = link;
    EXPECT_EQ(run_command(spec), -1);
    EXPECT_EQ(read_file(target), "precious\n");
}

TEST_F(Commands, OutputToSomethingNotARegularFileIsRefused)
{
    std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // With a reader present, even a non-blocking open for writing would succeed, so the refusal
    // has to come from the file's type. O_NONBLOCK keeps this open from waiting for a writer.
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(open_output_file(fifo, false), -1);
    close(fd);
    EXPECT_EQ(open_output_file(dir_, false), -1);
}

TEST_F(Commands, NewOutputFilesAreMode0644AndTruncated)
{
    std::string path = dir_ + "/new";
    // A zero umask hides no permission bits, so the mode seen is the one asked for. It is
    // process-wide and is put back at once.
    mode_t old = umask(0);
    int fd = open_output_file(path, false);
    umask(old);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "long content", 12), 12);
    close(fd);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Opening the same file again must empty it: without truncation the one byte would leave "xong
    // content".
    fd = open_output_file(path, false);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(read_file(path), "x");
}

TEST_F(Commands, RemoveOwnFileRemovesLinksNotTheirTargets)
{
    std::string target = dir_ + "/keep";
    std::string link = dir_ + "/er1";
    std::string plain = dir_ + "/err";
    {
        std::ofstream(target) << "keep\n";
    }
    {
        std::ofstream(plain) << "x\n";
    }
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(remove_own_file(link), 0);
    EXPECT_EQ(remove_own_file(plain), 0);
    // An absent file counts as removed, while a directory is refused.
    EXPECT_EQ(remove_own_file(dir_ + "/absent"), 0);
    EXPECT_EQ(remove_own_file(dir_), -1);
    EXPECT_EQ(read_file(target), "keep\n");
    // access follows links and the target still exists, so this failure shows that the link itself
    // is gone.
    EXPECT_NE(access(link.c_str(), F_OK), 0);
    EXPECT_NE(access(plain.c_str(), F_OK), 0);
}

// Runs a command that sends its caller SIGINT; exits 0 when the caller
// survived and has its default handler back.
void run_interrupting_command()
{
    signal(SIGINT, SIG_DFL);
    CommandSpec spec;
    // $PPID is the process waiting in run_command. The short sleep keeps the command running while
    // the signal arrives.
    spec.argv = {"/bin/sh", "-c", "kill -INT $PPID; sleep 0.1"};
    run_command(spec);
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    _exit(now.sa_handler == SIG_DFL ? 0 : 1);
}

TEST_F(Commands, InterruptsAreIgnoredWhileTheCommandRuns)
{
    EXPECT_EXIT(run_interrupting_command(), ::testing::ExitedWithCode(0), "");
}

TEST(Termio, ModesRoundTripOnAPseudoTerminal)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    TermModes m;
    ASSERT_EQ(term_get(slave, m), 0);
    // Without canonical mode, VMIN 0 and VTIME 2 let a read return after at most 0.2 seconds, even
    // with no input.
    m.lflag &= ~(TIO_ICANON | TIO_ECHO);
    m.cc[TIO_VMIN] = 0;
    m.cc[TIO_VTIME] = 2;
    // A pseudo-terminal keeps 8 bits without parity whatever it is told,
    // so only the speed is checked here.
    m.cflag = (m.cflag & ~TIO_CBAUD) | TIO_B9600;
    ASSERT_EQ(term_set(slave, m), 0);
    TermModes back;
    ASSERT_EQ(term_get(slave, back), 0);
    EXPECT_EQ(back.lflag & (TIO_ICANON | TIO_ECHO), 0u);
    EXPECT_EQ(back.cc[TIO_VMIN], 0);
    EXPECT_EQ(back.cc[TIO_VTIME], 2);
    EXPECT_EQ(back.cflag & TIO_CBAUD, TIO_B9600);
    EXPECT_EQ(term_flush(slave, TIO_FLUSH_BOTH), 0);
    EXPECT_TRUE(term_is_tty(slave));
    EXPECT_NE(std::string(term_device_name(slave)), "");
    close(master);
    close(slave);
}

TEST(Termio, NotATerminalFails)
{
    int fds[2];
    // A pipe end is a valid open descriptor, so these failures come from its not being a terminal.
    ASSERT_EQ(pipe(fds), 0);
    TermModes m{};
    EXPECT_EQ(term_get(fds[0], m), -1);
    EXPECT_EQ(term_set(fds[0], m), -1);
    EXPECT_FALSE(term_is_tty(fds[0]));
    EXPECT_EQ(std::string(term_device_name(fds[0])), "");
    close(fds[0]);
    close(fds[1]);
}

// Raised only in EXPECT_EXIT children, so each child starts counting from 0.
int handled = 0;
void count_signal(int)
{
    handled++;
}

// Raises SIGUSR1 once: exits 0 when the handler ran once and the
// default action is back.
void raise_caught_signal()
{
    signal_catch(SIGUSR1, count_signal);
    raise(SIGUSR1);
    struct sigaction now;
    sigaction(SIGUSR1, nullptr, &now);
    _exit(handled == 1 && now.sa_handler == SIG_DFL ? 0 : 1);
}

TEST(Signals, HandlerIsResetWhenItRuns)
{
    EXPECT_EXIT(raise_caught_signal(), ::testing::ExitedWithCode(0), "");
}

void cleanup_marker()
{
    // This runs during signal handling, where stdio is not allowed but write is. The final NUL is
    // left out.
    static const char msg[] = "terminal restored\n";
    ssize_t r = write(2, msg, sizeof msg - 1);
    (void)r;
}

// Raises a fault with every signal caught as the programs catch them.
void raise_fault(int sig)
{
    signal_set_fault_cleanup(cleanup_marker);
    signal_catch_all(count_signal);
    raise(sig);
    // Reached only if the signal did not end the process; the normal exit then fails the
    // KilledBySignal check.
    _exit(0);
}

TEST(Signals, AFaultRunsTheCleanupAndEndsTheProgram)
{
    const int faults[] = {SIGSEGV, SIGFPE, SIGBUS, SIGILL};
    for (int sig : faults)
        EXPECT_EXIT(raise_fault(sig), ::testing::KilledBySignal(sig), "terminal restored") << sig;
}

TEST(Signals, KillCannotBeCaught)
{
    // The system lets nobody catch SIGKILL, and 0 is no signal number; both come back as -1.
    EXPECT_EQ(signal_catch(SIGKILL, count_signal), -1);
    EXPECT_EQ(signal_catch(0, count_signal), -1);
    EXPECT_TRUE(signal_is_fault(SIGSEGV));
    EXPECT_FALSE(signal_is_fault(SIGINT));
}

}  // namespace
