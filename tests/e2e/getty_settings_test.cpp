// The getty settings screen of the administration utility, reached with Page
// Down from the basic configuration screen: the port grid of each configured
// board, paging between boards, the label chooser and its scrolling, the
// help box, and the save question with what it does to /etc/inittab and
// /etc/conf/init.d/kernel, for the super-user and for another user.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

namespace {

const char BASIC_TITLE[] = "Velmora Family Basic Configuration";
const char TITLE[] = " getty Setting ";
const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char OPEN_FAILURE[] = "Open /dev/q7a8 failure!";
const char CHOOSER_HEADER[] = " getty label";
const char WRITE_FAILED[] = "File write error ! Cannot write /etc/inittab or /etc/conf/init.d/kernel";

// Screen row of port p (1 to 8) and screen columns of the grid's cells.
constexpr int PORT_ROW = 8;
constexpr int NUMBER_COL = 16;
constexpr int DEVICE_COL = 27;
constexpr int NONMODEM_COL = 41;
constexpr int MODEM_COL = 53;

// The chooser: screen column and first row of its cells, and its rows.
constexpr int CHOOSER_COL = 47;
constexpr int CHOOSER_TOP = 5;
constexpr int CHOOSER_ROWS = 14;

// The user a refused save is shown to.
constexpr int NOBODY = 65534;

// Board 1 a Q7A8 ISA (8 ports), board 2 a Q7A4 ISA (4 ports), slot 3 empty,
// board 4 a QN-7A2 PCI (2 ports; not found while the driver is not loaded).
const SpaceBoards THREE_BOARDS = {{1, 2, 0, 9}, {"0x180", "0x200", "0x0", "0x0"}, {5, 7, 0, 0}};
// Only board 1, a Q7A8 ISA.
const SpaceBoards BOARD_ONE = {{1, 0, 0, 0}, {"0x180", "0x0", "0x0", "0x0"}, {5, 0, 0, 0}};

// n labels L00, L01, ... in ttydefs form.
std::string numbered_labels(int n)
{
    std::string text = "# numbered labels\n";
    for (int i = 0; i < n; i++) {
        char line[64];
        snprintf(line, sizeof line, "L%02d:9600 hupcl:9600 hupcl::L%02d\n", i, i);
        text += line;
    }
    return text;
}

// The ports' getty lines of a host file, in file order.
std::string port_lines(const std::string &text)
{
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 1 && line[0] == 'm' && std::string("efghEFGH").find(line[1]) != std::string::npos)
            lines += line + "\n";
    return lines;
}

// The 16 getty lines of board 1's eight ports with the default labels, but
// for the labels of port 1 without and port 3 with modem control.
std::string board_one_lines(const char *port1_nonmodem, const char *port3_modem)
{
    std::string lines;
    for (int p = 1; p <= 8; p++) {
        std::string n = std::to_string(p);
        lines += "me1" + n + ":23:off:/etc/getty ttye1" + n + " " + (p == 1 ? port1_nonmodem : "9600") + "\n";
        lines += "mE1" + n + ":23:off:/etc/getty ttyE1" + n + " " + (p == 3 ? port3_modem : "2400NP") + "\n";
    }
    return lines;
}

class GettySettings : public HostFileTest {
protected:
    // Makes a host whose space.c holds the boards.
    void host_with(const SpaceBoards &b)
    {
        ASSERT_TRUE(start_host(true));
        const char *path = "/etc/conf/pack.d/q7a8/space.c";
        std::string space = read(path);
        ASSERT_TRUE(set_space_boards(space, b)) << space;
        write(path, space);
    }

    // Starts the utility (as user uid, -1 for the harness's own) and opens
    // the basic configuration screen with the driver not loaded.
    void open_basic(int uid = -1)
    {
        SessionOptions opts = ruvaadm_options();
        opts.uid = uid;
        ASSERT_TRUE(start_program(opts));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        enter_basic();
    }

    // Chooses the basic configuration in the main menu, passing the open
    // failure box of the driver that is not loaded.
    void enter_basic()
    {
        size_t from = app.output.size();
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_for(app, [&](const Console &c) {
            return console_find(c, OPEN_FAILURE) >= 0 && app.output.find(OPEN_FAILURE, from) != std::string::npos;
        }));
        type_key(app, "x");
        ASSERT_TRUE(wait_text(app, 5, 23, BASIC_TITLE));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Opens the basic configuration screen as above and goes on to the getty
    // settings with Page Down.
    void open_screen(int uid = -1)
    {
        open_basic(uid);
        page_down_from_basic();
    }

