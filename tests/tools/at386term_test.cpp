// Tests of the console adapter as a program: run in a pseudo-terminal with the
// probe program inside it, and under a private tmux server whose pane shows
// what a modern terminal makes of the adapter's output.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

// Options that run at386term with the probe in the given mode.
SessionOptions adapter(std::vector<std::string> probe_args, bool with_dashes = true)
{
    SessionOptions o;
    o.program = AT386TERM_PATH;
    if (with_dashes)
        o.args.push_back("--");
    o.args.push_back(PROBE_PATH);
    o.args.insert(o.args.end(), probe_args.begin(), probe_args.end());
    o.term = "xterm-256color";  // the user's terminal, not the console's
    o.cwd = "/";
    return o;
}

// Returns the hex text of bytes, as the probe prints them.
std::string hex_of(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char h[8];
        std::snprintf(h, sizeof h, " %02x", c);
        out += h;
    }
    return out;
}

// A session running at386term, stopped at the end of each test.
class At386term : public SessionTest {};

TEST_F(At386term, CommandRunsOnAConsoleTerminal)
{
    // Also when the user's terminal is smaller than the console.
    for (int rows : {25, 10}) {
        SessionOptions o = adapter({"info"}, rows == 25);
        o.rows = rows;
        o.cols = rows == 25 ? 80 : 40;
        ASSERT_TRUE(start(o));
        ASSERT_TRUE(wait_exit(s));
        EXPECT_EQ(s.exit_status, 0);
        EXPECT_NE(s.output.find("TERM=ansi rows=25 cols=80 intr=7f erase=08 ctty=yes"), std::string::npos);
        EXPECT_EQ(s.output.find("at386term: this terminal is 40x10") != std::string::npos, rows == 10);
        session_stop(s);
    }
}

TEST_F(At386term, ExitStatusIsTheCommands)
{
    struct Run {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    const Run runs[] = {
        {{"--", PROBE_PATH, "exit", "3"}, 3, nullptr},
        {{PROBE_PATH, "exit", "0"}, 0, nullptr},
        {{"--", "/nonexistent/command"}, 127, "at386term: cannot run /nonexistent/command"},
        {{}, 2, "usage: at386term [--] COMMAND [ARG...]"},
    };
    for (const Run &r : runs) {
        SessionOptions o;
        o.program = AT386TERM_PATH;
        o.args = r.args;
        o.cwd = "/";
        ASSERT_TRUE(start(o));
        ASSERT_TRUE(wait_exit(s));
        EXPECT_EQ(s.exit_status, r.status);
        if (r.message) {
            EXPECT_NE(s.output.find(r.message), std::string::npos) << r.message;
        }
        session_stop(s);
    }
}

TEST_F(At386term, GraphicsFontBecomesGlyphsOnTheWayOut)
{
    struct Out {
        std::string bytes;
        std::string shown;
    };
    const Out cases[] = {
        {"\x1b[12mZD?\x1b[10mA", "┌─┐A"},
        {"\x1b[0;12;37m0\x1b[0;10m0", "\x1b[0;37m░\x1b[0m0"},
        {"\x1b[12m\x1b[05;12HD\x1b[10m", "\x1b[05;12H─"},
        {"plain \xb0", "plain \xb0"},
    };
    for (const Out &c : cases) {
        std::string hex;
        for (unsigned char b : c.bytes) {
            char h[4];
            std::snprintf(h, sizeof h, "%02x", b);
            hex += h;
        }
        ASSERT_TRUE(start(adapter({"out", hex})));
        ASSERT_TRUE(wait_exit(s));
        EXPECT_EQ(s.output, c.shown);
        session_stop(s);
    }
}

TEST_F(At386term, ModernKeysReachTheCommandAsConsoleKeys)
{
    struct Key {
        std::string typed;
        std::string received;
    };
    const Key cases[] = {
        {"\x7f", "\b"},        {"\x1b[3~", "\x7f"},   {"\x1b[1~", "\x1b[H"}, {"\x1bOF", "\x1b[Y"},
        {"\x1b[5~", "\x1b[V"}, {"\x1b[6~", "\x1b[U"}, {"\x1b[2~", "\x1b[@"}, {"\x1bOP", "\x1bOP"},
        {"\x1bOA", "\x1b[A"},  {"\x1b[D", "\x1b[D"},  {"\x1b", "\x1b"},      {"x", "x"},
    };
    ASSERT_TRUE(start(adapter({"keys"})));
    ASSERT_TRUE(wait_output(s, "ready"));
    for (const Key &k : cases) {
        size_t from = s.output.size();
        type_key(s, k.typed);
        std::string want = "got" + hex_of(k.received) + "\r\n";
        EXPECT_TRUE(wait_for(
            s, [&](const Console &) { return s.output.find(want, from) != std::string::npos; }, 3))
            << "typed" << hex_of(k.typed) << ", want" << hex_of(k.received);
    }
    type_key(s, "q");
    ASSERT_TRUE(wait_exit(s));
    EXPECT_EQ(s.exit_status, 0);
}

TEST_F(At386term, UsersTerminalIsRawWhileRunningAndRestoredAfter)
{
    ASSERT_TRUE(start(adapter({"keys"})));
    ASSERT_TRUE(wait_output(s, "ready"));
    struct termios during;
    ASSERT_TRUE(session_modes(s, &during));
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    type_key(s, "q");
    ASSERT_TRUE(wait_exit(s));
    struct termios after;
    ASSERT_TRUE(session_modes(s, &after));
    std::string diff;
    EXPECT_TRUE(modes_equal(s.modes_before, after, &diff)) << diff;
}

TEST_F(At386term, SignalToTheAdapterRestoresTheTerminalAndEndsTheCommand)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        ASSERT_TRUE(start(adapter({"keys"})));
        ASSERT_TRUE(wait_output(s, "ready"));
        ASSERT_EQ(kill(s.pid, sig), 0);
        ASSERT_TRUE(wait_exit(s, 5));
        EXPECT_EQ(s.exit_status, 128 + sig);
        EXPECT_FALSE(s.signalled) << "the adapter ends by itself, not by the signal";
        struct termios after;
        ASSERT_TRUE(session_modes(s, &after));
        std::string diff;
        EXPECT_TRUE(modes_equal(s.modes_before, after, &diff)) << diff;
        session_stop(s);
    }
}

