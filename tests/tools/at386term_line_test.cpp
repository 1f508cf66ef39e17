// The console adapter under what a line can carry: a program writing the
// bytes that once crashed it, a far end writing them into ruvaadm's dumb
// terminal, output that floods while the terminal is resized every 10 ms,
// and output far faster than the user's terminal takes it.  Each time
// at386term draws, survives and ends as the command does.
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/e2e/live_host.h"
#include "tests/tools/line_inputs.h"
#include "tests/tools/outer_screen.h"

namespace {

// Options that run at386term in the C.UTF-8 locale with args after "--".
SessionOptions adapter_running(const std::vector<std::string> &args)
{
    SessionOptions o;
    o.program = "/usr/bin/env";
    o.args = {"-u", "LANG", "-u", "LC_CTYPE", "LC_ALL=C.UTF-8", AT386TERM_PATH, "--"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.term = "xterm-256color";
    return o;
}

// Returns the hex text of bytes, as the probe's mode "out" takes them.
std::string hex(std::string_view bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", b);
        out += h;
    }
    return out;
}

// Returns what the user's terminal (80 by 25) shows now.
OuterScreen shown(const Session &s)
{
    return outer_screen_of(s.output, CONSOLE_ROWS, CONSOLE_COLS);
}

// Waits until the user's terminal shows text anywhere.
bool wait_shown(Session &s, const std::string &text, double seconds = WAIT_SECONDS)
{
    return wait_for(
        s, [&](const Console &) { return outer_text(shown(s)).find(text) != std::string::npos; }, seconds);
}

// Gives the session's terminal a new size (the adapter is told by SIGWINCH).
void resize(Session &s, int rows, int cols)
{
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(s.master, TIOCSWINSZ, &ws);
}

// What a program ends its output with after the bytes of a line: every
// sequence cut off, the normal font and modes, and a line at the bottom.
std::string after(const std::string &name)
{
    return "\x18\x1b[0m\x1b[10m\x1b[4l\x1b[25;1Hafter " + name;
}

class At386termLine : public SessionTest {};

// The six bytes that crashed at386term: insert mode on, C2 94, then h.
TEST_F(At386termLine, InsertModeAndAC1CharacterAreDrawn)
{
    ASSERT_TRUE(start(adapter_running({"/bin/sh", "-c", "printf '\\033[4h\\302\\224h'"})));
    ASSERT_TRUE(wait_exit(s));
    EXPECT_FALSE(s.signalled);
    EXPECT_EQ(s.exit_status, 0);
    EXPECT_EQ(outer_row(shown(s), 0), "h");
}

// Every input the fuzz targets found, from the start of the screen and in
// insert mode at a row's end.
TEST_F(At386termLine, InputsTheFuzzTargetsFoundAreDrawnAndTheAdapterEndsNormally)
{
    for (const LineInput &input : LINE_INPUTS) {
        for (std::string before : {"", "\x1b[4h\x1b[1;80H"}) {
            std::string bytes = before + std::string(input.bytes) + after(input.name);
            ASSERT_TRUE(start(adapter_running({PROBE_PATH, "out", hex(bytes)})));
            ASSERT_TRUE(wait_exit(s)) << input.name;
            EXPECT_FALSE(s.signalled) << input.name;
            EXPECT_EQ(s.exit_status, 0) << input.name;
            EXPECT_EQ(outer_row(shown(s), 24), "after " + std::string(input.name)) << outer_text(shown(s));
            session_stop(s);
        }
    }
}

// The terminal is resized every 10 ms while the command floods it with
// what a line may carry; at the end the console stands whole.
TEST_F(At386termLine, ResizeStormWhileOutputFloods)
{
    ASSERT_TRUE(start(adapter_running({PROBE_PATH, "flood", "2000"})));
    const int sizes[][2] = {{25, 80}, {20, 60}, {30, 100}, {24, 80}, {10, 40}, {25, 79}};
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    for (size_t i = 0; std::chrono::steady_clock::now() < until; i++) {
        resize(s, sizes[i % 6][0], sizes[i % 6][1]);
        session_pump(s, 10);
    }
    resize(s, 25, 80);
    ASSERT_TRUE(wait_exit(s, 30));
    EXPECT_FALSE(s.signalled);
    EXPECT_EQ(s.exit_status, 0);
    EXPECT_EQ(outer_row(shown(s), 0), "flood done");
}

// While the user's terminal takes nothing, the command writes thousands of
// screens to the end; once the terminal reads, it gets the last screen,
// not every one before it.
TEST_F(At386termLine, SlowTerminalMissesScreensNotTime)
{
    std::string file = std::filesystem::temp_directory_path().string() + "/at386-screens-" + std::to_string(getpid());
    std::filesystem::remove(file);
    const int screens = 2000;
    ASSERT_TRUE(start(adapter_running({PROBE_PATH, "screens", std::to_string(screens), file})));
    bool finished = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!finished && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(file);
        std::string word;
        finished = (in >> word) && word == "finished";
    }
    std::filesystem::remove(file);
    EXPECT_TRUE(finished) << "the command's writes were held back by the user's terminal";
    EXPECT_TRUE(wait_for(s, [&](const Console &) {
        return outer_text(shown(s)) == "last screen\n" + std::string(24, '\n');
    })) << outer_text(shown(s));
    EXPECT_LT(s.output.size(), static_cast<size_t>(screens) * 25 * 80 / 4) << "most screens were drawn";
    type_key(s, "q\r");  // a line: the console's terminal is in line mode
    ASSERT_TRUE(wait_exit(s));
    EXPECT_EQ(s.exit_status, 0);
}