    // In the basic configuration screen, gives board (1 to 4) the ISA model
    // of the model menu's hotkey ("2" Q7A8 ISA, "3" Q7A4 ISA), the address
    // text and the interrupt irq_downs items below "2".  The cursor starts
    // and ends on board 1's type cell (basic grid rows 9, 11, 13 and 15,
    // type cells from column 17).
    void declare_isa(int board, const char *hotkey, const std::string &address, int irq_downs)
    {
        int row = 9 + 2 * (board - 1);
        for (int i = 1; i < board; i++)
            type_key(app, keys::down);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, " QN-7A4V Series  "));
        type_keys(app, {hotkey, keys::enter});
        ASSERT_TRUE(wait_text(app, row, 17, hotkey[0] == '2' ? " Q7A8 ISA Series " : " Q7A4 ISA Series ", 5));
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, " QN-7A4V Series  ") < 0; }));
        type_key(app, keys::tab);
        type_text(app, address);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_quiet(app));
        if (irq_downs > 0) {
            type_keys(app, {keys::tab, keys::enter});
            ASSERT_TRUE(wait_screen_text(app, "     15    "));
            for (int i = 0; i < irq_downs; i++)
                type_key(app, keys::down);
            type_key(app, keys::enter);
            ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "     15    ") < 0; }));
            type_key(app, keys::left);
        }
        type_key(app, keys::left);
        for (int i = 1; i < board; i++)
            type_key(app, keys::up);
        ASSERT_TRUE(wait_quiet(app));
    }

    // Leaves the basic configuration screen with Esc and answers its save
    // question; the main menu comes back.
    void answer_basic(const char *key)
    {
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION, 5));
        type_key(app, key);
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, BASIC_TITLE) < 0; }));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Adds board 1's 16 getty lines with the default labels to inittab and
    // init.d/kernel, as the registration of BOARD_ONE leaves them.
    void register_board_one()
    {
        for (const char *path : {"/etc/inittab", "/etc/conf/init.d/kernel"})
            write(path, read(path) + board_one_lines("9600", "2400NP"));
    }

    // Page Down from the basic configuration screen into this one.
    void page_down_from_basic()
    {
        type_key(app, keys::page_down);
        ASSERT_TRUE(wait_text(app, 5, 32, TITLE));
        ASSERT_TRUE(wait_quiet(app));
    }

    // The text of port p's cell in the column at col.
    std::string cell(int port, int col, int width) { return console_text(app.console, PORT_ROW + port, col, width); }

    // The screen shows board (1 to 4) with ports ports, its first cells as
    // the screen writes them.
    void expect_board(int board, int ports)
    {
        char letter = "efgh"[board - 1];
        char upper = "EFGH"[board - 1];
        for (int p = 1; p <= 8; p++) {
            SCOPED_TRACE(p);
            if (p <= ports) {
                EXPECT_EQ(cell(p, NUMBER_COL, 10), "     " + std::to_string(board) + "    ");
                std::string device =
                    std::string("tty") + letter + "1" + std::to_string(p) + "/" + upper + "1" + std::to_string(p);
                EXPECT_EQ(cell(p, DEVICE_COL, 13), std::string(13 - device.size(), ' ') + device);
            } else {
                EXPECT_EQ(cell(p, NUMBER_COL, 10), " -------- ");
                EXPECT_EQ(cell(p, DEVICE_COL, 13), " ----------- ");
                EXPECT_EQ(cell(p, NONMODEM_COL, 11), " --------- ");
                EXPECT_EQ(cell(p, MODEM_COL, 11), " --------- ");
            }
        }
    }

    // Waits until board's first port cell shows the board.
    bool shows_board(int board)
    {
        return wait_text(app, PORT_ROW + 1, NUMBER_COL, "     " + std::to_string(board) + "    ", 5) && wait_quiet(app);
    }

    // True when the cursor stands on port p of the label column at col.
    bool cursor_on(int port, int col) { return cell_at(app, PORT_ROW + port, col + 10).reverse; }

    // The port (1 to 8) under the cursor in the label column at col, 0 for none.
    int cursor_port(int col)
    {
        int found = 0;
        for (int p = 1; p <= 8; p++)
            if (cursor_on(p, col))
                found = found ? -1 : p;
        return found;
    }

    // Opens the chooser on the cursor's cell.
    void open_chooser()
    {
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_text(app, 3, CHOOSER_COL, CHOOSER_HEADER, 5));
        ASSERT_TRUE(wait_quiet(app));
    }

    // The text of chooser row i (0 to 13).
    std::string chooser_row(int i) { return console_text(app.console, CHOOSER_TOP + i, CHOOSER_COL, 12); }

    // The chooser rows show labels L<first> on; "" rows are blank.
    void expect_chooser_from(int first, int count)
    {
        for (int i = 0; i < CHOOSER_ROWS; i++) {
            SCOPED_TRACE(i);
            char label[16] = "";
            if (first + i < count)
                snprintf(label, sizeof label, "L%02d", first + i);
            EXPECT_EQ(chooser_row(i), std::string(12 - strlen(label), ' ') + label);
        }
    }

    // The chooser row (0 to 13) under the cursor, -1 for none.
    int chooser_cursor()
    {
        int found = -1;
        for (int i = 0; i < CHOOSER_ROWS; i++)
            if (cell_at(app, CHOOSER_TOP + i, CHOOSER_COL + 11).reverse)
                found = found >= 0 ? -2 : i;
        return found;
    }

    // Types a key in the chooser and waits for the redraw.
    void chooser_key(std::string_view key)
    {
        type_key(app, key);
        ASSERT_TRUE(wait_quiet(app));
    }

    // Leaves with Esc: the chooser is gone and, unless a question is
    // expected, the basic configuration screen is back without one.
    void leave(bool question)
    {
        size_t from = app.output.size();
        type_key(app, keys::esc);
        if (question) {
            ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION, 5));
            EXPECT_EQ(console_find(app.console, SAVE_QUESTION), 22);
            return;
        }
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, TITLE) < 0; }));
        ASSERT_TRUE(wait_text(app, 5, 23, BASIC_TITLE));
        ASSERT_TRUE(wait_quiet(app));
        EXPECT_EQ(app.output.find(SAVE_QUESTION, from), std::string::npos);
    }

    // Answers the save question; the basic configuration screen comes back.
    void answer(const char *key)
    {
        type_key(app, key);
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, TITLE) < 0; }));
        ASSERT_TRUE(wait_text(app, 5, 23, BASIC_TITLE));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Picks the label downs rows below the current one in the chooser.
    void pick(int downs)
    {
        open_chooser();
        for (int i = 0; i < downs; i++)
            type_key(app, keys::down);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, CHOOSER_HEADER) < 0; }));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Leaves the basic configuration screen without a change and ends the
    // program: nothing was kept there, so nothing is registered.
    void exit_program()
    {
        size_t from = app.output.size();
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_exit(app, 20));
        EXPECT_EQ(app.exit_status, 0);
        EXPECT_EQ(app.output.find(SAVE_QUESTION, from), std::string::npos);
        EXPECT_EQ(app.output.find("rebuild the system NOW", from), std::string::npos);
    }
};

