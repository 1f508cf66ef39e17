// The basic configuration screen of the administration utility: the board
// grid, its validation, the save question and what a kept change does at the
// end of the run, the PCI board selection with the driver stand-in loaded,
// and the screen while the driver is not loaded.
#include <unistd.h>

#include <array>
#include <cstring>

#include "tests/e2e/basic_grid.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

namespace {

// Drives the administration utility through a terminal session and compares the basic
// configuration grid, and the host files it leaves behind, with expected text. A test first makes
// a host, changes its files where the case needs other boards, boots it if the driver is to be
// loaded, and then opens the screen. Keys go to the shared session "app", and helpers wait for the
// redraw before the next step relies on it. The helpers also pass the cursor position on to each
// other, so their order matters. Kept changes are checked in the host files after the program has
// ended, because they are written there at exit.
const char TITLE[] = "Velmora Family Basic Configuration";
const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
// Shown each time the screen is entered while the driver is not loaded, so it also tells the tests
// which of the two ways in was taken.
const char OPEN_FAILURE[] = "Open /dev/q7a8 failure!";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char PCI_TITLE[] = "PCI Boards Selecting";

// The user a refused save is shown to.
constexpr int NOBODY = 65534;

// Helpers that use ASSERT return void, as the macro requires, and a failed one leaves only that
// helper. The waiting helper that returns bool is therefore wrapped in an ASSERT by its caller.
// Boards are counted from 1 here, as on the screen.
class BasicConfig : public HostFileTest {
protected:
    // Starts the utility (as user uid, -1 for the harness's own) and opens
    // the screen; with the driver not loaded the open failure box is
    // passed with a key.
    void open_screen(bool driver_loaded, int uid = -1)
    {
        SessionOptions opts = ruvaadm_options();
        opts.uid = uid;
        ASSERT_TRUE(start_program(opts));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        // No movement is needed before Enter: the main menu starts on the entry of this screen.
        type_key(app, keys::enter);
        // The box stands between the menu and the grid and takes one key. Passing the wrong
        // driver_loaded makes the wait for the box fail, or leaves the box unanswered so that the
        // grid does not come up.
        if (!driver_loaded) {
            ASSERT_TRUE(wait_screen_text(app, OPEN_FAILURE));
            ASSERT_TRUE(wait_screen_text(app, "Press any key to continue."));
            type_key(app, "x");
        }
        // The title is centred in the frame of columns 5 to 74: 70 columns less 34 characters
        // leaves 18 on each side, and 5 + 18 gives column 23.
        ASSERT_TRUE(wait_text(app, 5, 23, TITLE));
        // Seeing the number of board 4 shows that drawing has reached the last row; the quiet wait
        // after it lets the remaining cells and the cursor settle before keys are sent.
        ASSERT_TRUE(wait_text(app, BOARD_ROW[3], NUMBER_COL, "     4    "));
        ASSERT_TRUE(wait_quiet(app));
    }

    // The text of a board's cell.
    std::string cell(int board, int col, int width)
    {
        // BOARD_ROW is indexed from 0, so board 3 is read from BOARD_ROW[2]. Blanks count: the
        // cell is compared padded to its full width.
        return console_text(app.console, BOARD_ROW[board - 1], col, width);
    }

    // Waits until a board's cell shows text.
    bool cell_shows(int board, int col, const std::string &text)
    {
        // Unlike cell(), which reads the console as it stands, this allows for a redraw still
        // under way. Use it for the first check after a key and cell() for the neighbours drawn
        // with it.
        return wait_text(app, BOARD_ROW[board - 1], col, text, 5);
    }

    // Steps the current type cell forward n models with Space.
    void step_model(int n)
    {
        // Each Space is left to finish its redraw before the next is sent. From an empty slot one
        // step gives " Q7A8 ISA Series ", which is what the callers rely on.
        for (int i = 0; i < n; i++) {
            type_key(app, keys::space);
            ASSERT_TRUE(wait_quiet(app));
        }
    }

