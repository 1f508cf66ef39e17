// End-to-end tests of the administration utility's start-up and orderly exit:
// the missing-package refusal, the start-up box, the title bar over the
// shaded background, the terminal-type warning, a standard input that is no
// terminal, and a hang-up.  Screen rows 0-24, columns 0-79.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

namespace {

// The key that leaves the program in an orderly way from its first screen.
constexpr std::string_view EXIT_KEY = keys::esc;

const std::string TITLE = "RUVA Velmora Family Administration Utility (Ver. " RUVA_VERSION ")";
// The title is centred in the bar's inner window (columns 1-78).
const int TITLE_COL = 1 + (78 - static_cast<int>(TITLE.size())) / 2;

// The cells a centred main menu covers (columns 26-53, rows 9-18).
constexpr int MENU_LEFT = 26, MENU_TOP = 9, MENU_RIGHT = 53, MENU_BOTTOM = 18;

// Bytes of the single frame and the light shade.
constexpr uint8_t TL = 0xDA, HL = 0xC4, TR = 0xBF, VL = 0xB3, BL = 0xC0, BR = 0xD9, SHADE = 176;

// Returns true when the title bar stands on row 1.
bool title_shown(const Console &c)
{
    return console_text(c, 1, TITLE_COL, static_cast<int>(TITLE.size())) == TITLE;
}

// Returns a console fed with the output up to and including the first
// occurrence of text (the whole output when it does not occur).
Console replay_until(const std::string &output, std::string_view text)
{
    Console c;
    console_reset(c);
    size_t at = output.find(text);
    console_feed(c, at == std::string::npos ? output : output.substr(0, at + text.size()));
    return c;
}

// Writes a small file at a path of the host.
void put_file(const E2eHost &host, const char *path)
{
    std::ofstream(host_file(host, path)) << "left over\n";
}

// Returns true when every cell of the screen holds a space.
bool screen_blank(const Console &c)
{
    for (const auto &row : c.cells)
        for (const ConsoleCell &cell : row)
            if (cell.ch != ' ')
                return false;
    return true;
}

using Startup = E2eTest;

TEST_F(Startup, MissingDriverPackageIsRefusedWithoutTouchingTheTerminal)
{
    ASSERT_TRUE(start_host(false));
    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 1);

    int found = console_find(app.console, "The RUVA Velmora Family device driver cannot be found !");
    int reinstall = console_find(app.console, "Please reinstall RUVA Velmora Family device driver.");
    int banner = console_find(app.console, "2004");
    EXPECT_GE(found, 0);
    EXPECT_GT(reinstall, found);
    EXPECT_GE(banner, 0);
    EXPECT_LT(banner, found) << "the maker's banner comes first";
    EXPECT_EQ(app.output.find("System checking and initializing"), std::string::npos);

    struct termios after;
    ASSERT_TRUE(session_modes(app, &after));
    std::string diff;
    EXPECT_TRUE(modes_equal(app.modes_before, after, &diff)) << diff;
}

TEST_F(Startup, StartupBoxShowsWhileLoading)
{
    ASSERT_TRUE(start_host(true));
    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_for(app, title_shown));
    // The box flashes by before the screen library clears the screen: look
    // at the screen as it stood when "Please wait" had been written.
    ASSERT_NE(app.output.find("Please wait"), std::string::npos);
    Console box = replay_until(app.output, "Please wait");
    EXPECT_EQ(console_text(box, 10, 24, 32), "System checking and initializing");
    EXPECT_EQ(console_text(box, 11, 35, 11), "Please wait");
    EXPECT_TRUE(box.cells[11][35].blink);
    EXPECT_FALSE(box.cells[10][24].blink);
    const std::string top = std::string(1, char(TL)) + std::string(32, char(HL)) + std::string(1, char(TR));
    const std::string bottom = std::string(1, char(BL)) + std::string(32, char(HL)) + std::string(1, char(BR));
    EXPECT_EQ(console_text(box, 9, 23, 34), top);
    EXPECT_EQ(console_text(box, 12, 23, 34), bottom);
    EXPECT_EQ(box.cells[10][23].ch, VL);
    EXPECT_EQ(box.cells[11][56].ch, VL);
}