TEST_F(GettySettings, EightPortBoardShowsItsPortsWithTheCursorOnTheFirstLabel)
{
    host_with(THREE_BOARDS);
    open_screen();
    // The frame spans columns 15 to 64 and rows 4 to 20.
    EXPECT_EQ(cell_at(app, 4, 15).ch, 0xC9);
    EXPECT_EQ(cell_at(app, 4, 64).ch, 0xBB);
    EXPECT_EQ(cell_at(app, 20, 15).ch, 0xC8);
    EXPECT_EQ(cell_at(app, 20, 64).ch, 0xBC);
    EXPECT_EQ(console_find(app.console, BASIC_TITLE), -1);
    EXPECT_EQ(console_text(app.console, 7, NUMBER_COL, 10), " Board No.");
    EXPECT_EQ(console_text(app.console, 7, DEVICE_COL, 13), " Device Name ");
    EXPECT_EQ(console_text(app.console, 7, NONMODEM_COL, 11), " non-MODEM ");
    EXPECT_EQ(console_text(app.console, 7, MODEM_COL, 10), "   MODEM  ");
    EXPECT_NE(console_text(app.console, 18).find("PgUp/PgDn :More Ports  Enter :Select"), std::string::npos);
    EXPECT_NE(console_text(app.console, 19).find("F1 :Help Message          Esc :Exit "), std::string::npos);
    expect_board(1, 8);
    for (int p = 1; p <= 8; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(cell(p, NONMODEM_COL, 11), "       9600");
        EXPECT_EQ(cell(p, MODEM_COL, 11), "     2400NP");
    }
    EXPECT_EQ(cursor_port(NONMODEM_COL), 1);
    EXPECT_EQ(cursor_port(MODEM_COL), 0);
    // Leaving without a change asks nothing and writes nothing.
    std::string inittab = read("/etc/inittab");
    leave(false);
    exit_program();
    EXPECT_EQ(read("/etc/inittab"), inittab);
}

