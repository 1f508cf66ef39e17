// The main menu of the administration utility and the interrupt handling:
// the real program on a fresh installed host.
#include <fstream>
#include <unistd.h>

#include "tests/e2e/harness.h"

namespace {

// Rows of the main menu's items: the window is rows 9 to 18, the title on
// row 10 above a separator, the six items on rows 12 to 17.
constexpr int FIRST_ITEM_ROW = 12;
// Column of the highlight bar (the window's left edge is column 26).
constexpr int BAR_COL = 27;

// Every test here begins with the menu drawn and the bar on item 0, since SetUp waits for both.
// Tests then send one key and wait for the highlight to land before sending the next, so a key is
// not typed at a screen still changing.
class MainMenu : public E2eTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_host(true));
        // Both files are planted so that expect_orderly_exit can tell that the program removed
        // them; without them its access checks would pass with nothing done.
        std::ofstream(host_file(host, "/tmp/err")) << "idinstall said\n";
        std::ofstream(host_file(host, "/tmp/er1")) << "idinstall said\n";
        ASSERT_TRUE(start_program(ruvaadm_options()));
        ASSERT_TRUE(wait_text(app, FIRST_ITEM_ROW, BAR_COL + 1, " Basic configuration    "));
        // The item's text alone does not show that the bar is drawn, so this is waited for as
        // well.
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return highlighted(c) == 0; }));
    }

    // Index of the highlighted item, -1 when none or more than one is.
    static int highlighted(const Console &c)
    {
        int found = -1;
        for (int i = 0; i < 6; i++) {
            // One cell stands for the whole row: column 28, where the item's text begins.
            if (c.cells[FIRST_ITEM_ROW + i][BAR_COL + 1].reverse) {
                // While the bar moves, the old and the new row may both be reversed for a moment.
                // That gives -1, which matches no item, so wait_highlight keeps waiting.
                if (found >= 0)
                    return -1;
                found = i;
            }
        }
        return found;
    }

    bool wait_highlight(int item)
    {
        return wait_for(app, [item](const Console &c) { return highlighted(c) == item; });
    }

    // The program ended through the orderly exit.
    void expect_orderly_exit()
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the tests call
        // it as their last step.
        ASSERT_TRUE(wait_exit(app));
        EXPECT_FALSE(app.signalled);
        EXPECT_EQ(app.exit_status, 0);
        // Every row must be blank, so a leftover piece of the menu or of a notice fails the test.
        for (int row = 0; row < CONSOLE_ROWS; row++)
            EXPECT_EQ(console_row_trimmed(app.console, row), "") << "row " << row;
        EXPECT_NE(access(host_file(host, "/tmp/err").c_str(), F_OK), 0);
        EXPECT_NE(access(host_file(host, "/tmp/er1").c_str(), F_OK), 0);
        struct termios now;
        // The terminal must be back in the modes recorded in modes_before; diff names what
        // differs.
        ASSERT_TRUE(session_modes(app, &now));
        std::string diff;
        EXPECT_TRUE(modes_equal(app.modes_before, now, &diff)) << diff;
    }
};

TEST_F(MainMenu, OpensCentredOnTheFirstItem)
{
    // The frame is 28 columns wide, 26 to 53: a corner, 26 double-line characters and a corner.
    EXPECT_EQ(console_text(app.console, 9, 26, 28), "\xC9" + std::string(26, '\xCD') + "\xBB");
    EXPECT_EQ(console_text(app.console, 10, 26, 28), "\xBA        MAIN MENU         \xBA");
    EXPECT_EQ(console_text(app.console, 11, 26, 28), "\xCC" + std::string(26, '\xCD') + "\xB9");
    EXPECT_EQ(console_text(app.console, 18, 26, 28), "\xC8" + std::string(26, '\xCD') + "\xBC");
    const char *items[] = {" Basic configuration    ", " Advanced configuration ", " Port monitoring        ",
                           " Terminal emulation     ", " Driver removal         ", " Exit                   "};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(console_text(app.console, FIRST_ITEM_ROW + i, 28, 24), items[i]) << i;
}

TEST_F(MainMenu, LowerCaseHotkeyMovesTheHighlightOnly)
{
    type_key(app, keys::down);
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(2));
    // Going from item 2 straight to item 0 shows that the letter jumps to its item rather than
    // stepping.
    type_key(app, "b");
    ASSERT_TRUE(wait_highlight(0));
    type_key(app, "e");
    ASSERT_TRUE(wait_highlight(5));
    // Gives the program 300 ms to end, in case the hotkey had also chosen Exit; checked at once,
    // the next line could pass too early.
    session_pump(app, 300);
    EXPECT_FALSE(session_exited(app));
    type_key(app, keys::enter);
    expect_orderly_exit();
}