    // Makes board (1 to 4) an ISA Q7A8 with address text and the interrupt
    // item irq_downs below "2"; the cursor starts and ends on board 1's type
    // cell.
    void isa_board(int board, const std::string &address, int irq_downs)
    {
        // Board 1 needs no step and board 4 needs three; the loop at the end takes the same number
        // back up.
        for (int i = 1; i < board; i++)
            type_key(app, keys::down);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, " Q7A8 ISA Series "));
        // The key "2" moves to the Q7A8 ISA entry of the model menu and Enter takes it.
        type_keys(app, {"2", keys::enter});
        ASSERT_TRUE(cell_shows(board, TYPE_COL, " Q7A8 ISA Series "));
        // A newly chosen ISA board starts on interrupt 2, which is why the interrupt is given as a
        // number of steps below "2".
        ASSERT_TRUE(cell_shows(board, IRQ_COL, "      2    "));
        // Tab goes from the type cell to the address cell. An empty address types nothing, so
        // Enter leaves the cell blank; the case of a missing address is built this way.
        type_key(app, keys::tab);
        type_text(app, address);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_quiet(app));
        // With 0 the interrupt stays at 2 and its cell is not visited. Three steps down give 5, as
        // the tests that read the cell afterwards show.
        if (irq_downs > 0) {
            type_key(app, keys::tab);
            type_key(app, keys::enter);
            // 15 is an entry of the interrupt menu, so its appearance shows that the menu is open
            // and ready for the Down keys.
            ASSERT_TRUE(wait_screen_text(app, "     15    "));
            for (int i = 0; i < irq_downs; i++)
                type_key(app, keys::down);
            type_key(app, keys::enter);
            ASSERT_TRUE(wait_quiet(app));
            // Goes back from the interrupt cell to the address cell, so that both branches meet in
            // the same column.
            type_key(app, keys::left);
        }
        // From the address cell to the type cell. Without this step the next call would press
        // Enter on the address instead of opening the model menu.
        type_key(app, keys::left);
        for (int i = 1; i < board; i++)
            type_key(app, keys::up);
        ASSERT_TRUE(wait_quiet(app));
    }

    // Presses Esc and waits for the notice text.
    void esc_expect(const std::string &text)
    {
        // The notice is left standing. A caller that goes on must dismiss it with a key, as the
        // grid takes no keys until then.
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, text, 5));
        // console_find gives the row of the text, or -1 when it is not on the screen; notices
        // belong on row 22, below the frame that ends on row 19.
        EXPECT_EQ(console_find(app.console, text), 22);
    }

    // Answers the save question and waits for the main menu.
    void answer_save(const char *answer)
    {
        ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
        type_key(app, answer);
        // The grid's title has to be gone before the menu is looked for, so that the next key
        // reaches the menu and not the grid.
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, TITLE) < 0; }));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    }

    // Leaves the screen with Esc when nothing changed: no question.
    void leave_unchanged()
    {
        // Remembers how much output there is already, so that a question asked earlier in the same
        // run, as in the test that answers N, is not counted against this exit.
        size_t from = app.output.size();
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, TITLE) < 0; }));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        // Searching the raw output instead of the screen also catches a question that was drawn
        // and wiped again before the menu came back.
        EXPECT_EQ(app.output.find(SAVE_QUESTION, from), std::string::npos);
    }

    // Leaves the main menu, declines the rebuild when it is offered and
    // waits for the end.
    void exit_program(bool rebuild_expected)
    {
        type_key(app, keys::esc);
        if (rebuild_expected) {
            // The blank before the exclamation mark tells this pause after the registration from
            // the one in the open failure box, which ends in a full stop.
            ASSERT_TRUE(wait_screen_text(app, "Press any key to continue !", 20));
            type_key(app, "x");
            ASSERT_TRUE(wait_screen_text(app, REBUILD_QUESTION, 20));
            // Declining leaves the rebuild for the next system reboot; one more key then ends the
            // closing message.
            type_key(app, "n");
            ASSERT_TRUE(wait_quiet(app, 300));
            type_key(app, "x");
        }
        ASSERT_TRUE(wait_exit(app, 20));
        EXPECT_EQ(app.exit_status, 0);
        // The whole run is searched, so this holds for any earlier point of the session too, not
        // just for the end.
        if (!rebuild_expected) {
            EXPECT_EQ(app.output.find("rebuild the system NOW"), std::string::npos);
        }
    }

    // Enters the screen again from the main menu with the driver not loaded.
    void reenter_without_driver()
    {
        // Expects the main menu with its cursor still on this screen's entry, which is how
        // answer_save() and a refused save leave it.
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, OPEN_FAILURE));
        type_key(app, "x");
        ASSERT_TRUE(wait_text(app, 5, 23, TITLE));
        ASSERT_TRUE(wait_quiet(app));
    }
};