// A hang-up is passed on to the command, which is given time to finish what
// it was doing (a registration writing its files) instead of being killed
// about a second later.
TEST_F(At386term, HungUpCommandIsGivenTimeToFinish)
{
    std::string file = std::filesystem::temp_directory_path().string() + "/at386-linger-" + std::to_string(getpid());
    std::filesystem::remove(file);
    ASSERT_TRUE(start(adapter({"linger", "2500", file})));
    ASSERT_TRUE(wait_output(s, "ready"));
    ASSERT_EQ(kill(s.pid, SIGHUP), 0);
    ASSERT_TRUE(wait_exit(s, 15));
    EXPECT_EQ(s.exit_status, 128 + SIGHUP);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "finished\n") << "the command was killed before it finished";
    std::filesystem::remove(file);
}

// A private tmux server in a temporary directory, killed at the end.  The
// test process adopts the server and what runs in it (the server detaches
// from its starter), so that it can reap them.
class At386termTmux : public ::testing::Test {
protected:
    std::string dir;
    std::string socket;

    // Makes the directory for the server's socket.
    void SetUp() override
    {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::string pattern = std::filesystem::temp_directory_path().string() + "/at386-tmux-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name.data();
        socket = dir + "/tmux.sock";
    }

    // Runs tmux on the private socket; returns its exit status and output.
    int tmux(const std::vector<std::string> &args, std::string *out)
    {
        std::vector<std::string> words{"tmux", "-S", socket, "-f", "/dev/null"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            unsetenv("TMUX");
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("TMUX_TMPDIR", dir.c_str(), 1);
            execvp("tmux", argv.data());
            _exit(127);
        }
        close(fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out->append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Kills the server, reaps it and its panes' programs, removes the directory.
    void TearDown() override
    {
        std::string ignored;
        tmux({"kill-server"}, &ignored);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t r = waitpid(-1, nullptr, WNOHANG);
            if (r < 0 && errno == ECHILD)
                break;
            if (r == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

TEST_F(At386termTmux, PaneShowsBoxLinesAndShades)
{
    std::string out;
    std::string command = std::string(AT386TERM_PATH) + " -- " + PROBE_PATH + " draw";
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", command}, &out), 0) << out;
    std::string pane;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        pane.clear();
        tmux({"capture-pane", "-p"}, &pane);
        if (pane.find("drawn") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(pane.find("┌───┐\n│░▒▓│\n└───┘\nplain 0123 text\ndrawn"), std::string::npos) << pane;
}

TEST_F(At386termTmux, PaneShowsTheAdministrationUtilitysTitleBar)
{
    E2eHost host{};
    ASSERT_TRUE(host_create(host, true)) << host.log;
    std::string out;
    std::string command = "env RUVA_ROOT=" + host.root + " " + at386term_path() + " -- " + ruvaadm_path();
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", command}, &out), 0) << out;
    std::string pane;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pane.clear();
        tmux({"capture-pane", "-p"}, &pane);
        if (pane.find("MAIN MENU") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string line, shade;
    for (int i = 0; i < 78; i++)
        line += "─";
    for (int i = 0; i < 80; i++)
        shade += "░";
    std::string title = "│            RUVA Velmora Family Administration Utility (Ver. 1.7)             │";
    EXPECT_EQ(pane.rfind("┌" + line + "┐\n" + title + "\n└" + line + "┘\n" + shade + "\n", 0), 0u) << pane;
    EXPECT_NE(pane.find("╔══════════════════════════╗"), std::string::npos) << pane;
    std::string ignored;
    tmux({"send-keys", "Escape"}, &ignored);
    host_destroy(host);
}

}  // namespace