TEST_F(GettySettings, PagesStepOverTheConfiguredBoardsAndKeepTheCursorOnAPort)
{
    host_with(THREE_BOARDS);
    open_screen();
    // Port 6 in the modem column of board 1.
    for (int i = 0; i < 5; i++)
        type_key(app, keys::down);
    type_key(app, keys::tab);
    ASSERT_TRUE(wait_quiet(app));
    ASSERT_EQ(cursor_port(MODEM_COL), 6);

    // Board 2 has 4 ports: both label columns go to port 1.
    type_key(app, keys::page_down);
    ASSERT_TRUE(shows_board(2));
    expect_board(2, 4);
    EXPECT_EQ(cursor_port(MODEM_COL), 1);
    type_key(app, keys::down);
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(cursor_port(MODEM_COL), 2);

    // Slot 3 is empty: the next page is board 4, a 2-port board, where the
    // cursor keeps port 2 and the dashed rows cannot be reached.
    type_key(app, keys::page_down);
    ASSERT_TRUE(shows_board(4));
    expect_board(4, 2);
    EXPECT_EQ(cursor_port(MODEM_COL), 2);
    for (int expected : {1, 2, 1}) {
        type_key(app, keys::down);
        ASSERT_TRUE(wait_quiet(app));
        EXPECT_EQ(cursor_port(MODEM_COL), expected);
    }
    type_key(app, keys::up);
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(cursor_port(MODEM_COL), 2);
    type_key(app, keys::tab);
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(cursor_port(NONMODEM_COL), 2);

    // No board after 4: Page Down shows it again.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_quiet(app));
    expect_board(4, 2);
    // Page Up goes back over the empty slot to board 2, then 1, then stays.
    type_key(app, keys::page_up);
    ASSERT_TRUE(shows_board(2));
    expect_board(2, 4);
    type_key(app, keys::page_up);
    ASSERT_TRUE(shows_board(1));
    expect_board(1, 8);
    EXPECT_EQ(cursor_port(NONMODEM_COL), 2);
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_quiet(app));
    expect_board(1, 8);
    leave(false);
}

TEST_F(GettySettings, OnlyBoardThreeIsShownWhicheverWayThePagesGo)
{
    host_with({{0, 0, 2, 0}, {"0x0", "0x0", "0x300", "0x0"}, {0, 0, 10, 0}});
    open_screen();
    expect_board(3, 4);
    for (std::string_view key : {keys::page_down, keys::page_up}) {
        type_key(app, key);
        ASSERT_TRUE(wait_quiet(app));
        expect_board(3, 4);
    }
    leave(false);
}

TEST_F(GettySettings, WithoutAConfiguredBoardPageDownShowsNothing)
{
    ASSERT_TRUE(start_host(true));
    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, OPEN_FAILURE));
    type_key(app, "x");
    ASSERT_TRUE(wait_text(app, 5, 23, BASIC_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    size_t from = app.output.size();
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_quiet(app, 400));
    EXPECT_EQ(app.output.find(TITLE, from), std::string::npos);
    EXPECT_GE(console_find(app.console, BASIC_TITLE), 0);
    exit_program();
}