TEST_F(BasicConfig, DefaultsShowFourEmptyBoardsWithTheCursorOnBoardOne)
{
    ASSERT_TRUE(start_host(true));
    // Booting the host is what loads the driver. Tests that leave it out must pass false to
    // open_screen().
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    EXPECT_EQ(console_find(app.console, OPEN_FAILURE), -1);
    // The frame spans columns 5 to 74 and rows 4 to 19.
    EXPECT_EQ(cell_at(app, 4, 5).ch, 0xC9);
    // The corners are double line box characters of the PC character set: 0xC9 and 0xBB at the
    // top, 0xC8 and 0xBC at the bottom.
    EXPECT_EQ(cell_at(app, 4, 74).ch, 0xBB);
    EXPECT_EQ(cell_at(app, 19, 5).ch, 0xC8);
    EXPECT_EQ(cell_at(app, 19, 74).ch, 0xBC);
    EXPECT_EQ(console_text(app.console, 7, NUMBER_COL, 10), " Board No.");
    EXPECT_EQ(console_text(app.console, 7, TYPE_COL, 17), "    Board Type   ");
    EXPECT_EQ(console_text(app.console, 7, ADDRESS_COL, 13), " I/O Address ");
    EXPECT_EQ(console_text(app.console, 7, IRQ_COL, 11), " Interrupt ");
    EXPECT_EQ(console_text(app.console, 7, BUS_COL, 13), " Bus/Dev No. ");
    EXPECT_NE(console_text(app.console, 17).find("PgDn :getty Setting          Esc:Exit       "), std::string::npos);
    EXPECT_NE(console_text(app.console, 18).find("Enter:Confirm Input Value    Tab:Change Item"), std::string::npos);
    for (int b = 1; b <= 4; b++) {
        SCOPED_TRACE(b);
        EXPECT_EQ(cell(b, NUMBER_COL, 10), "     " + std::to_string(b) + "    ");
        EXPECT_EQ(cell(b, TYPE_COL, 17), "     None        ");
        EXPECT_EQ(cell(b, ADDRESS_COL, 13), " ----------- ");
        EXPECT_EQ(cell(b, IRQ_COL, 11), " --------- ");
        EXPECT_EQ(cell(b, BUS_COL, 12), " ---------- ");
        // Five columns into the type cell is the N of "None", past the leading blanks. It must be
        // highlighted for board 1 and plain for the other three.
        EXPECT_EQ(cell_at(app, BOARD_ROW[b - 1], TYPE_COL + 5).reverse, b == 1);
    }
    // Leaving without a change asks nothing and registers nothing.
    leave_unchanged();
    // With nothing saved there is no registration and so no rebuild question; passing true here
    // would wait for a notice that does not come.
    exit_program(false);
}

TEST_F(BasicConfig, IsaBoardKeptByRootIsRegisteredAtExit)
{
    ASSERT_TRUE(start_host(true));
    // Kept to show below that editing the grid leaves the tunables file alone.
    std::string space_before = read("/etc/conf/pack.d/q7a8/space.c");
    open_screen(false);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 ISA Series "));
    type_keys(app, {"2", keys::enter});
    ASSERT_TRUE(cell_shows(1, TYPE_COL, " Q7A8 ISA Series "));
    ASSERT_TRUE(cell_shows(1, IRQ_COL, "      2    "));
    EXPECT_EQ(cell(1, ADDRESS_COL, 13), std::string(13, ' '));
    // Choosing the model sets an interrupt but no address, so Esc is held back with a notice
    // before any save question is asked.
    esc_expect("Board 1 I/O address is not set!");
    type_key(app, "x");
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_find(app.console, "is not set"), -1);

    type_key(app, keys::tab);
    type_text(app, "180");
    type_key(app, keys::enter);
    // An accepted address is shown right aligned: ten blanks and "180" fill the 13 columns.
    ASSERT_TRUE(cell_shows(1, ADDRESS_COL, "          180"));
    type_keys(app, {keys::tab, keys::enter});
    ASSERT_TRUE(wait_screen_text(app, "     15    "));
    // Three steps down from the preset 2 pass 3 and 4 and stop on 5, the value looked for in the
    // files below.
    type_keys(app, {keys::down, keys::down, keys::down, keys::enter});
    ASSERT_TRUE(cell_shows(1, IRQ_COL, "      5    "));
    // The address and interrupt are confirmed on the screen by now, yet the file must still be the
    // one from before the start.
    EXPECT_EQ(read("/etc/conf/pack.d/q7a8/space.c"), space_before);

    type_key(app, keys::esc);
    answer_save("y");
    // The files are read after this call because registration happens on leaving the main menu,
    // not when the save question is answered.
    exit_program(true);

    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    // The address is written in hexadecimal and the interrupt in decimal; type code 1 is the ISA
    // Q7A8. The three empty slots stay at zero.
    EXPECT_NE(space.find("q7a8_baseAddr[MaxCard] = {0x180, 0x0, 0x0, 0x0};"), std::string::npos) << space;
    EXPECT_NE(space.find("q7a8_irq[MaxCard] = {5, 0, 0, 0};"), std::string::npos) << space;
    EXPECT_NE(space.find("q7a8_boardType[MaxCard]={1,0,0,0};"), std::string::npos) << space;
    std::string node = read("/etc/conf/node.d/q7a8");
    // Board 1 has the letter e and eight ports, each with a lower case and an upper case node:
    // ttye11 and ttyE11 up to ttye18 and ttyE18.
    for (int p = 1; p <= 8; p++) {
        EXPECT_NE(node.find("ttye1" + std::to_string(p)), std::string::npos) << node;
        EXPECT_NE(node.find("ttyE1" + std::to_string(p)), std::string::npos) << node;
    }
    // There is no ninth port, and no name with the letter f, which belongs to board 2.
    EXPECT_EQ(node.find("ttye19"), std::string::npos);
    EXPECT_EQ(node.find("ttyf"), std::string::npos);
    // The tabs around the 5 make it match as a whole field and not as a digit of another number.
    EXPECT_NE(read("/etc/conf/sdevice.d/q7a8").find("\t5\t"), std::string::npos);
    std::string inittab = read("/etc/inittab");
    // The first and last port of both name forms stand for the whole range.
    for (const char *port : {"ttye11", "ttye18", "ttyE11", "ttyE18"})
        EXPECT_NE(inittab.find(port), std::string::npos) << port << "\n" << inittab;
}