// ruvaadm inside at386term, its dumb terminal connected to port 2 of board
// 1, whose far end writes the inputs: each is shown as the console shows
// it, and the session goes on.
class At386termDumbTerminal : public E2eTest {
protected:
    FarEnd far;

    void TearDown() override
    {
        far_end_stop(far);
        E2eTest::TearDown();
    }

    // Waits until the user's terminal shows text anywhere.
    bool wait_app(const std::string &text) { return wait_shown(app, text); }
};

TEST_F(At386termDumbTerminal, BytesFromTheFarEndAreShownAndTheSessionGoesOn)
{
    ASSERT_TRUE(start_host(true));
    std::string why;
    ASSERT_TRUE(configure_boards(host, &why)) << why;
    ASSERT_TRUE(host_boot(host)) << host.log;
    ASSERT_TRUE(far_end_start(far, host, "/dev/remote/b1p2", &why)) << why;
    ASSERT_TRUE(start_program(adapter_running({ruvaadm_path()})));
    ASSERT_TRUE(wait_app(" Terminal emulation "));
    ASSERT_TRUE(wait_quiet(app));
    type_keys(app, {keys::down, keys::down, keys::down, keys::enter});
    ASSERT_TRUE(wait_app("Dumb Terminal Emulation Menu"));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_app("Port Setup"));
    ASSERT_TRUE(wait_quiet(app));
    type_text(app, "/dev/ttye12    ");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_app("/dev/ttye12"));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [&](const Console &) {
        std::string text = outer_text(shown(app));
        return text.find("Port Setup") == std::string::npos &&
               text.find("Dumb Terminal Emulation Menu") != std::string::npos;
    }));
    type_keys(app, {keys::down, keys::enter});
    ASSERT_TRUE(wait_for(app, [&](const Console &) {
        std::string text = outer_text(shown(app));
        return text.find("Ctrl-N: menu") != std::string::npos &&
               text.find("Dumb Terminal Emulation Menu") == std::string::npos;
    }));
    for (const LineInput &input : LINE_INPUTS) {
        ASSERT_TRUE(far_end_send(far, std::string(input.bytes) + after(input.name)));
        EXPECT_TRUE(wait_app("after " + std::string(input.name))) << input.name << "\n" << outer_text(shown(app));
        ASSERT_FALSE(session_exited(app)) << input.name << " ended the session";
    }
    type_key(app, "\x0e");  // Ctrl-N: back to the menu
    EXPECT_TRUE(wait_app("Dumb Terminal Emulation Menu"));
}

}  // namespace