TEST_F(GettySettings, YesWritesTheNewLabelsAtOnce)
{
    host_with(BOARD_ONE);
    std::string kernel_before = read("/etc/conf/init.d/kernel");
    open_screen();
    // Port 1 without modem control: 9600 (label 2 of 15) opens the chooser
    // on labels 1 to 14, two rows further down is 2400.
    open_chooser();
    EXPECT_EQ(chooser_row(0), "       19200");
    EXPECT_EQ(chooser_row(13), "      contty");
    EXPECT_EQ(chooser_cursor(), 1);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, CHOOSER_HEADER) < 0; }));
    pick(2);
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       2400");
    // Port 3 with modem control: 2400NP to 19200H with Space.
    type_keys(app, {keys::down, keys::down, keys::tab});
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::space);
    ASSERT_TRUE(wait_text(app, 3, CHOOSER_COL, CHOOSER_HEADER, 5));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(chooser_row(chooser_cursor()), "      2400NP");
    type_keys(app, {keys::up, keys::up, keys::up, keys::space});
    ASSERT_TRUE(wait_text(app, PORT_ROW + 3, MODEM_COL, "     19200H", 5));
    EXPECT_EQ(console_find(app.console, CHOOSER_HEADER), -1);
    // The other cells are as they were.
    EXPECT_EQ(cell(3, NONMODEM_COL, 11), "       9600");
    EXPECT_EQ(cell(1, MODEM_COL, 11), "     2400NP");

    leave(true);
    answer("y");
    // Written before the program ends, in both files, after their own lines.
    std::string expected = board_one_lines("2400", "19200H");
    std::string inittab = read("/etc/inittab");
    EXPECT_EQ(port_lines(inittab), expected);
    EXPECT_EQ(inittab.find("01:23:off:/etc/getty tty00 9600\nme11:"), inittab.find("01:23:off:"));
    EXPECT_EQ(read("/etc/conf/init.d/kernel"), kernel_before + expected);

    // The screen opens again with the kept labels and nothing to ask.
    page_down_from_basic();
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       2400");
    EXPECT_EQ(cell(3, MODEM_COL, 11), "     19200H");
    leave(false);
    exit_program();
    EXPECT_EQ(port_lines(read("/etc/inittab")), expected);
}

// While another program holds the driver's files, this one only looks: a
// yes saves nothing, says why, and the labels go back.
TEST_F(GettySettings, YesWhileAnotherProgramHoldsTheFilesSavesNothing)
{
    host_with(BOARD_ONE);
    std::string inittab_before = read("/etc/inittab");
    Session holder;
    std::string error;
    ASSERT_TRUE(session_start(holder, &host, ruvaadm_options(), &error)) << error;
    ASSERT_TRUE(wait_screen_text(holder, "MAIN MENU"));
    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_screen_text(app, "The driver's files are in use by ruvaadm, process "));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, OPEN_FAILURE));
    type_key(app, "x");
    ASSERT_TRUE(wait_text(app, 5, 23, BASIC_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    page_down_from_basic();
    pick(2);
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       2400");
    leave(true);
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "Nothing saved: this program only looks at the driver's files."));
    EXPECT_TRUE(wait_screen_text(app, "They were in use by ruvaadm, process " + std::to_string(holder.pid), 2));
    answer("x");
    EXPECT_EQ(read("/etc/inittab"), inittab_before);
    page_down_from_basic();
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       9600") << "the label went back";
    leave(false);
    exit_program();
    session_stop(holder);
}

// The getty save writes the lines of the boards the saved configuration
// holds: a board declared in the same visit of the basic configuration
// screen gets none yet.  Its label stays in its record; when the program
// ends before the menu is left (two interrupts), no registration runs and
// inittab still agrees with space.c.
TEST_F(GettySettings, YesWritesTheLinesOfTheSavedBoardsOnly)
{
    host_with(BOARD_ONE);
    register_board_one();
    std::string inittab = read("/etc/inittab");
    std::string kernel = read("/etc/conf/init.d/kernel");
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    open_basic();
    declare_isa(2, "3", "200", 1);
    page_down_from_basic();
    expect_board(1, 8);
    pick(2);
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       2400");
    type_key(app, keys::page_down);
    ASSERT_TRUE(shows_board(2));
    expect_board(2, 4);
    type_key(app, keys::tab);
    pick(1);
    EXPECT_EQ(cell(1, MODEM_COL, 11), "     1200NP");
    leave(true);
    answer("y");
    // Board 1's lines with its new label, in place; none for board 2.
    std::string old_lines = board_one_lines("9600", "2400NP");
    std::string new_lines = board_one_lines("2400", "2400NP");
    std::string inittab_after = inittab;
    inittab_after.replace(inittab_after.find(old_lines), old_lines.size(), new_lines);
    std::string kernel_after = kernel;
    kernel_after.replace(kernel_after.find(old_lines), old_lines.size(), new_lines);
    EXPECT_EQ(read("/etc/inittab"), inittab_after);
    EXPECT_EQ(read("/etc/conf/init.d/kernel"), kernel_after);

    // The basic configuration kept, then two interrupts before the menu is
    // left: nothing is registered, and no file knows board 2.
    answer_basic("y");
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program."));
    type_key(app, keys::del);
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(read("/etc/conf/pack.d/q7a8/space.c"), space);
    EXPECT_EQ(read("/etc/inittab"), inittab_after);
    EXPECT_EQ(read("/etc/conf/init.d/kernel"), kernel_after);
}