TEST_F(BasicConfig, NoPutsTheEntryStateBack)
{
    ASSERT_TRUE(start_host(true));
    std::string space_before = read("/etc/conf/pack.d/q7a8/space.c");
    open_screen(false);
    isa_board(1, "180", 3);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    // Only y, Y, n or N answer the question.
    type_key(app, keys::enter);
    type_key(app, "q");
    ASSERT_TRUE(wait_quiet(app));
    // Enter and q were both sent, so a question that took either for an answer would be gone by
    // now.
    EXPECT_GE(console_find(app.console, SAVE_QUESTION), 0);
    answer_save("N");
    // Entering again shows the board as it was.
    reenter_without_driver();
    ASSERT_TRUE(cell_shows(1, TYPE_COL, "     None        "));
    EXPECT_EQ(cell(1, ADDRESS_COL, 13), " ----------- ");
    // Leaving without a question shows that the entry state was restored inside the program too,
    // and not just redrawn.
    leave_unchanged();
    exit_program(false);
    EXPECT_EQ(read("/etc/conf/pack.d/q7a8/space.c"), space_before);
}

TEST_F(BasicConfig, YesByAnotherUserIsRefusedAndUndone)
{
    // Starting the program under another user id needs root, so the test is skipped for anyone
    // else.
    SKIP_UNLESS_ROOT("running the utility as another user");
    ASSERT_TRUE(start_host(true));
    std::string space_before = read("/etc/conf/pack.d/q7a8/space.c");
    open_screen(false, NOBODY);
    isa_board(1, "2A0", 0);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, " execute ruvaadm. Changes maked here cannot be saved"));
    // The search finds the second line of the message; the first is expected one row above it and
    // the last two rows below.
    int row = console_find(app.console, " execute ruvaadm.");
    EXPECT_NE(console_text(app.console, row - 1).find(" It is recommanded/needed that log in as a root to  "),
              std::string::npos);
    EXPECT_NE(console_text(app.console, row + 2).find(" a root again to set Ruva Velmora Family Boards.    "),
              std::string::npos);
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    // The program keeps running after the refusal, so entering again reads the state it fell back
    // to: the slot must be empty once more.
    reenter_without_driver();
    ASSERT_TRUE(cell_shows(1, TYPE_COL, "     None        "));
    leave_unchanged();
    exit_program(false);
    EXPECT_EQ(read("/etc/conf/pack.d/q7a8/space.c"), space_before);
}

// A way to an invalid configuration and the notice it gives on Esc.
struct ValidationCase {
    const char *name;
    const char *address1;
    // Steps below 2 in the interrupt menu, as isa_board() takes them: 3 means interrupt 5.
    int irq_downs1;
    // When this is 0 the two fields for the second board are not used.
    int board2;  // 0: only board 1
    const char *address2;
    int irq_downs2;
    const char *message;  // null: valid, the save question follows
};

// Names the case in the test's output.
void PrintTo(const ValidationCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the screen helpers with the parameter, so each case runs as a test of its own on a fresh
// host.
class BasicConfigValidation : public BasicConfig, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(BasicConfigValidation, EscShowsTheFault)
{
    const ValidationCase &c = GetParam();
    ASSERT_TRUE(start_host(true));
    open_screen(false);
    // Board 1 is always filled first. isa_board() ends on board 1's type cell, which is where the
    // call for the second board has to start.
    isa_board(1, c.address1, c.irq_downs1);
    if (c.board2)
        isa_board(c.board2, c.address2, c.irq_downs2);
    // A valid pair leads to the save question on the same row 22, so one wait and one position
    // check serve both outcomes.
    const char *expected = c.message ? c.message : SAVE_QUESTION;
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, expected, 5));
    EXPECT_EQ(console_find(app.console, expected), 22);
    if (!c.message) {
        // Answering n keeps the valid case free of a registration, which is why the exit expects
        // no rebuild question.
        answer_save("n");
        exit_program(false);
        return;
    }
    // The screen stays after the notice.
    type_key(app, "x");
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_find(app.console, expected), -1);
    EXPECT_GE(console_find(app.console, TITLE), 0);
}