TEST_F(Startup, TitleBarOverShadeAndOrderlyExit)
{
    ASSERT_TRUE(start_host(true));
    put_file(host, "/tmp/err");
    put_file(host, "/tmp/er1");
    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_for(app, title_shown));
    ASSERT_TRUE(wait_quiet(app));  // the rest of the first screen
    const Console &c = app.console;

    // Rows 0-2: the framed bar in white on blue, the title centred on row 1.
    std::string top(80, char(HL)), bottom(80, char(HL)), middle(80, ' ');
    top.front() = char(TL), top.back() = char(TR);
    bottom.front() = char(BL), bottom.back() = char(BR);
    middle.front() = char(VL), middle.back() = char(VL);
    middle.replace(TITLE_COL, TITLE.size(), TITLE);
    EXPECT_EQ(row_text(app, 0), top);
    EXPECT_EQ(row_text(app, 1), middle);
    EXPECT_EQ(row_text(app, 2), bottom);
    for (int row = 0; row <= 2; ++row)
        for (int col = 0; col < 80; ++col) {
            const ConsoleCell &cell = c.cells[row][col];
            EXPECT_TRUE(cell.fg == 37 && cell.bg == 44) << "title bar colour at column " << col << " row " << row;
        }

    // Rows 3-23: the light shade in 37 on 44, except where a menu may stand.
    for (int row = 3; row <= 23; ++row)
        for (int col = 0; col < 80; ++col) {
            bool menu = col >= MENU_LEFT && col <= MENU_RIGHT && row >= MENU_TOP && row <= MENU_BOTTOM;
            const ConsoleCell &cell = c.cells[row][col];
            if (!menu) {
                ASSERT_TRUE(cell.ch == SHADE && cell.fg == 37 && cell.bg == 44)
                    << "background at column " << col << " row " << row;
            }
        }
    // Row 24 stays free for notices.
    EXPECT_EQ(console_row_trimmed(c, 24), "");

    type_key(app, EXIT_KEY);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
    struct termios after;
    ASSERT_TRUE(session_modes(app, &after));
    std::string diff;
    EXPECT_TRUE(modes_equal(app.modes_before, after, &diff)) << diff;
    EXPECT_TRUE(screen_blank(app.console)) << "the screen is cleared at exit";
    EXPECT_FALSE(host_exists(host, "/tmp/err"));
    EXPECT_FALSE(host_exists(host, "/tmp/er1"));
}

struct TermCase {
    const char *term;  // nullptr: TERM not set
    bool warned;
};

TEST_F(Startup, TerminalTypeIsCheckedOnlyForAWarning)
{
    const TermCase cases[] = {
        {"xterm", true},
        {nullptr, true},
        {"AT386-M", false},
        {"vt100", false},
    };
    ASSERT_TRUE(start_host(true));
    for (const TermCase &tc : cases) {
        SCOPED_TRACE(tc.term ? tc.term : "TERM unset");
        SessionOptions o = ruvaadm_options();
        if (tc.term)
            o.term = tc.term;
        else
            o.term_unset = true;
        ASSERT_TRUE(start_program(o));
        if (tc.warned) {
            ASSERT_TRUE(wait_screen_text(app, "Support terminal types: ansi, vt100 and AT386"));
            ASSERT_TRUE(wait_screen_text(app, "Press ENTER to continue anyway or DEL to exit..."));
            EXPECT_FALSE(wait_for(app, title_shown, 0.5)) << "the warning waits for Enter";
            type_key(app, keys::enter);
        }
        ASSERT_TRUE(wait_for(app, title_shown));
        if (!tc.warned) {
            EXPECT_EQ(app.output.find("Support terminal types"), std::string::npos);
        }
        type_key(app, EXIT_KEY);
        ASSERT_TRUE(wait_exit(app));
        EXPECT_EQ(app.exit_status, 0);
        session_stop(app);
    }
}

TEST_F(Startup, StandardInputThatIsNoTerminalIsAnError)
{
    ASSERT_TRUE(start_host(true));
    for (StdinKind kind : {StdinKind::null_device, StdinKind::pipe}) {
        SessionOptions o = ruvaadm_options();
        o.stdin_kind = kind;
        ASSERT_TRUE(start_program(o));
        ASSERT_TRUE(wait_exit(app));
        EXPECT_EQ(app.exit_status, 255);
        EXPECT_GE(console_find(app.console, "ERROR open tty error: "), 0);
        EXPECT_FALSE(title_shown(app.console));
        session_stop(app);
    }
}

TEST_F(Startup, HangUpWhileWaitingForAKeyEndsTheProgram)
{
    ASSERT_TRUE(start_host(true));
    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_for(app, title_shown));
    hang_up(app);
    EXPECT_TRUE(wait_exit(app, 3)) << "the program must end on hang-up, not wait or spin";
}

}  // namespace