// The label chosen for a board declared in the same visit is written by the
// registration when the menu ends, with the other boards' lines.
TEST_F(GettySettings, ALabelOfABoardDeclaredInTheVisitIsWrittenByTheRegistration)
{
    ASSERT_TRUE(start_host(true));
    ASSERT_EQ(port_lines(read("/etc/inittab")), "");
    open_basic();
    declare_isa(1, "3", "200", 1);
    page_down_from_basic();
    expect_board(1, 4);
    type_key(app, keys::tab);
    pick(1);
    EXPECT_EQ(cell(1, MODEM_COL, 11), "     1200NP");
    leave(true);
    answer("y");
    // Nothing is configured in the saved record yet: no port lines.
    EXPECT_EQ(port_lines(read("/etc/inittab")), "");
    EXPECT_EQ(port_lines(read("/etc/conf/init.d/kernel")), "");

    answer_basic("y");
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Press any key to continue !", 20));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, "rebuild the system NOW", 20));
    type_key(app, "n");
    ASSERT_TRUE(wait_quiet(app, 300));
    type_key(app, "x");
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0);
    std::string expected;
    for (int p = 1; p <= 4; p++) {
        std::string n = std::to_string(p);
        expected += "me1" + n + ":23:off:/etc/getty ttye1" + n + " 9600\n";
        expected += "mE1" + n + ":23:off:/etc/getty ttyE1" + n + " " + (p == 1 ? "1200NP" : "2400NP") + "\n";
    }
    EXPECT_EQ(port_lines(read("/etc/inittab")), expected);
    EXPECT_EQ(port_lines(read("/etc/conf/init.d/kernel")), expected);
}

// A board kept before the visit keeps its lines with the labels the getty
// save gave it when the basic configuration is then not kept; the board
// declared in the visit never had any.
TEST_F(GettySettings, NoAfterTheGettySaveKeepsTheLabelsOfTheBoardsKeptBefore)
{
    host_with(BOARD_ONE);
    register_board_one();
    std::string inittab = read("/etc/inittab");
    std::string kernel = read("/etc/conf/init.d/kernel");
    open_basic();
    declare_isa(2, "3", "200", 0);
    page_down_from_basic();
    pick(2);
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       2400");
    leave(true);
    answer("y");

    answer_basic("N");
    std::string old_lines = board_one_lines("9600", "2400NP");
    std::string new_lines = board_one_lines("2400", "2400NP");
    EXPECT_EQ(read("/etc/inittab"), inittab.replace(inittab.find(old_lines), old_lines.size(), new_lines));
    EXPECT_EQ(read("/etc/conf/init.d/kernel"), kernel.replace(kernel.find(old_lines), old_lines.size(), new_lines));
    // The kept board shows its new label; the other is not configured.
    enter_basic();
    EXPECT_EQ(console_text(app.console, 11, 17, 17), "     None        ");
    page_down_from_basic();
    expect_board(1, 8);
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       2400");
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_quiet(app));
    expect_board(1, 8);
    leave(false);
    exit_program();
}