// The address cases close in on the limit from both sides: 1A0 and 1B0 are 0x20 and 0x30 above 180
// and are refused, while 1C0 is 0x40 above and passes. The interrupt cases give both boards 3
// steps, so both are on 5, with addresses far enough apart that the address notice cannot come
// first.
INSTANTIATE_TEST_SUITE_P(Faults, BasicConfigValidation,
                         ::testing::Values(ValidationCase{"AddressesTooClose", "180", 3, 2, "1A0", 4,
                                                          "The board #1 I/O address conflicts with the board #2 !"},
                                           ValidationCase{"AddressesFarEnough", "180", 3, 2, "1C0", 4, nullptr},
                                           ValidationCase{"SameInterrupt", "180", 3, 2, "1C0", 3,
                                                          "The board #1 IRQ must be not equal to the board #2 !"},
                                           ValidationCase{"BoardThreeAddressTooClose", "180", 3, 3, "1B0", 4,
                                                          "The board #1 I/O address conflicts with the board #3 !"},
                                           ValidationCase{"BoardFourSameInterrupt", "180", 3, 4, "300", 3,
                                                          "The board #1 IRQ must be not equal to the board #4 !"},
                                           ValidationCase{"SecondBoardWithoutAddress", "180", 3, 3, "", 4,
                                                          "Board 3 I/O address is not set!"}),
                         [](const ::testing::TestParamInfo<ValidationCase> &info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the suite and made of letters and digits.
                             return std::string(info.param.name);
                         });

// An address text that is no hexadecimal address up to FFFF.
struct AddressCase {
    const char *name;
    int board;
    // Also the text expected to remain in the cell after the refusal.
    const char *text;
};

// Names the case in the test's output.
void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class BasicConfigAddress : public BasicConfig, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(BasicConfigAddress, IsRefusedAndTheScreenStays)
{
    const AddressCase &c = GetParam();
    ASSERT_TRUE(start_host(true));
    open_screen(false);
    for (int i = 1; i < c.board; i++)
        type_key(app, keys::down);
    // One step from an empty slot makes an ISA board, whose address cell can be typed into.
    step_model(1);
    ASSERT_TRUE(cell_shows(c.board, TYPE_COL, " Q7A8 ISA Series "));
    type_key(app, keys::tab);
    type_text(app, c.text);
    type_key(app, keys::enter);
    std::string message = "The board number " + std::to_string(c.board) + " I/O address is error !";
    ASSERT_TRUE(wait_screen_text(app, message, 5));
    type_key(app, "x");
    ASSERT_TRUE(wait_quiet(app));
    // A refused text stays as typed, from the left edge of the cell, so only its own length is
    // compared. An accepted address would have moved to the right.
    EXPECT_EQ(cell(c.board, ADDRESS_COL, static_cast<int>(strlen(c.text))), c.text);
    // Leaving is refused while the text stands.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, message, 5));
    type_key(app, "x");
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_GE(console_find(app.console, TITLE), 0);
    // Neither the refusal on Enter nor the one on Esc may lead on to the save question at any time
    // in the run.
    EXPECT_EQ(app.output.find(SAVE_QUESTION), std::string::npos);
}

// 18G and 2x0 each hold a character that is no hexadecimal digit, the second in the middle of the
// text. 10180 has valid digits, but its value 0x10180 is above 0xFFFF.
INSTANTIATE_TEST_SUITE_P(Faults, BasicConfigAddress,
                         ::testing::Values(AddressCase{"NotHexadecimal", 1, "18G"},
                                           AddressCase{"BeyondFFFF", 1, "10180"}, AddressCase{"OnBoardTwo", 2, "2x0"}),
                         [](const ::testing::TestParamInfo<AddressCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(BasicConfig, PageDownWithAnIsaBoardLackingItsAddressStays)
{
    ASSERT_TRUE(start_host(true));
    open_screen(false);
    step_model(1);
    ASSERT_TRUE(cell_shows(1, TYPE_COL, " Q7A8 ISA Series "));
    // Page Down leads on to the getty settings, and the missing address has to stop it with the
    // same notice that Esc gives.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_screen_text(app, "Board 1 I/O address is not set!", 5));
    type_key(app, "x");
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_GE(console_find(app.console, TITLE), 0);
}

TEST_F(BasicConfig, FoundPciBoardIsChosenFromTheDriversList)
{
    ASSERT_TRUE(start_host(true));
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series "));
    // In the model menu "4" is the Q7A8 PCI; taking it opens the list of boards found instead of
    // filling the row at once.
    type_keys(app, {"4", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, PCI_TITLE));
    ASSERT_TRUE(wait_screen_text(app, " I/O Addr=    E000, BusNo=0, DevNo=14"));
    int row = console_find(app.console, " I/O Addr=");
    EXPECT_EQ(console_find(app.console, "DevNo=16"), -1);  // a QN-7A2, not of this model
    // The literal is split because a hexadecimal escape takes in all digits that follow: "\xBA1"
    // would be read as one escape. The text is the frame's edge, the entry number 1 and a thin
    // divider.
    EXPECT_NE(console_text(app.console, row)
                  .find("\xBA"
                        "1\xB3 I/O Addr="),
              std::string::npos);
    EXPECT_GE(console_find(app.console, "Enter : Select     Esc: Exit"), 0);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, PCI_TITLE) < 0; }));
    // Address, interrupt and bus/device numbers are filled in from the list entry; none of them is
    // typed.
    ASSERT_TRUE(cell_shows(1, ADDRESS_COL, "         E000"));
    EXPECT_EQ(cell(1, TYPE_COL, 17), " Q7A8 PCI Series ");
    EXPECT_EQ(cell(1, IRQ_COL, 11), "     11    ");
    EXPECT_EQ(cell(1, BUS_COL, 12), "     0/14   ");

    // The only board of the model is taken: board 2 cannot have one too.
    type_keys(app, {keys::down, keys::enter});
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series ", 5));
    type_keys(app, {"4", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, " Cannot Find Any Q7A8 PCI Series Boards !!!"));
    type_key(app, "x");
    // The slot was empty before the attempt and goes back to that, which keeps board 2 out of the
    // saved lines below.
    ASSERT_TRUE(cell_shows(2, TYPE_COL, "     None        "));
    type_key(app, keys::up);

    type_key(app, keys::esc);
    answer_save("y");
    exit_program(true);
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    EXPECT_NE(space.find("q7a8_baseAddr[MaxCard] = {0xE000, 0x0, 0x0, 0x0};"), std::string::npos) << space;
    EXPECT_NE(space.find("q7a8_irq[MaxCard] = {11, 0, 0, 0};"), std::string::npos) << space;
    // Bus and device number are stored as a pair, 0 and 14 here, and the board type is code 7 for
    // the Q7A8 PCI.
    EXPECT_NE(space.find("q7a8_PciInfo[MaxCard] = {{0,14},{0,0},{0,0},{0,0}};"), std::string::npos) << space;
    EXPECT_NE(space.find("q7a8_boardType[MaxCard]={7,0,0,0};"), std::string::npos) << space;
}

