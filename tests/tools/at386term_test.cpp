// Tests of the console adapter as a program: run in a pseudo-terminal with the
// probe program inside it (its output read back through a terminal model of
// the pseudo-terminal's size), and under a private tmux server whose pane
// shows what a modern terminal makes of the adapter's output.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/tools/outer_screen.h"
#include "tests/tools/tmux_server.h"
#include "tools/cp437.h"

namespace {

// Options that run at386term with the probe in the given mode, in the given
// locale (through env, so that the locale replaces the one the tests run in).
SessionOptions adapter(std::vector<std::string> probe_args, bool with_dashes = true,
                       const std::string &locale = "C.UTF-8")
{
    SessionOptions o;
    o.program = "/usr/bin/env";
    o.args = {"-u", "LANG", "-u", "LC_CTYPE", "LC_ALL=" + locale, AT386TERM_PATH};
    if (with_dashes)
        o.args.push_back("--");
    o.args.push_back(PROBE_PATH);
    o.args.insert(o.args.end(), probe_args.begin(), probe_args.end());
    o.term = "xterm-256color";  // the user's terminal, not the console's
    o.cwd = "/";
    return o;
}

// What the user's terminal of the session shows now.
OuterScreen shown(const Session &s, int rows = CONSOLE_ROWS, int cols = CONSOLE_COLS)
{
    return outer_screen_of(s.output, rows, cols);
}

// Waits until row of the user's terminal (rows by cols) reads text.
bool wait_row(Session &s, int row, const std::string &text, int rows = CONSOLE_ROWS, int cols = CONSOLE_COLS)
{
    return wait_for(
        s, [&](const Console &) { return outer_row(shown(s, rows, cols), row) == text; }, 5);
}

// Gives the session's terminal a new size (the adapter is told by SIGWINCH).
void resize(Session &s, int rows, int cols)
{
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(s.master, TIOCSWINSZ, &ws);
}

// Returns the notice as the adapter centres it on an 80 by 24 terminal,
// rows 10 to 12.
std::vector<std::string> notice_at_80x24()
{
    return {"          at386term needs a terminal of 80 x 25; this one is 80 x 24.", "",
            " Make it larger to go on, or press q or Ctrl-C to quit; other keys are ignored."};
}

// Returns the hex text of bytes, as the probe prints them.
std::string hex_of(std::string_view bytes)
{
    std::string out;
    // The loop variable is unsigned so that a byte such as 0xC8 prints as "c8" and not
    // sign-extended; the space before each byte lets the result follow the probe's "got" directly.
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
    // Also when the user's terminal is smaller than the console: the notice
    // stands while the command runs, and when it has ended, the console's
    // text is left on the terminal in its place.
    const std::string info = "TERM=ansi rows=25 cols=80 intr=7f erase=08 ctty=yes";
    for (int rows : {25, 10}) {
        SessionOptions o = adapter({"info"}, rows == 25);
        o.rows = rows;
        o.cols = rows == 25 ? 80 : 40;
        ASSERT_TRUE(start(o));
        ASSERT_TRUE(wait_exit(s));
        EXPECT_EQ(s.exit_status, 0);
        OuterScreen now = shown(s, o.rows, o.cols);
        if (rows == 25) {
            EXPECT_EQ(outer_row(now, 0), info);
            EXPECT_EQ(now.cursor_row, 1);
        } else {
            EXPECT_NE(s.output.find("this one is 40 x 10."), std::string::npos);
            EXPECT_EQ(outer_text(now), info.substr(0, 40) + "\n" + info.substr(40) + "\n" + std::string(8, '\n'));
        }
        session_stop(s);
    }
}

// Runs at386term with args and no terminal; returns its exit status, what
// it wrote on standard output and on standard error.
int run_plain(const std::vector<std::string> &args, std::string *out, std::string *err)
{
    std::vector<std::string> words{AT386TERM_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int o[2], e[2];
    if (pipe(o) != 0 || pipe(e) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(o[1], 1);
        dup2(e[1], 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        close(o[0]);
        close(e[0]);
        execv(argv[0], argv.data());
        _exit(126);
    }
    close(o[1]);
    close(e[1]);
    for (auto [fd, text] : {std::pair{o[0], out}, std::pair{e[0], err}}) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            text->append(buf, static_cast<size_t>(n));
        close(fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(At386termCommandLine, HelpVersionAndMistakesAreAnswered)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_start;  // what standard output starts with
        std::string err_start;  // what standard error starts with ("": nothing written)
    };
    const std::string usage = "usage: at386term [--] COMMAND [ARG...]\n       at386term --help | --version\n";
    const Case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "at386term " RUVA_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "at386term: unknown option '--bogus'"},
        {{"-x", "true"}, 2, "", "at386term: unknown option '-x'"},
        {{"--help", "true"}, 2, "", "at386term: --help takes nothing after it"},
        {{}, 2, "", usage},
    };
    for (const Case &c : cases) {
        std::string out, err;
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(run_plain(c.args, &out, &err), c.status) << name;
        EXPECT_EQ(out.substr(0, c.out_start.size()), c.out_start) << name;
        EXPECT_EQ(out.empty(), c.out_start.empty()) << name << ": " << out;
        EXPECT_EQ(err.substr(0, c.err_start.size()), c.err_start) << name;
        if (c.status == 2 && !c.args.empty()) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": one line: " << err;
        }
        if (c.err_start.empty()) {
            EXPECT_EQ(err, "") << name;
        }
    }
    // After --, a name that looks like an option is the command's; a
    // command that cannot run is told on standard error, and nothing is
    // drawn.
    // The search of PATH goes through directories every user may read (a
    // directory it cannot read would make the answer EACCES).
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/usr/bin:/bin", 1);
    for (std::string command : {"--help", "/no/such/cmd"}) {
        std::string out, err;
        EXPECT_EQ(run_plain({"--", command}, &out, &err), 127);
        EXPECT_EQ(err, "at386term: cannot run " + command + ": No such file or directory\n");
        EXPECT_EQ(out, "");
    }
    setenv("PATH", path.c_str(), 1);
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

// The console's output as the user's terminal shows it: the graphics font
// as glyphs (ASCII lines where the locale is not UTF-8), the colours where
// TERM has them.
TEST_F(At386term, ConsoleIsShownInWhatTheTerminalCanDo)
{
    struct Out {
        std::string bytes;
        std::string term;
        std::string locale;
        int row;
        std::string text;
        int fg;  // colours of the first cell of the row
        int bg;
    };
    const Out cases[] = {
        {"\x1b[12mZD?\x1b[10mA", "xterm-256color", "C.UTF-8", 0, "┌─┐A", -1, -1},
        {"\x1b[0;12;37m0\x1b[0;10m0", "xterm-256color", "C.UTF-8", 0, "░0", 7, -1},
        {"\x1b[12m\x1b[05;12HD\x1b[10m", "xterm-256color", "C.UTF-8", 4, "           ─", -1, -1},
        {"plain \xb0", "xterm-256color", "C.UTF-8", 0, "plain \xef\xbf\xbd", -1, -1},
        {"\x1b[33;44m\x1b[12mZD?3012\x1b[10mA\x82", "ansi", "C", 0, "+-+|:%#A?", 3, 4},
        {"\x1b[33;44m\x1b[12mIM;\x1b[10m", "vt100", "C.UTF-8", 0, "╔═╗", -1, -1},
        {"\x1b[33;44m\x1b[7mX", "dumb", "POSIX", 0, "X", -1, -1},
    };
    for (const Out &c : cases) {
        std::string hex;
        for (unsigned char b : c.bytes) {
            char h[4];
            std::snprintf(h, sizeof h, "%02x", b);
            hex += h;
        }
        SessionOptions o = adapter({"out", hex}, true, c.locale);
        o.term = c.term;
        ASSERT_TRUE(start(o));
        ASSERT_TRUE(wait_exit(s));
        OuterScreen now = shown(s);
        EXPECT_EQ(outer_row(now, c.row), c.text) << c.term << " " << c.locale;
        const OuterCell &first = now.cells[static_cast<size_t>(c.row)][0];
        EXPECT_EQ(first.fg, c.fg) << c.term;
        EXPECT_EQ(first.bg, c.bg) << c.term;
        if (c.term == "dumb") {
            EXPECT_TRUE(first.reverse) << "reverse is no colour";
        }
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
    ASSERT_TRUE(wait_row(s, 0, "ready"));
    int row = 1;
    for (const Key &k : cases) {
        type_key(s, k.typed);
        EXPECT_TRUE(wait_row(s, row++, "got" + hex_of(k.received)))
            << "typed" << hex_of(k.typed) << ", want" << hex_of(k.received) << "\n"
            << outer_text(shown(s));
    }
    type_key(s, "q");
    ASSERT_TRUE(wait_exit(s));
    EXPECT_EQ(s.exit_status, 0);
}

// Once the screen stands, what the command changes is all that is sent.
TEST_F(At386term, OnlyTheChangedCellsAreSent)
{
    ASSERT_TRUE(start(adapter({"draw"})));
    ASSERT_TRUE(wait_row(s, 5, "drawn"));
    ASSERT_TRUE(wait_quiet(s));
    size_t from = s.output.size();
    type_key(s, "x");  // the console's echo writes it after "drawn"
    ASSERT_TRUE(wait_row(s, 5, "drawnx"));
    ASSERT_TRUE(wait_quiet(s));
    EXPECT_EQ(s.output.substr(from), "x");
    ASSERT_TRUE(start(adapter({"keys"})));
    ASSERT_TRUE(wait_row(s, 0, "ready"));
    ASSERT_TRUE(wait_quiet(s));
    from = s.output.size();
    type_key(s, "z");
    ASSERT_TRUE(wait_row(s, 1, "got 7a"));
    ASSERT_TRUE(wait_quiet(s));
    std::string sent = s.output.substr(from);
    EXPECT_EQ(sent, "got 7a\x1b[3;1H");
}

// While the user's terminal is smaller than the console, a notice of the
// size needed stands in its place and keys are held back from the command;
// once it is large enough the whole console is shown.
TEST_F(At386term, SmallTerminalShowsTheSizeNeededUntilItFits)
{
    SessionOptions o = adapter({"keys"});
    o.rows = 24;
    ASSERT_TRUE(start(o));
    std::vector<std::string> notice = notice_at_80x24();
    ASSERT_TRUE(wait_row(s, 10, notice[0], 24, 80)) << outer_text(shown(s, 24, 80));
    EXPECT_EQ(outer_row(shown(s, 24, 80), 12), notice[2]);
    session_pump(s, 200);  // the probe is ready by now
    EXPECT_EQ(outer_text(shown(s, 24, 80)).find("ready"), std::string::npos);
    type_key(s, "x");
    session_pump(s, 100);

    resize(s, 25, 80);
    ASSERT_TRUE(wait_row(s, 0, "ready"));
    EXPECT_EQ(outer_text(shown(s)), "ready\n" + std::string(24, '\n')) << "the key x reached the command";
    type_key(s, "y");
    ASSERT_TRUE(wait_row(s, 1, "got 79"));

    // Smaller again, then larger than the console: the console stands in
    // the top left corner, the rest is blank.
    resize(s, 20, 60);
    ASSERT_TRUE(wait_row(s, 8, "at386term needs a terminal of 80 x 25; this one is 60 x 20.", 20, 60))
        << outer_text(shown(s, 20, 60));
    resize(s, 30, 100);
    ASSERT_TRUE(wait_row(s, 1, "got 79", 30, 100)) << outer_text(shown(s, 30, 100));
    EXPECT_EQ(outer_text(shown(s, 30, 100)), "ready\ngot 79\n" + std::string(28, '\n'));
    type_key(s, "q");
    ASSERT_TRUE(wait_exit(s));
    EXPECT_EQ(s.exit_status, 0);
}

TEST_F(At386term, UsersTerminalIsRawWhileRunningAndRestoredAfter)
{
    ASSERT_TRUE(start(adapter({"keys"})));
    ASSERT_TRUE(wait_row(s, 0, "ready"));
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
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        ASSERT_TRUE(start(adapter({"keys"})));
        ASSERT_TRUE(wait_row(s, 0, "ready"));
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
    ASSERT_TRUE(wait_row(s, 0, "ready"));
    ASSERT_EQ(kill(s.pid, SIGHUP), 0);
    ASSERT_TRUE(wait_exit(s, 15));
    EXPECT_EQ(s.exit_status, 128 + SIGHUP);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "finished\n") << "the command was killed before it finished";
    std::filesystem::remove(file);
}

// The adapter in a pane of a private tmux server.
class At386termTmux : public TmuxTest {};

TEST_F(At386termTmux, PaneShowsBoxLinesAndShades)
{
    std::string out;
    std::string command = std::string(AT386TERM_PATH) + " -- " + PROBE_PATH + " draw";
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", command}, &out), 0) << out;
    std::string pane;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The probe writes "drawn" last, so once it shows, the rows above are complete. A timeout only
    // leaves the loop; the check below then fails and prints the last capture.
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
    std::string title = "│            RUVA Velmora Family Administration Utility (Ver. " RUVA_VERSION ")             │";
    EXPECT_EQ(pane.rfind("┌" + line + "┐\n" + title + "\n└" + line + "┘\n" + shade + "\n", 0), 0u) << pane;
    EXPECT_NE(pane.find("╔══════════════════════════╗"), std::string::npos) << pane;
    std::string ignored;
    tmux({"send-keys", "Escape"}, &ignored);
    host_destroy(host);
}

// Returns the console's screen as a pane shows it: each row's glyphs in
// UTF-8, trailing spaces removed, each followed by "\n".
std::string pane_text_of(const Console &con)
{
    std::string text;
    for (int row = 0; row < CONSOLE_ROWS; row++) {
        std::string line;
        for (int col = 0; col < CONSOLE_COLS; col++)
            line += cp437_utf8(con.cells[static_cast<size_t>(row)][static_cast<size_t>(col)].ch);
        size_t end = line.find_last_not_of(' ');
        text += (end == std::string::npos ? "" : line.substr(0, end + 1)) + "\n";
    }
    return text;
}

// Returns the pane of rows lines with lines (centred text) from row top.
std::string pane_with(int rows, int top, const std::vector<std::string> &lines)
{
    std::string text;
    for (int row = 0; row < rows; row++) {
        if (row >= top && row - top < static_cast<int>(lines.size()))
            text += lines[static_cast<size_t>(row - top)];
        text += "\n";
    }
    return text;
}

// The administration utility at 80 by 24, the default of most terminals:
// the notice of the size needed, also after a resize to 60 by 20 (nothing
// of the console wraps); then, resized to 80 by 25, the whole console as
// ruvaadm draws it on its own console.
TEST_F(At386termTmux, SizeNoticeUntilThePaneFitsThenTheWholeConsole)
{
    E2eHost host{};
    ASSERT_TRUE(host_create(host, true)) << host.log;
    Session direct{};
    std::string error;
    ASSERT_TRUE(session_start(direct, &host, ruvaadm_options(), &error)) << error;
    ASSERT_TRUE(wait_screen_text(direct, "MAIN MENU"));
    ASSERT_TRUE(wait_quiet(direct));
    std::string whole = pane_text_of(direct.console);
    type_key(direct, keys::esc);
    EXPECT_TRUE(wait_exit(direct));
    session_stop(direct);
    ASSERT_NE(whole.find("RUVA Velmora Family Administration Utility"), std::string::npos) << whole;

    std::string out;
    std::string command = "env RUVA_ROOT=" + host.root + " " + at386term_path() + " -- " + ruvaadm_path();
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "24", command}, &out), 0) << out;
    struct Step {
        int rows, cols;
        std::string pane;
    };
    const Step steps[] = {
        {24, 80, pane_with(24, 10, notice_at_80x24())},
        {20, 60,
         pane_with(20, 8,
                   {"at386term needs a terminal of 80 x 25; this one is 60 x 20.", "",
                    "Make it larger to go on, or press q or Ctrl-C to quit; other",
                    "                     keys are ignored."})},
        {25, 80, whole},
    };
    for (const Step &step : steps) {
        std::string ignored;
        ASSERT_EQ(tmux({"resize-window", "-x", std::to_string(step.cols), "-y", std::to_string(step.rows)}, &ignored),
                  0)
            << ignored;
        std::string pane;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pane.clear();
            tmux({"capture-pane", "-p"}, &pane);
            if (pane == step.pane)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(pane, step.pane) << step.cols << " x " << step.rows;
    }
    std::string ignored;
    tmux({"send-keys", "Escape"}, &ignored);
    host_destroy(host);
}

}  // namespace