TEST_F(GettySettings, NoPutsBackTheLabelsOfEveryBoardVisited)
{
    host_with(THREE_BOARDS);
    std::string inittab = read("/etc/inittab");
    std::string kernel = read("/etc/conf/init.d/kernel");
    open_screen();
    pick(1);
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       4800");
    type_key(app, keys::page_down);
    ASSERT_TRUE(shows_board(2));
    type_key(app, keys::tab);
    pick(1);
    EXPECT_EQ(cell(1, MODEM_COL, 11), "     1200NP");
    leave(true);
    // Only y, Y, n and N answer.
    type_keys(app, {keys::enter, "q"});
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_GE(console_find(app.console, SAVE_QUESTION), 0);
    answer("N");
    EXPECT_EQ(read("/etc/inittab"), inittab);
    EXPECT_EQ(read("/etc/conf/init.d/kernel"), kernel);

    // Both boards show their labels as before, and leaving asks nothing.
    page_down_from_basic();
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       9600");
    type_key(app, keys::page_down);
    ASSERT_TRUE(shows_board(2));
    EXPECT_EQ(cell(1, MODEM_COL, 11), "     2400NP");
    leave(false);
    exit_program();
    EXPECT_EQ(read("/etc/inittab"), inittab);
}

TEST_F(GettySettings, YesByAnotherUserIsRefusedAndTheLabelsPutBack)
{
    SKIP_UNLESS_ROOT("running the utility as another user");
    host_with(BOARD_ONE);
    std::string inittab = read("/etc/inittab");
    open_screen(NOBODY);
    pick(3);
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       1200");
    leave(true);
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, " execute ruvaadm. Changes maked here cannot be saved"));
    int row = console_find(app.console, " execute ruvaadm.");
    EXPECT_NE(console_text(app.console, row - 1).find(" It is recommanded/needed that log in as a root to  "),
              std::string::npos);
    EXPECT_NE(console_text(app.console, row + 2).find(" a root again to set Ruva Velmora Family Boards.    "),
              std::string::npos);
    answer("x");
    EXPECT_EQ(read("/etc/inittab"), inittab);
    page_down_from_basic();
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       9600");
    leave(false);
}

TEST_F(GettySettings, AFailedWriteIsShown)
{
    host_with(BOARD_ONE);
    // An init description that cannot be replaced: a directory in its place.
    ASSERT_EQ(remove(host_file(host, "/etc/conf/init.d/kernel").c_str()), 0);
    ASSERT_EQ(mkdir(host_file(host, "/etc/conf/init.d/kernel").c_str(), 0755), 0);
    open_screen();
    pick(1);
    leave(true);
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, WRITE_FAILED, 5));
    answer("x");
}

TEST_F(GettySettings, ChooserScrollsOverThirtyLabels)
{
    host_with(BOARD_ONE);
    write("/etc/ttydefs", numbered_labels(30));
    write("/etc/inittab",
          read("/etc/inittab") + "me11:23:off:/etc/getty ttye11 L20\nmE11:23:respawn:/etc/getty ttyE11 L03\n");
    open_screen();
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "        L20");
    EXPECT_EQ(cell(1, MODEM_COL, 11), "        L03");
    EXPECT_EQ(cell(2, NONMODEM_COL, 11), "        L00");

    // Label 20: the last 14 labels, the cursor on the fifth row; Esc keeps it.
    open_chooser();
    expect_chooser_from(16, 30);
    EXPECT_EQ(chooser_cursor(), 4);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, CHOOSER_HEADER) < 0; }));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "        L20");

    // Label 3: labels 3 to 16 with the cursor on the top row.
    type_key(app, keys::tab);
    open_chooser();
    expect_chooser_from(3, 30);
    EXPECT_EQ(chooser_cursor(), 0);
    // Up on the top row scrolls by one, down to the first label.
    chooser_key(keys::up);
    expect_chooser_from(2, 30);
    EXPECT_EQ(chooser_cursor(), 0);
    type_keys(app, {keys::up, keys::up});
    chooser_key(keys::up);
    expect_chooser_from(0, 30);
    // Page Down goes 14 on, but no further than the last full page.
    chooser_key(keys::page_down);
    expect_chooser_from(14, 30);
    chooser_key(keys::page_down);
    expect_chooser_from(16, 30);
    chooser_key(keys::page_down);
    expect_chooser_from(16, 30);
    // Down on the bottom row stops at the last label.
    for (int i = 0; i < 13; i++)
        type_key(app, keys::down);
    chooser_key(keys::down);
    expect_chooser_from(16, 30);
    EXPECT_EQ(chooser_cursor(), 13);
    // Page Up goes 14 back, not below the first label; Ctrl-D and Ctrl-U
    // page as well.
    chooser_key(keys::page_up);
    expect_chooser_from(2, 30);
    chooser_key(keys::page_up);
    expect_chooser_from(0, 30);
    chooser_key(keys::page_up);
    expect_chooser_from(0, 30);
    chooser_key("\x04");
    expect_chooser_from(14, 30);
    chooser_key("\x15");
    expect_chooser_from(0, 30);
    // Down on the bottom row scrolls by one; Enter takes the row's label.
    chooser_key(keys::down);
    expect_chooser_from(1, 30);
    EXPECT_EQ(chooser_cursor(), 13);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, PORT_ROW + 1, MODEM_COL, "        L14", 5));

    // The modem login stays enabled when the line is written.
    leave(true);
    answer("y");
    std::string lines = port_lines(read("/etc/inittab"));
    EXPECT_NE(lines.find("me11:23:off:/etc/getty ttye11 L20\nmE11:23:respawn:/etc/getty ttyE11 L14\n"),
              std::string::npos)
        << lines;
}