TEST_F(BasicConfig, EscInThePciListPutsThePreviousModelBack)
{
    ASSERT_TRUE(start_host(true));
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    // An ISA board with its own address and interrupt gives the row something to lose: the
    // cancelled choice must bring back all three cells.
    isa_board(1, "180", 3);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " QN-7A2 Series   ", 5));
    // "7" is the QN-7A2, and its list shows the board at device 16 that the Q7A8 PCI list leaves
    // out.
    type_keys(app, {"7", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, " I/O Addr=    E400, BusNo=0, DevNo=16"));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, PCI_TITLE) < 0; }));
    ASSERT_TRUE(cell_shows(1, TYPE_COL, " Q7A8 ISA Series "));
    EXPECT_EQ(cell(1, ADDRESS_COL, 13), "          180");
    EXPECT_EQ(cell(1, IRQ_COL, 11), "      5    ");

    // A model of which the driver found no board.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A4 PCI Series ", 5));
    // "5" is the Q7A4 PCI. With no board to list, a notice replaces the list, and the row must be
    // restored just as after Esc.
    type_keys(app, {"5", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, " Cannot Find Any Q7A4 PCI Series Boards !!!"));
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Cannot Find") < 0; }));
    ASSERT_TRUE(cell_shows(1, TYPE_COL, " Q7A8 ISA Series "));
    EXPECT_EQ(cell(1, ADDRESS_COL, 13), "          180");
}

TEST_F(BasicConfig, ListOffersOnlyTheBoardsNotYetTaken)
{
    ASSERT_TRUE(start_host(true));
    // The numbers of a machine line are bus, device, type code, address and interrupt: the second
    // board is on bus 2, device 3, type 7, at 0xE800 with interrupt 10. The file is written before
    // the boot so that the driver finds these boards.
    write("/machine", "board 1 pci 0 14 7 0xE000 11\nboard 2 pci 2 3 7 0xE800 10\n");
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series "));
    type_keys(app, {"4", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, " I/O Addr=    E800, BusNo=2, DevNo=3"));
    int first = console_find(app.console, " I/O Addr=    E000, BusNo=0, DevNo=14");
    int second = console_find(app.console, " I/O Addr=    E800, BusNo=2, DevNo=3");
    // Entries lie two rows apart, with one row between them.
    EXPECT_EQ(second, first + 2);
    EXPECT_NE(console_text(app.console, second)
                  .find("\xBA"
                        "2\xB3"),
              std::string::npos);
    // Down moves to the second entry, so board 1 takes E800 and leaves the first entry for board
    // 2.
    type_keys(app, {keys::down, keys::enter});
    ASSERT_TRUE(cell_shows(1, ADDRESS_COL, "         E800"));
    EXPECT_EQ(cell(1, BUS_COL, 12), "     2/3    ");

    type_keys(app, {keys::down, keys::enter});
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series ", 5));
    type_keys(app, {"4", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, PCI_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_GE(console_find(app.console, "BusNo=0, DevNo=14"), 0);
    // The board given to slot 1 is no longer offered; it is identified by bus and device number.
    EXPECT_EQ(console_find(app.console, "BusNo=2, DevNo=3"), -1);
    // Space selects an entry just as Enter does.
    type_key(app, keys::space);
    ASSERT_TRUE(cell_shows(2, ADDRESS_COL, "         E000"));
    EXPECT_EQ(cell(2, IRQ_COL, 11), "     11    ");
}

TEST_F(BasicConfig, ChoosingTheModelABoardAlreadyHasChangesNothing)
{
    ASSERT_TRUE(start_host(true));
    const char *space = "/etc/conf/pack.d/q7a8/space.c";
    // Device 14 and type 7 describe the board the driver reports. The stored address is left at
    // zero, so the E000 expected below has to come from the driver.
    ASSERT_TRUE(edit(space, "q7a8_PciInfo[MaxCard] = {{0,0},", "q7a8_PciInfo[MaxCard] = {{0,14},"));
    ASSERT_TRUE(edit(space, "q7a8_boardType[MaxCard]={0,", "q7a8_boardType[MaxCard]={7,"));
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    ASSERT_TRUE(cell_shows(1, ADDRESS_COL, "         E000"));
    EXPECT_EQ(cell(1, IRQ_COL, 11), "     11    ");
    size_t from = app.output.size();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " QN-7A2 Series   ", 5));
    // The menu opens on the present model, so Enter alone chooses it again; the list of boards
    // must not open for that.
    type_key(app, keys::enter);  // the model the board has
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(app.output.find(PCI_TITLE, from), std::string::npos);
    EXPECT_EQ(app.output.find("Cannot Find", from), std::string::npos);
    EXPECT_EQ(cell(1, TYPE_COL, 17), " Q7A8 PCI Series ");
    EXPECT_EQ(cell(1, ADDRESS_COL, 13), "         E000");
    leave_unchanged();
    exit_program(false);
}

