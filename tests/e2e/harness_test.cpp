// Tests of the harness's sessions with small shell programs: the terminal a
// program gets, paced keys, exit statuses, hang-up and the clean-up.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "tests/e2e/harness.h"

namespace {

// Options that run a shell command line in the session.
SessionOptions shell(const std::string &script)
{
    SessionOptions o;
    o.program = "/bin/sh";
    // The whole script is one argument after -c, so the shell itself parses its quotes, pipes and
    // variables.
    o.args = {"-c", script};
    // An empty cwd would mean the host root, and these sessions have no host.
    o.cwd = "/";
    return o;
}

// A session started without a host, stopped at the end of each test.
class HarnessTest : public SessionTest {};

// The program describes its own terminal, so the start modes are checked from the side of the
// process that uses them.
TEST_F(HarnessTest, ProgramGetsAnAt386StyleTerminal)
{
    ASSERT_TRUE(start(shell("stty -a; echo \"term=$TERM root=${RUVA_ROOT-unset}\"; tty")));
    ASSERT_TRUE(wait_exit(s));
    EXPECT_EQ(s.exit_status, 0);
    const std::string &out = s.output;
    for (const char *want : {"rows 25; columns 80", "intr = ^?", "erase = ^H", "susp = <undef>", "min = 1", "time = 0",
                             "term=ansi root=unset", "/dev/pts/"})
        EXPECT_NE(out.find(want), std::string::npos) << "missing: " << want;
    // Flags are compared as whole words: a cleared flag is printed as "-icanon", and a substring
    // search for "icanon" would accept it.
    std::istringstream words(out);
    std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    for (const char *flag : {"icanon", "isig", "echo", "icrnl", "ixon", "opost", "onlcr", "brkint"})
        EXPECT_TRUE(flags.count(flag)) << "flag not set: " << flag;
    EXPECT_EQ(out.find("not a tty"), std::string::npos);
}

TEST_F(HarnessTest, TermCanBeChangedOrUnset)
{
    SessionOptions o = shell("echo \"term=${TERM-unset}\"");
    o.term = "xterm";
    ASSERT_TRUE(start(o));
    ASSERT_TRUE(wait_exit(s));
    EXPECT_NE(s.output.find("term=xterm"), std::string::npos);
    session_stop(s);

    // o.term is still "xterm" here, so this also checks that term_unset wins over term.
    o.term_unset = true;
    ASSERT_TRUE(start(o));
    ASSERT_TRUE(wait_exit(s));
    EXPECT_NE(s.output.find("term=unset"), std::string::npos);
}

TEST_F(HarnessTest, StandardInputCanBeNoTerminal)
{
    for (StdinKind kind : {StdinKind::null_device, StdinKind::pipe}) {
        // "tty" names the terminal on its standard input; "<&1" puts the output descriptor there,
        // so it reports the pseudo-terminal although the shell's own input is something else.
        SessionOptions o = shell("if [ -t 0 ]; then echo stdin-tty; else echo stdin-other; fi; tty <&1");
        o.stdin_kind = kind;
        ASSERT_TRUE(start(o));
        ASSERT_TRUE(wait_exit(s));
        EXPECT_NE(s.output.find("stdin-other"), std::string::npos);
        EXPECT_NE(s.output.find("/dev/pts/"), std::string::npos) << "output still goes to the terminal";
        session_stop(s);
    }
}

TEST_F(HarnessTest, KeysArriveOneWriteEach)
{
    // Raw mode, one byte per read; each read is reported with its length.
    ASSERT_TRUE(
        start(shell("stty -icanon -echo min 1 time 0; "
                    "for i in 1 2 3; do dd bs=16 count=1 2>/dev/null | od -An -tx1; done")));
    session_pump(s, 200);  // let stty take effect
    // Each dd makes one read of up to 16 bytes. Up must therefore give the single line "1b 5b 41",
    // while Esc and q, sent after pauses, get a line each. The line ends are CR LF because onlcr
    // is still set.
    type_keys(s, {keys::up, keys::esc, "q"});
    ASSERT_TRUE(wait_exit(s));
    EXPECT_NE(s.output.find(" 1b 5b 41\r\n 1b\r\n 71\r\n"), std::string::npos);
}

TEST_F(HarnessTest, ScreenTextAndModesCanBeWaitedFor)
{
    // The escape sequence counts from 1, so row 5, column 11 is cell (4, 10) below. The final read
    // keeps the shell alive until Enter, while the screen is being checked.
    ASSERT_TRUE(start(shell("printf '\\033c\\033[05;11H\\033[37m\\033[44mhello'; stty -echo; read x")));
    ASSERT_TRUE(wait_text(s, 4, 10, "hello"));
    EXPECT_EQ(cell_at(s, 4, 10).bg, 44);
    EXPECT_FALSE(wait_text(s, 0, 0, "never", 0.2));
    type_key(s, keys::enter);
    ASSERT_TRUE(wait_exit(s));
    struct termios after;
    // The modes can still be read after the exit because the harness holds its own descriptor of
    // the terminal. "stty -echo" changed a local mode, hence c_lflag in the difference.
    ASSERT_TRUE(session_modes(s, &after));
    std::string diff;
    EXPECT_FALSE(modes_equal(s.modes_before, after, &diff));
    EXPECT_NE(diff.find("c_lflag"), std::string::npos) << diff;
}

TEST_F(HarnessTest, WaitQuietWaitsForTheOutputToSettle)
{
    ASSERT_TRUE(start(shell("printf a; sleep 0.3; printf b; sleep 5")));
    // The quiet time of 500 ms is longer than the 0.3 s gap, so the wait cannot end between "a"
    // and "b".
    ASSERT_TRUE(wait_quiet(s, 500));
    EXPECT_EQ(s.output, "ab");
    EXPECT_FALSE(wait_quiet(s, 2000, 0.5)) << "a limit shorter than the quiet time fails";
}

TEST_F(HarnessTest, ExitStatusAndSignalAreReported)
{
    ASSERT_TRUE(start(shell("exit 255")));
    ASSERT_TRUE(wait_exit(s));
    EXPECT_EQ(s.exit_status, 255);
    EXPECT_FALSE(s.signalled);
    session_stop(s);

    // $$ is the shell itself, so the session's own process dies by the signal: 128 + 15 = 143.
    ASSERT_TRUE(start(shell("kill -TERM $$")));
    ASSERT_TRUE(wait_exit(s));
    EXPECT_TRUE(s.signalled);
    EXPECT_EQ(s.exit_status, 128 + SIGTERM);
}

TEST_F(HarnessTest, HangUpEndsAProgramReadingTheTerminal)
{
    ASSERT_TRUE(start(shell("read x; echo got-eof")));
    // Gives the shell time to reach its read before the terminal goes away. Only the end of the
    // program is checked, as either the hang-up signal or the end of file may end it.
    session_pump(s, 100);
    hang_up(s);
    EXPECT_TRUE(wait_exit(s, 3));
}

TEST_F(HarnessTest, StopKillsTheWholeGroup)
{
    ASSERT_TRUE(start(shell("sleep 100 & echo child=$!; wait")));
    // The newline follows the process number, so all its digits have arrived once it is seen.
    ASSERT_TRUE(wait_output(s, "\n"));
    size_t at = s.output.find("child=");
    ASSERT_NE(at, std::string::npos);
    // "child=" is 6 characters long; stol stops at the first character after the digits.
    pid_t child = static_cast<pid_t>(std::stol(s.output.substr(at + 6)));
    pid_t leader = s.pid;
    session_stop(s);
    EXPECT_EQ(s.pid, -1);
    // Signal 0 only tests for existence. It fails because the leader was reaped; an unreaped
    // zombie would still be found.
    EXPECT_EQ(kill(leader, 0), -1);
    // The grandchild is not ours to reap; it must be gone or a zombie of init soon.
    bool gone = false;
    // Polls for about 1 s at most, 100 times 10 ms. The child counts as gone when its stat file
    // cannot be read or shows state Z.
    for (int i = 0; i < 100 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
        if (!gone)
            usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST_F(HarnessTest, MissingProgramIsAnError)
{
    SessionOptions o;
    o.program = "/nonexistent/program";
    std::string error;
    // Calls session_start directly because the fixture's start would report the expected failure
    // as a test failure.
    EXPECT_FALSE(session_start(s, nullptr, o, &error));
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos);
    EXPECT_EQ(s.master, -1);
}

TEST(HarnessHost, HostPathsMapIntoTheRoot)
{
    // mkdtemp writes the final name into this array, so it must be writable and not a string
    // literal.
    char dir[] = "/tmp/ruva-harness-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The braces set booted to false, so host_destroy only has a directory to remove and no host
    // to halt.
    E2eHost h{};
    h.dir = dir;
    h.root = std::string(dir) + "/root";
    EXPECT_EQ(host_file(h, "/tmp/err"), h.root + "/tmp/err");
    EXPECT_EQ(host_file(h, "etc/inittab"), h.root + "/etc/inittab");
    ASSERT_EQ(mkdir(h.root.c_str(), 0755), 0);
    // The temporary stream closes at the end of the statement, so the line is in the file before
    // host_read opens it.
    std::ofstream(h.root + "/file") << "line\n";
    bool ok = false;
    EXPECT_EQ(host_read(h, "/file", &ok), "line\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(host_read(h, "/missing", &ok), "");
    EXPECT_FALSE(ok);
    host_destroy(h);
    EXPECT_NE(access(dir, F_OK), 0) << "the host directory is removed";
    EXPECT_TRUE(h.dir.empty());
}

}  // namespace