TEST_F(GettySettings, FewLabelsLeaveBlankRowsThatCannotBeChosen)
{
    host_with(BOARD_ONE);
    write("/etc/ttydefs", "ALONGLABEL12345:9600::\n9600:9600:9600::9600\n# a comment\n\n2400NP:2400:2400::2400NP\n");
    open_screen();
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), "       9600");
    open_chooser();
    EXPECT_EQ(chooser_row(0), "ALONGLABEL12");
    EXPECT_EQ(chooser_row(1), "        9600");
    EXPECT_EQ(chooser_row(2), "      2400NP");
    for (int i = 3; i < CHOOSER_ROWS; i++)
        EXPECT_EQ(chooser_row(i), std::string(12, ' ')) << i;
    EXPECT_EQ(chooser_cursor(), 1);
    // Paging changes nothing; Down past the last label comes round to the top.
    for (std::string_view key : {keys::page_down, keys::page_up, keys::down, keys::down}) {
        chooser_key(key);
        EXPECT_EQ(chooser_row(0), "ALONGLABEL12");
    }
    EXPECT_EQ(chooser_cursor(), 0);
    type_key(app, keys::enter);
    // A label of 12 characters shows its first 11 in the grid.
    ASSERT_TRUE(wait_text(app, PORT_ROW + 1, NONMODEM_COL, "ALONGLABEL1", 5));
    leave(true);
    answer("y");
    EXPECT_NE(read("/etc/inittab").find("me11:23:off:/etc/getty ttye11 ALONGLABEL12\n"), std::string::npos);
}

TEST_F(GettySettings, WithoutTtydefsTheChooserIsEmptyAndEscLeavesIt)
{
    host_with(BOARD_ONE);
    ASSERT_EQ(remove(host_file(host, "/etc/ttydefs").c_str()), 0);
    open_screen();
    EXPECT_EQ(cell(1, NONMODEM_COL, 11), std::string(11, ' '));
    open_chooser();
    for (int i = 0; i < CHOOSER_ROWS; i++)
        EXPECT_EQ(chooser_row(i), std::string(12, ' ')) << i;
    for (std::string_view key : {keys::enter, keys::space, keys::down, keys::page_down, keys::up})
        chooser_key(key);
    EXPECT_GE(console_find(app.console, CHOOSER_HEADER), 0);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, CHOOSER_HEADER) < 0; }));
    leave(false);
}

TEST_F(GettySettings, F1ShowsWhereTheLabelsAreDefined)
{
    host_with(BOARD_ONE);
    open_screen();
    type_key(app, keys::f1);
    ASSERT_TRUE(wait_screen_text(app, "[ getty label definition ]", 5));
    int row = console_find(app.console, " The getty setting definition label is defined at the file ");
    ASSERT_GE(row, 0);
    EXPECT_NE(console_text(app.console, row + 1).find(" '/etc/ttydefs'. Please check this file for more detailed  "),
              std::string::npos);
    EXPECT_NE(console_text(app.console, row + 2).find(" settings such as initial-flags and next label, etc.       "),
              std::string::npos);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "getty label definition") < 0; }));
    ASSERT_TRUE(wait_quiet(app));
    expect_board(1, 8);
    EXPECT_EQ(cursor_port(NONMODEM_COL), 1);
    leave(false);
}

}  // namespace