TEST_F(BasicConfig, IsaInterruptTwoClashesWithAPciBoardOnNine)
{
    ASSERT_TRUE(start_host(true));
    // The board is put on interrupt 9 to meet the ISA board's 2.
    write("/machine", "board 1 pci 0 14 7 0xE000 9\n");
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    // Zero steps leave the ISA board on interrupt 2.
    isa_board(1, "180", 0);
    type_keys(app, {keys::down, keys::enter});
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series ", 5));
    type_keys(app, {"4", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, PCI_TITLE));
    type_key(app, keys::enter);
    ASSERT_TRUE(cell_shows(2, IRQ_COL, "      9    "));
    // The cells show 2 and 9, yet the check has to treat them as the same interrupt. The addresses
    // 180 and E000 are far apart, so no address notice gets in the way.
    esc_expect("The board #1 IRQ must be not equal to the board #2 !");
}

TEST_F(BasicConfig, ConfiguredPciBoardTheDriverDoesNotReportIsNotFound)
{
    ASSERT_TRUE(start_host(true));
    const char *space = "/etc/conf/pack.d/q7a8/space.c";
    ASSERT_TRUE(edit(space, "q7a8_baseAddr[MaxCard] = {0x0,", "q7a8_baseAddr[MaxCard] = {0xE800,"));
    // Device 20 matches none of the boards the driver reports, while the type and the address E800
    // are stored as for a real one.
    ASSERT_TRUE(edit(space, "q7a8_PciInfo[MaxCard] = {{0,0},", "q7a8_PciInfo[MaxCard] = {{0,20},"));
    ASSERT_TRUE(edit(space, "q7a8_boardType[MaxCard]={0,", "q7a8_boardType[MaxCard]={7,"));
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    EXPECT_EQ(cell(1, TYPE_COL, 17), " Q7A8 PCI Series ");
    // The stored E800 is not shown: for a PCI board the grid goes by what the driver reports.
    EXPECT_EQ(cell(1, ADDRESS_COL, 13), "  Not Found  ");
    EXPECT_EQ(cell(1, IRQ_COL, 11), " Not Found ");
    EXPECT_EQ(cell(1, BUS_COL, 12), "  Not Found ");
    // Nothing changed: no question.
    leave_unchanged();
    exit_program(false);
}

TEST_F(BasicConfig, WithoutTheDriverPciModelsCannotBeChosen)
{
    ASSERT_TRUE(start_host(true));
    open_screen(false);
    for (int b = 1; b <= 4; b++)
        EXPECT_EQ(cell(b, TYPE_COL, 17), "     None        ");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series "));
    type_keys(app, {"4", keys::enter});
    // The models are still in the menu, but without the driver there is no list to choose from, so
    // the answer is the same notice as for a model with no board.
    ASSERT_TRUE(wait_screen_text(app, " Cannot Find Any Q7A8 PCI Series Boards !!!"));
    EXPECT_EQ(console_find(app.console, PCI_TITLE), -1);
    type_key(app, "x");
    ASSERT_TRUE(cell_shows(1, TYPE_COL, "     None        "));
    leave_unchanged();
    exit_program(false);
}

// A pair of boards on a booted host: board 1 as an ISA Q7A8 at isa_address
// ("" for none), then each PCI slot given the next board of the driver's
// list, and what Esc then shows.
struct SpacingCase {
    const char *name;
    const char *isa_address;
    // Slots in the order they are filled: {3, 4} gives the first listed board to slot 3 and the
    // next one to slot 4.
    std::array<int, 2> pci_boards;  // board numbers 1 to 4, 0 for none
    const char *message;            // null: accepted, saved with the addresses below
    // Part of the saved base address line; null where a message is expected, as nothing is saved
    // then.
    const char *addresses;
};