TEST_F(MainMenu, UpFromTheFirstItemWrapsToExit)
{
    type_key(app, keys::up);
    ASSERT_TRUE(wait_highlight(5));
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(0));
}

TEST_F(MainMenu, EscEndsTheProgramLikeExit)
{
    // The bar is still on the first item, so the exit comes from Esc and not from a highlighted
    // Exit.
    type_key(app, keys::esc);
    expect_orderly_exit();
}

TEST_F(MainMenu, InterruptShowsTheNoticeAndAKeyResumes)
{
    // Leaving item 0 first makes the later wait for item 1 meaningful: a menu that started afresh
    // would show item 0.
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(1));
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program."));
    // console_find gives a negative row when the text is absent, so this fails then too.
    EXPECT_GE(console_find(app.console, "SIGNAL: any key"), 20) << "the notice stands at the bottom of the screen";
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "SIGNAL") < 0; }));
    ASSERT_TRUE(wait_highlight(1));
    // Keys typed within 0.2 s of the one that ended the notice are swallowed
    // with it; after that the menu answers keys again.
    session_pump(app, 400);
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(2));
    EXPECT_FALSE(session_exited(app));
}

TEST_F(MainMenu, SecondInterruptEndsTheProgramWithStatusZero)
{
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program."));
    type_key(app, keys::del);
    expect_orderly_exit();
}

TEST_F(MainMenu, BasicConfigurationWithoutTheDriverPackageShowsTheDriverBox)
{
    // The menu is already running, so the program has to find the file missing when the item is
    // chosen. The assertion also proves that the file was there before.
    ASSERT_EQ(unlink(host_file(host, "/etc/conf/pack.d/q7a8/Driver.o").c_str()), 0);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "RUVA Velmora Family device driver is not installed !"));
    int row = console_find(app.console, "RUVA Velmora Family device driver is not installed !");
    EXPECT_NE(console_text(app.console, row + 1).find("For this function to be executable it is required that "),
              std::string::npos);
    EXPECT_NE(console_text(app.console, row + 2).find("RUVA Velmora Family driver is installed first."),
              std::string::npos);
    EXPECT_NE(console_text(app.console, row + 3).find("Press any key to continue..."), std::string::npos);
    // A negative row means that the configuration screen did not open behind the box.
    EXPECT_LT(console_find(app.console, "Velmora Family Basic Configuration"), 0);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "is not installed") < 0; }));
    ASSERT_TRUE(wait_highlight(0));
    type_key(app, keys::esc);
    expect_orderly_exit();
}

TEST_F(MainMenu, HangUpEndsTheProgram)
{
    hang_up(app);
    ASSERT_TRUE(wait_exit(app, 5));
    EXPECT_NE(access(host_file(host, "/tmp/err").c_str(), F_OK), 0);
}

}  // namespace

namespace {

// The user the refusal is shown to.
constexpr int NOBODY = 65534;

using MainMenuAsUser = E2eTest;

// Uses the plain fixture because MainMenu's SetUp would already have started the program without
// the other uid.
TEST_F(MainMenuAsUser, DriverRemovalIsRefusedToOtherUsers)
{
    SKIP_UNLESS_ROOT("running the utility as another user");
    ASSERT_TRUE(start_host(true));
    SessionOptions opts = ruvaadm_options();
    opts.uid = NOBODY;
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    // The hotkey only moves the bar to the removal item; Enter chooses it.
    type_key(app, "D");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Only root can remove the Ruva Velmora Family Boards"));
    int row = console_find(app.console, " Only root can remove");
    EXPECT_NE(console_text(app.console, row - 1).find(std::string(51, '*')), std::string::npos);
    EXPECT_NE(console_text(app.console, row + 1).find(std::string(51, '*')), std::string::npos);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Only root") < 0; }));
    EXPECT_EQ(access(host_file(host, "/etc/conf/pack.d/q7a8/Driver.o").c_str(), F_OK), 0);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
    // Checked again after the exit, so that a removal put off until the program ends would be
    // caught as well.
    EXPECT_EQ(access(host_file(host, "/etc/conf/pack.d/q7a8/Driver.o").c_str(), F_OK), 0);
}

}  // namespace