// Names the case in the test's output.
void PrintTo(const SpacingCase &c, std::ostream *os)
{
    *os << c.name;
}

class BasicConfigSpacing : public BasicConfig, public ::testing::WithParamInterface<SpacingCase> {};

// The addresses of boards the driver reports are its own: two of them 0x10
// apart are accepted and kept, while an ISA board keeps its distance from
// every other board.
TEST_P(BasicConfigSpacing, PciPairsAreNotRefusedForTheirAddresses)
{
    const SpacingCase &c = GetParam();
    ASSERT_TRUE(start_host(true));
    // Two boards of one model at 0xE000 and 0xE010, closer together than two ISA boards could be.
    write("/machine", "board 1 pci 0 14 7 0xE000 11\nboard 2 pci 0 15 7 0xE010 10\n");
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    if (*c.isa_address)
        isa_board(1, c.isa_address, 3);
    for (int board : c.pci_boards) {
        if (board == 0)
            continue;
        for (int i = 1; i < board; i++)
            type_key(app, keys::down);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series ", 5));
        type_keys(app, {"4", keys::enter});
        ASSERT_TRUE(wait_screen_text(app, PCI_TITLE));
        // Enter takes the first entry. A board already given away is missing from the list, so the
        // second round gets E010 without a move.
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_for(app, [](const Console &con) { return console_find(con, PCI_TITLE) < 0; }));
        ASSERT_TRUE(wait_quiet(app));
        // Back to board 1, from where the next slot's steps are counted.
        for (int i = 1; i < board; i++)
            type_key(app, keys::up);
    }
    if (c.message) {
        esc_expect(c.message);
        return;
    }
    type_key(app, keys::esc);
    answer_save("y");
    exit_program(true);
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    EXPECT_NE(space.find(c.addresses), std::string::npos) << space;
}

// The pairs 0x10 apart are saved as they are. In the third case slot 2 gets E000, only 0x20 below
// the ISA board's E020, and that is refused.
INSTANTIATE_TEST_SUITE_P(
    Boards, BasicConfigSpacing,
    ::testing::Values(
        SpacingCase{
            "PciSlotsThreeAndFour", "", {3, 4}, nullptr, "q7a8_baseAddr[MaxCard] = {0x0, 0x0, 0xE000, 0xE010};"},
        SpacingCase{"PciSlotsOneAndTwo", "", {1, 2}, nullptr, "q7a8_baseAddr[MaxCard] = {0xE000, 0xE010, 0x0, 0x0};"},
        SpacingCase{"IsaBoardNearAPciBoard",
                    "E020",
                    {2, 0},
                    "The board #1 I/O address conflicts with the board #2 !",
                    nullptr}),
    [](const ::testing::TestParamInfo<SpacingCase> &info) { return std::string(info.param.name); });

// The interrupt cells of empty slots keep their dashes when the grid is
// drawn again behind the PCI board list.
TEST_F(BasicConfig, EmptySlotsKeepTheirInterruptDashesBehindThePciList)
{
    ASSERT_TRUE(start_host(true));
    ASSERT_TRUE(host_boot(host));
    open_screen(true);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 PCI Series "));
    type_keys(app, {"4", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, PCI_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    // The list covers the cell of board 2; those of boards 3 and 4 show.
    for (int b = 3; b <= 4; b++) {
        // Names the board in a failure message, as the same check runs for several rows.
        SCOPED_TRACE(b);
        EXPECT_EQ(cell(b, IRQ_COL, 11), " --------- ");
    }
    // Leaving the list puts slot 1 back to empty, so all four rows must show dashes afterwards.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, PCI_TITLE) < 0; }));
    ASSERT_TRUE(wait_quiet(app));
    for (int b = 1; b <= 4; b++) {
        SCOPED_TRACE(b);
        EXPECT_EQ(cell(b, IRQ_COL, 11), " --------- ");
    }
}

// Interrupt 2 is written as 9; a board on 9 shows as 2, and leaving the
// screen untouched is no change.
TEST_F(BasicConfig, IsaBoardOnNineShownAsTwoIsNoChange)
{
    ASSERT_TRUE(start_host(true));
    const char *path = "/etc/conf/pack.d/q7a8/space.c";
    std::string space = read(path);
    // Sets the types, addresses and interrupts of the four boards in the text: one ISA Q7A8 at
    // 0x180 on interrupt 9. The changed text is also the reference for the comparison at the end.
    ASSERT_TRUE(set_space_boards(space, {{1, 0, 0, 0}, {"0x180", "0x0", "0x0", "0x0"}, {9, 0, 0, 0}}));
    write(path, space);
    open_screen(false);
    EXPECT_EQ(cell(1, TYPE_COL, 17), " Q7A8 ISA Series ");
    EXPECT_EQ(cell(1, IRQ_COL, 11), "      2    ");
    leave_unchanged();
    exit_program(false);
    // Byte for byte the same: the 2 on the screen must not find its way into the file.
    EXPECT_EQ(read(path), space);
}

}  // namespace
