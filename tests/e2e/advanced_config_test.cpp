// The advanced configuration screen and the port feature settings it opens:
// the real administration utility on a fresh installed host whose tunables
// file configures boards, driven from the main menu.  Screen rows 0-24,
// columns 0-79.
//
// The advanced grid is 63 columns wide and 15 rows high, centred: window
// columns 8-70, rows 5-19; board b (0-3) sits on row 10 + 2b, its band cell
// from column 52.  The port feature grid is 76 by 16, centred: columns 2-77,
// rows 4-19; port p (0-7) sits on row 9 + p, the Rx, Tx and RTS/CTS cells
// from columns 24, 42 and 60.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// These texts are searched for in the console as they stand, so odd spellings such as Mappping and
// recommanded, and blanks at either end, must stay the same as the utility prints them.
const char TITLE[] = "Velmora Family Advanced Configuration";
const char HINT[] = "F1: Help   PgDn: Port Feature Settings   Esc: Exit";
const char PORT_TITLE[] = "Port Feature Settings";
const char PORT_HINT[] = "PgUp,PgDn:More Ports  Esc:Exit";
const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char HELP_TITLE[] = "[ Band/Speed Mappping Table ]";
const char REGISTERED[] = "Press any key to continue !";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char REBUILT_LATER[] = "Press any key to continue.";
const char NOT_ROOT_FIRST[] = " It is recommanded/needed that log in as a root to  ";

// The origins follow from centring on an 80 by 25 screen: (80 - 63) / 2 = 8 and (25 - 15) / 2 = 5.
constexpr int GRID_LEFT = 8, GRID_TOP = 5;
// Each column starts one past the end of the cell before it, the extra one being the divider: 9 +
// 10 + 1 = 20, 20 + 17 + 1 = 38, 38 + 13 + 1 = 52.
constexpr int NUMBER_COL = 9, TYPE_COL = 20, ADDRESS_COL = 38, BAND_COL = 52;
constexpr int PORT_LEFT = 2, PORT_TOP = 4;
// The same rule with cells of 8, 11, 17 and 17 characters: 3 + 8 + 1 = 12, 12 + 11 + 1 = 24, 24 +
// 17 + 1 = 42 and 42 + 17 + 1 = 60.
constexpr int MODEL_COL = 3, DEVICE_COL = 12, RX_COL = 24, TX_COL = 42, FLOW_COL = 60;

// Screen row of board b (0-3) in the advanced grid.
int board_row(int b)
{
    return 10 + 2 * b;
}
// Screen row of port p (0-7) in the port feature grid.
int port_row(int p)
{
    return 9 + p;
}

// The user a save is refused to.
constexpr int NOBODY = 65534;

// Board type codes used below.
constexpr int Q7A8_ISA = 1, Q7A4_ISA = 2, Q7A8_PCI = 7, QN7A2 = 9, Q7A4_PCI = 8, QN7C2V = 15;

// What the tunables file of a test host holds.
struct Tunables {
    int type[4] = {0, 0, 0, 0};
    int addr[4] = {0, 0, 0, 0};
    // 1 is the high band and 0 the low one.
    int band[4] = {1, 1, 1, 1};
    // Rx holds a code, where 0 is shown as 1 and 3 as 14, while Tx holds the shown number itself.
    int rx[32];
    int tx[32];
    int flow[32];
    Tunables()
    {
        for (int i = 0; i < 32; i++) {
            rx[i] = 3;
            tx[i] = 16;
            flow[i] = 0;
        }
    }
};

// The 45 lines of the tunables file holding t.
std::string space_c(const Tunables &t)
{
    std::ostringstream s;
    const char *defines[] = {"MaxCard\t\t4",       "MaxPort\t\t32",       "ON\t\t1",
                             "OFF\t\t0",           "Q7A8_BOARD\t\t1",     "Q7A4_BOARD\t\t2",
                             "QJ7A4K_BOARD\t\t6",  "Q7A8PCI_BOARD\t\t7",  "Q7A4PCI_BOARD\t\t8",
                             "QN7A2_BOARD\t\t9",   "QN7A4V_BOARD\t\t13",  "QN7A8V_BOARD\t\t14",
                             "QN7C2V_BOARD\t\t15", "QN7C4V_BOARD\t\t16",  "QN7A4KV_BOARD\t\t17",
                             "QN7E8V_BOARD\t\t18", "QN7A2VL_BOARD\t\t19", "QN7A2V_BOARD\t\t20"};
    for (const char *d : defines)
        s << "#define " << d << "\n";
    // The hex setting stays on the stream until std::dec. Without that reset, board type 15 would
    // be written as F further down.
    s << std::uppercase << std::hex << "unsigned short\tq7a8_baseAddr[MaxCard] = {0x" << t.addr[0] << ", 0x"
      << t.addr[1] << ", 0x" << t.addr[2] << ", 0x" << t.addr[3] << "};\n"
      << std::dec;
    s << "int\t\tq7a8_irq[MaxCard] = {0, 0, 0, 0};\n";
    s << "char\t\tq7a8_RTSCTSflow[MaxPort] = {\n";
    for (int b = 0; b < 4; b++) {
        s << "\t\t\t";
        // Entries are parted by a comma and a blank, which also end the first three rows; the very
        // last entry has neither.
        for (int p = 0; p < 8; p++)
            s << (t.flow[b * 8 + p] ? "ON" : "OFF") << (b == 3 && p == 7 ? "" : ", ");
        s << "\n";
    }
    s << "};\ntypedef struct q7a8_pci_devinfo {\n\tunsigned short BusNum;\n\tunsigned short DevNum;\n"
         "}Q7A8_PCI_DevInfo;\n";
    s << "Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{0,0},{0,0},{0,0},{0,0}};\n";
    s << "unsigned short\tq7a8_boardType[MaxCard]={" << t.type[0] << "," << t.type[1] << "," << t.type[2] << ","
      << t.type[3] << "};\n";
    s << "unsigned char\tq7a8_HighBaudrate[MaxCard]={" << t.band[0] << "," << t.band[1] << "," << t.band[2] << ","
      << t.band[3] << "};\n";
    const int *arrays[2] = {t.rx, t.tx};
    const char *names[2] = {"q7a8_RxFifo", "q7a8_TxFifo"};
    for (int a = 0; a < 2; a++) {
        s << "unsigned char\t\t" << names[a] << "[MaxPort] = {\n";
        for (int b = 0; b < 4; b++) {
            s << "\t\t\t";
            for (int p = 0; p < 8; p++)
                s << arrays[a][b * 8 + p] << (b == 3 && p == 7 ? "" : ", ");
            s << "\n";
        }
        s << "};\n";
    }
    return s.str();
}

class AdvancedConfig : public E2eTest {
protected:
    // A test fills this in before it calls make_host() or open_with(); later changes do not reach
    // the host's file.
    Tunables tunables;

    // Makes the host with the tunables file of the test.
    void make_host(const Tunables &t)
    {
        // start_host() comes first because the file belongs to the host it makes; the tunables
        // file is then replaced as a whole.
        ASSERT_TRUE(start_host(true));
        std::ofstream(host_file(host, "/etc/conf/pack.d/q7a8/space.c"), std::ios::trunc) << space_c(t);
    }

    // Starts the utility as uid (-1: as the harness) and waits for the menu.
    void start(int uid = -1)
    {
        SessionOptions opts = ruvaadm_options();
        opts.uid = uid;
        ASSERT_TRUE(start_program(opts));
        // Waiting for the menu keeps the first keys of a test from being typed before the utility
        // is ready for them.
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    }

    // Chooses " Advanced configuration " in the main menu.
    void choose_entry() { type_keys(app, {"a", keys::enter}); }

    // Opens the advanced grid and waits until its band column is drawn.
    void open_screen()
    {
        choose_entry();
        ASSERT_TRUE(wait_screen_text(app, TITLE));
        ASSERT_TRUE(wait_for(app, [](const Console &c) {
            if (console_find(c, HINT) < 0)
                return false;
            for (int b = 0; b < 4; b++)
                if (c.cells[board_row(b)][BAND_COL].reverse)
                    return true;
            return false;
        }));
        ASSERT_TRUE(wait_quiet(app));
    }

    // The row (0-3) whose band cell is highlighted, -1 for none, -2 for more than one.
    int highlighted_row() const
    {
        // The first highlighted row is kept and a further one turns the result into -2, which then
        // stays. Rows 0 and 2 highlighted give 0, then -2, so a leftover highlight fails a
        // comparison with a row number.
        int found = -1;
        for (int b = 0; b < 4; b++)
            if (cell_at(app, board_row(b), BAND_COL).reverse)
                found = found == -1 ? b : -2;
        return found;
    }

    // Makes the host, starts as root and opens the advanced grid.
    void open_with(const Tunables &t)
    {
        // The file must be in place before the utility starts, so that it reads the values of the
        // test.
        make_host(t);
        start();
        open_screen();
    }

    // These helpers read a whole cell from the console as it is at that moment. The expected text
    // therefore needs its padding blanks, and a wait has to come first when a key has just been
    // typed.
    std::string band(int b) const { return console_text(app.console, board_row(b), BAND_COL, 18); }
    std::string rx(int p) const { return console_text(app.console, port_row(p), RX_COL, 17); }
    std::string tx(int p) const { return console_text(app.console, port_row(p), TX_COL, 17); }
    std::string flow(int p) const { return console_text(app.console, port_row(p), FLOW_COL, 17); }
    std::string device(int p) const { return console_text(app.console, port_row(p), DEVICE_COL, 11); }

    // Waits until the band cell of board b shows text.
    bool wait_band(int b, const std::string &text)
    {
        return wait_for(app, [&](const Console &c) { return console_text(c, board_row(b), BAND_COL, 18) == text; });
    }

    // Waits until the cell at (row, col) is highlighted.
    bool wait_highlight(int row, int col)
    {
        return wait_for(app, [=](const Console &c) { return c.cells[row][col].reverse; });
    }

    // Waits until the device cell of port 1 names the board's nodes.
    bool wait_port_page(const std::string &first_device)
    {
        // The hint is the same on every page, so the device name of port 1 is what tells one
        // board's page from another: ttye11 for the first board, then ttyf11, ttyg11 and ttyh11.
        return wait_for(app, [&](const Console &c) {
            return console_find(c, PORT_HINT) >= 0 && console_text(c, port_row(0), DEVICE_COL, 11) == first_device;
        });
    }

    // Opens the port feature settings with Page Down.
    void open_ports(const std::string &first_device)
    {
        type_key(app, keys::page_down);
        ASSERT_TRUE(wait_port_page(first_device));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Leaves the port feature settings back to the advanced grid.
    void close_ports()
    {
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, PORT_HINT) < 0; }));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Leaves the advanced grid with Esc and waits for the save question.
    void leave_to_question()
    {
        // Usable only after a real change. With nothing changed the grid closes without a
        // question, and this wait would fail; such tests type Esc and call wait_menu().
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    }

    // Waits until the advanced grid is gone and the main menu is back.
    void wait_menu()
    {
        // All three conditions are checked on the same console state, so a screen that is only
        // partly redrawn does not pass for the menu.
        ASSERT_TRUE(wait_for(app, [](const Console &c) {
            return console_find(c, TITLE) < 0 && console_find(c, SAVE_QUESTION) < 0 &&
                   console_find(c, "MAIN MENU") >= 0;
        }));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Leaves the main menu after a save: registration, rebuild question answered n, exit.
    void exit_registering()
    {
        // Each key is sent once its own prompt is on the screen. The prompts come one after the
        // other, and a key typed too early could answer the wrong one.
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, REGISTERED));
        type_key(app, " ");
        ASSERT_TRUE(wait_screen_text(app, REBUILD_QUESTION));
        type_key(app, "n");
        ASSERT_TRUE(wait_screen_text(app, REBUILT_LATER));
        type_key(app, " ");
        ASSERT_TRUE(wait_exit(app));
        EXPECT_EQ(app.exit_status, 0);
    }

    // Leaves the main menu when nothing was saved: no registration.
    void exit_plain()
    {
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_exit(app));
        EXPECT_EQ(app.exit_status, 0);
        // The search covers all the output of the session and not just the present screen, so a
        // notice that came and went would be found as well.
        EXPECT_EQ(app.output.find("configuration is changed or set"), std::string::npos);
    }

    // Line n (1-45) of the host's tunables file.
    std::string space_line(int n)
    {
        // Lines are counted from 1: 22 to 25 hold RTS/CTS for eight ports each, 32 the board
        // types, 33 the bands, 35 to 38 the Rx values and 41 to 44 the Tx values.
        std::istringstream in(host_read(host, "/etc/conf/pack.d/q7a8/space.c"));
        std::string line;
        for (int i = 0; i < n && std::getline(in, line); i++) {
        }
        return line;
    }
};

// Band cells as the grid shows them.
const std::string LOW = "      Low Band    ";
const std::string HIGH = "     High Band    ";
// open_screen() compares with the same text written out, so the two must be changed together.
const std::string NO_BAND = "       ------     ";

// --- The advanced grid -------------------------------------------------------

TEST_F(AdvancedConfig, LayoutShowsEveryBoardRow)
{
    // The four rows cover the address cell's cases: an ISA board with an address, no board, a PCI
    // board that is not found, and an ISA board whose address is 0, which is shown blank.
    tunables.type[0] = Q7A8_ISA;
    tunables.addr[0] = 0x180;
    tunables.band[0] = 0;
    tunables.type[2] = QN7A2;
    tunables.type[3] = Q7A4_ISA;
    open_with(tunables);

    // The bytes are box drawing characters of code page 437: the two upper corners of a double
    // frame with 61 bars between them, 63 columns in all.
    EXPECT_EQ(console_text(app.console, GRID_TOP, GRID_LEFT, 63), "\xC9" + std::string(61, '\xCD') + "\xBB");
    int col = -1;
    EXPECT_EQ(console_find(app.console, TITLE, &col), GRID_TOP + 1);
    // sizeof counts the closing null, hence the - 1. The title has 37 characters, so it starts (63
    // - 37) / 2 = 13 columns into the grid, at column 21.
    EXPECT_EQ(col, GRID_LEFT + (63 - static_cast<int>(sizeof TITLE - 1)) / 2);
    EXPECT_EQ(console_text(app.console, 8, NUMBER_COL, 10), " Board No.");
    EXPECT_EQ(console_text(app.console, 8, TYPE_COL, 17), "    Board Type   ");
    EXPECT_EQ(console_text(app.console, 8, ADDRESS_COL, 13), " I/O Address ");
    EXPECT_EQ(console_text(app.console, 8, BAND_COL, 18), " Baudrate Mapping ");
    EXPECT_EQ(console_find(app.console, HINT), 18);
    EXPECT_EQ(console_text(app.console, 19, GRID_LEFT, 1), "\xC8");

    struct Row {
        const char *type, *address, *band;
    } rows[4] = {
        {" Q7A8 ISA Series ", "          180", LOW.c_str()},
        {"     None        ", " ----------- ", NO_BAND.c_str()},
        {" QN-7A2 Series   ", "  Not Found  ", HIGH.c_str()},
        {" Q7A4 ISA Series ", "             ", HIGH.c_str()},
    };
    for (int b = 0; b < 4; b++) {
        // The board number is a single digit at index 5 of a cell that is otherwise blank, and it
        // counts from 1.
        std::string number(10, ' ');
        number[5] = static_cast<char>('1' + b);
        EXPECT_EQ(console_text(app.console, board_row(b), NUMBER_COL, 10), number) << b;
        EXPECT_EQ(console_text(app.console, board_row(b), TYPE_COL, 17), rows[b].type) << b;
        EXPECT_EQ(console_text(app.console, board_row(b), ADDRESS_COL, 13), rows[b].address) << b;
        EXPECT_EQ(band(b), rows[b].band) << b;
    }
    // The band of board 1 is highlighted; display-only cells are white on blue.
    EXPECT_TRUE(cell_at(app, board_row(0), BAND_COL).reverse);
    EXPECT_EQ(cell_at(app, board_row(0), TYPE_COL).fg, 37);
    EXPECT_EQ(cell_at(app, board_row(0), TYPE_COL).bg, 44);

    type_key(app, keys::esc);
    wait_menu();
    EXPECT_LT(console_find(app.console, SAVE_QUESTION), 0);
    exit_plain();
}

TEST_F(AdvancedConfig, NoBoardConfiguredGivesTheNotice)
{
    // The untouched tunables have type 0 for all four boards. The test uses choose_entry() because
    // open_screen() would wait for a title that must not appear.
    make_host(tunables);
    start();
    choose_entry();
    ASSERT_TRUE(wait_screen_text(app, "Not any RUVA Velmora Family Board is installed!"));
    EXPECT_LT(console_find(app.console, TITLE), 0);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Not any RUVA") < 0; }));
    exit_plain();
}

TEST_F(AdvancedConfig, MissingDriverPackageGivesTheDriverBox)
{
    tunables.type[0] = Q7A8_ISA;
    make_host(tunables);
    start();
    // The driver file is removed while the main menu is already up, so the box shows that its
    // presence is tested when the entry is chosen. The result of unlink() also proves that the
    // file was there before.
    ASSERT_EQ(unlink(host_file(host, "/etc/conf/pack.d/q7a8/Driver.o").c_str()), 0);
    choose_entry();
    ASSERT_TRUE(wait_screen_text(app, "RUVA Velmora Family device driver is not installed !"));
    EXPECT_GE(console_find(app.console, "RUVA Velmora Family driver is installed first."), 0);
    EXPECT_LT(console_find(app.console, TITLE), 0);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "is not installed") < 0; }));
    exit_plain();
}

TEST_F(AdvancedConfig, BandChangesBySpaceAndMenuAndRowsWithoutBoardStayInert)
{
    tunables.type[0] = Q7A8_ISA;
    tunables.band[0] = 0;
    tunables.type[2] = Q7A8_PCI;
    open_with(tunables);
    ASSERT_EQ(band(0), LOW);

    type_key(app, keys::space);
    ASSERT_TRUE(wait_band(0, HIGH));

    // Enter offers the two bands only, centred, from row 10, on the present one.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, 12, 34, "  High Band "));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_text(app.console, 10, 32, 16), std::string("\xC9").append(14, '\xCD').append("\xBB"));
    EXPECT_EQ(console_text(app.console, 11, 34, 12), "   Low Band ");
    EXPECT_EQ(console_text(app.console, 13, 32, 1), "\xC8");
    EXPECT_TRUE(cell_at(app, 12, 34).reverse);
    type_keys(app, {keys::up, keys::enter});
    ASSERT_TRUE(wait_band(0, LOW));

    // The row of board 2 has no board: Space and the menu leave it dashed.
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(board_row(1), BAND_COL));
    type_key(app, keys::space);
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(band(1), NO_BAND);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, 11, 34, "   Low Band "));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_band(1, NO_BAND));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(band(1), NO_BAND);

    // Changed and changed back: nothing to ask.
    type_key(app, keys::esc);
    wait_menu();
    EXPECT_EQ(app.output.find(SAVE_QUESTION), std::string::npos);
    exit_plain();
}

// A row without a board is an ordinary stop of the cursor, from the first
// row on, but whatever is done there never reaches the board's band: Space
// and the band menu (which offers the two bands only) leave the dashes, and
// Page Down there opens the first configured board.
TEST_F(AdvancedConfig, RowsWithoutBoardTakeTheCursorButChangeNoBand)
{
    tunables.type[1] = Q7A4_ISA;
    tunables.type[3] = Q7A8_ISA;
    tunables.band[1] = 0;
    tunables.band[2] = 0;
    open_with(tunables);
    EXPECT_EQ(highlighted_row(), 0);
    for (int b : {0, 2})
        EXPECT_EQ(band(b), NO_BAND) << b;

    // Every row takes the cursor, both ways round.
    const std::string_view steps[] = {keys::down, keys::down, keys::down, keys::down, keys::up, keys::up};
    const int expected[] = {1, 2, 3, 0, 3, 2};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        type_key(app, steps[i]);
        ASSERT_TRUE(wait_highlight(board_row(expected[i]), BAND_COL));
        ASSERT_TRUE(wait_quiet(app));
        EXPECT_EQ(highlighted_row(), expected[i]);
    }

    // Page Down on the row of slot 3 opens board 2, the first with a board.
    open_ports("ttyf11/F11 ");
    close_ports();
    ASSERT_TRUE(wait_highlight(board_row(2), BAND_COL));

    // On slots 3 and 1: Space, then each band from the menu of two.
    for (int b : {2, 0}) {
        SCOPED_TRACE(b);
        if (b == 0) {
            type_keys(app, {keys::up, keys::up});
            ASSERT_TRUE(wait_highlight(board_row(0), BAND_COL));
        }
        type_key(app, keys::space);
        ASSERT_TRUE(wait_quiet(app));
        EXPECT_EQ(band(b), NO_BAND);
        for (std::string_view pick : {keys::up, keys::down}) {
            type_key(app, keys::enter);
            ASSERT_TRUE(wait_text(app, 12, 34, "  High Band "));
            ASSERT_TRUE(wait_quiet(app));
            EXPECT_EQ(console_text(app.console, 11, 34, 12), "   Low Band ");
            EXPECT_EQ(console_text(app.console, 13, 32, 1), "\xC8");
            EXPECT_TRUE(cell_at(app, 12, 34).reverse);
            type_keys(app, {pick, keys::enter});
            ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_text(c, 11, 34, 12) != "   Low Band "; }));
            ASSERT_TRUE(wait_quiet(app));
            EXPECT_EQ(band(b), NO_BAND);
        }
    }

    // Nothing of it reaches the tunables, though board 2's own change does.
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(board_row(1), BAND_COL));
    type_key(app, keys::space);
    ASSERT_TRUE(wait_band(1, HIGH));
    leave_to_question();
    type_key(app, "y");
    wait_menu();
    exit_registering();
    EXPECT_EQ(space_line(32), "unsigned short\tq7a8_boardType[MaxCard]={0,2,0,1};");
    EXPECT_EQ(space_line(33), "unsigned char\tq7a8_HighBaudrate[MaxCard]={1,1,0,1};");
}

TEST_F(AdvancedConfig, SavedChangesReachTheTunablesFileAtExit)
{
    tunables.type[0] = Q7A8_ISA;
    tunables.type[1] = Q7A4_ISA;
    // These are the eight ports of the second board. They start at code 0, shown as 1, so that 14
    // is not yet on their page when the menu with that entry is waited for.
    for (int i = 8; i < 16; i++)
        tunables.rx[i] = 0;
    open_with(tunables);

    type_key(app, keys::space);
    ASSERT_TRUE(wait_band(0, LOW));

    // Board 1, port 1: Rx 14 wraps to 1, Tx 12 by its hotkey, RTS/CTS on.
    open_ports("ttye11/E11 ");
    EXPECT_EQ(rx(0), "       14        ");
    type_key(app, keys::space);
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return rx(0) == "        1        "; }));
    type_keys(app, {keys::tab, keys::enter});
    ASSERT_TRUE(wait_screen_text(app, "   16   "));
    // The hotkeys run like hex digits: c is 12 here, and e is 14 in the Rx menu below. Enter then
    // takes the entry.
    type_key(app, "c");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return tx(0) == "       12        "; }));
    type_keys(app, {keys::tab, keys::space});
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return flow(0) == "     Enable      "; }));

    // Board 2, port 3: Rx 14 by its hotkey in the menu.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_port_page("ttyf11/F11 "));
    // The new page keeps the cursor in the RTS/CTS column of port 1, so two steps left reach Rx
    // and two steps down reach port 3.
    type_keys(app, {keys::left, keys::left, keys::down, keys::down, keys::enter});
    ASSERT_TRUE(wait_screen_text(app, "   14   "));
    type_keys(app, {"e", keys::enter});
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return rx(2) == "       14        "; }));
    close_ports();

    leave_to_question();
    type_key(app, "y");
    wait_menu();
    // The answer y by itself is not the end of the save: the file is examined after the utility
    // has gone through registration and exited.
    exit_registering();

    EXPECT_EQ(space_line(22), "\t\t\tON, OFF, OFF, OFF, OFF, OFF, OFF, OFF, ");
    EXPECT_EQ(space_line(32), "unsigned short\tq7a8_boardType[MaxCard]={1,2,0,0};");
    EXPECT_EQ(space_line(33), "unsigned char\tq7a8_HighBaudrate[MaxCard]={0,1,1,1};");
    EXPECT_EQ(space_line(35), "\t\t\t0, 3, 3, 3, 3, 3, 3, 3, ");
    // The second board's row: port 3 now has code 3 for the chosen 14, and its neighbours keep the
    // 0 they started with.
    EXPECT_EQ(space_line(36), "\t\t\t0, 0, 3, 0, 0, 0, 0, 0, ");
    EXPECT_EQ(space_line(41), "\t\t\t12, 16, 16, 16, 16, 16, 16, 16, ");
}

TEST_F(AdvancedConfig, AnsweringNoRestoresTheStateAtEntry)
{
    tunables.type[0] = Q7A8_ISA;
    open_with(tunables);
    // Taken before any key changes a value and compared byte by byte after the exit.
    std::string before = host_read(host, "/etc/conf/pack.d/q7a8/space.c");

    // Only an Rx trigger changes: the question is still asked.
    open_ports("ttye11/E11 ");
    type_key(app, keys::space);
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return rx(0) == "        1        "; }));
    close_ports();
    leave_to_question();

    // Any other key repeats the question.
    auto asked = [this] {
        // Counts the question in the whole output so far. The search goes on one character after
        // each hit, so every showing is counted, including those no longer on the screen.
        int n = 0;
        for (size_t at = app.output.find(SAVE_QUESTION); at != std::string::npos;
             at = app.output.find(SAVE_QUESTION, at + 1))
            n++;
        return n;
    };
    // The count so far serves as the base, so the checks below depend on new showings alone and
    // not on how often the text was written up to here.
    int shown = asked();
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [&](const Console &) { return asked() > shown; }));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_for(app, [&](const Console &) { return asked() > shown + 1; }));
    // The upper case letter is accepted as well; the neighbouring tests answer with y and Y.
    type_key(app, "N");
    wait_menu();

    // Opening the grid again in the same session shows the values held in memory, so this proves
    // that the answer put them back and did not merely skip the file.
    open_screen();
    open_ports("ttye11/E11 ");
    EXPECT_EQ(rx(0), "       14        ");
    close_ports();
    type_key(app, keys::esc);
    wait_menu();
    // The two repeats are the only further showings. Leaving the reopened screen added none, so
    // the restored values count as unchanged.
    EXPECT_EQ(asked(), shown + 2);
    exit_plain();
    EXPECT_EQ(host_read(host, "/etc/conf/pack.d/q7a8/space.c"), before);
}

TEST_F(AdvancedConfig, YesFromAnotherUserIsRefusedAndRestores)
{
    SKIP_UNLESS_ROOT("running the utility as another user");
    tunables.type[0] = Q7A8_ISA;
    make_host(tunables);
    start(NOBODY);
    open_screen();
    type_key(app, keys::space);
    ASSERT_TRUE(wait_band(0, LOW));
    leave_to_question();
    type_key(app, "Y");
    ASSERT_TRUE(wait_screen_text(app, NOT_ROOT_FIRST));
    int row = console_find(app.console, NOT_ROOT_FIRST);
    EXPECT_GE(console_find(app.console, " execute ruvaadm. Changes maked here cannot be saved"), row + 1);
    EXPECT_EQ(console_find(app.console, " because the right is not enough. Please login as   "), row + 2);
    EXPECT_EQ(console_find(app.console, " a root again to set Ruva Velmora Family Boards.    "), row + 3);
    EXPECT_GE(console_find(app.console, "[ Message ]"), 0);
    type_key(app, " ");
    wait_menu();

    open_screen();
    EXPECT_EQ(band(0), HIGH);
    type_key(app, keys::esc);
    wait_menu();
    exit_plain();
}

TEST_F(AdvancedConfig, HelpPagesTurnWithPageKeysAndCloseWithEsc)
{
    tunables.type[0] = Q7A8_ISA;
    open_with(tunables);
    // The pages are told apart by their first text line, 54 characters read from row 1, column 13.
    const std::string page1 = "#          *** High Speed/Normal Speed ***           #";
    const std::string page1_end = "#     << PgUp/PgDown: More Info   ESC: Exit >>       #";
    const std::string page2 = "# as defined in the below table.                     #";
    const std::string page3 = "+--------+-----+------< Real Baud Rate (bps) >-------+";
    const std::string page3_end = "      << PgUp/PgDown: More Info   ESC: Exit >>        ";
    auto first_line = [this] { return console_text(app.console, 1, 13, 54); };

    type_key(app, keys::f1);
    ASSERT_TRUE(wait_text(app, 21, 13, page1_end));
    ASSERT_TRUE(wait_quiet(app));
    int col = -1;
    EXPECT_EQ(console_find(app.console, HELP_TITLE, &col), 0);
    // The title has 29 characters, so with whole number division it starts at 12 + (54 - 29) / 2 =
    // 24.
    EXPECT_EQ(col, 12 + (54 - static_cast<int>(sizeof HELP_TITLE - 1)) / 2);
    EXPECT_EQ(cell_at(app, 0, col).fg, 33);
    // Single line corners at row 0, column 12 and row 22, column 67 leave 21 rows of 54 characters
    // for the text.
    EXPECT_EQ(console_text(app.console, 0, 12, 1), "\xDA");
    EXPECT_EQ(console_text(app.console, 22, 67, 1), "\xD9");
    EXPECT_EQ(first_line(), page1);
    EXPECT_EQ(cell_at(app, 1, 13).fg, 37);

    // There is no page before the first, so no new text can be waited for; the line is compared
    // once the screen has settled.
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(first_line(), page1);
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, 1, 13, page2));
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, 1, 13, page3));
    ASSERT_TRUE(wait_text(app, 21, 13, page3_end));
    // On the last page a further Page Down and unrelated keys must do nothing. The single Page Up
    // that follows reaches page 2, so the extra Page Down was not counted either.
    type_keys(app, {keys::page_down, "x", keys::enter});
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(first_line(), page3);
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_text(app, 1, 13, page2));

    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, HELP_TITLE) < 0; }));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_GE(console_find(app.console, TITLE), 0);
    EXPECT_EQ(band(0), HIGH);
    type_key(app, keys::esc);
    wait_menu();
    exit_plain();
}

// --- The port feature settings -----------------------------------------------

TEST_F(AdvancedConfig, PortPagesFollowTheBoardsAndTheirPortCounts)
{
    // The types give pages of eight, four and two ports, with a gap at board 2 that both page keys
    // have to jump.
    tunables.type[0] = Q7A8_ISA;
    tunables.type[2] = Q7A4_PCI;
    tunables.type[3] = QN7A2;
    open_with(tunables);

    open_ports("ttye11/E11 ");
    EXPECT_EQ(console_text(app.console, PORT_TOP, PORT_LEFT, 76), "\xC9" + std::string(74, '\xCD') + "\xBB");
    EXPECT_EQ(console_find(app.console, PORT_TITLE), PORT_TOP + 1);
    EXPECT_EQ(console_text(app.console, 7, MODEL_COL, 8), "  Model ");
    EXPECT_EQ(console_text(app.console, 7, DEVICE_COL, 11), "Device Name");
    EXPECT_EQ(console_text(app.console, 7, RX_COL, 17), " Rx FIFO Trigger ");
    EXPECT_EQ(console_text(app.console, 7, TX_COL, 17), " Tx FIFO Trigger ");
    EXPECT_EQ(console_text(app.console, 7, FLOW_COL, 17), " RTS/CTS flowctl ");
    EXPECT_EQ(console_find(app.console, PORT_HINT), 18);
    EXPECT_EQ(console_text(app.console, 19, PORT_LEFT, 1), "\xC8");
    for (int p = 0; p < 8; p++) {
        // The letter after tty stands for the board and the last digit for the port, counted from
        // 1; the same name follows in capitals. Port index 0 gives ttye11/E11.
        std::string name = "ttye1" + std::to_string(p + 1) + "/E1" + std::to_string(p + 1) + " ";
        EXPECT_EQ(console_text(app.console, port_row(p), MODEL_COL, 8), "Q7A8 ISA") << p;
        EXPECT_EQ(device(p), name) << p;
        EXPECT_EQ(rx(p), "       14        ") << p;
        EXPECT_EQ(tx(p), "       16        ") << p;
        EXPECT_EQ(flow(p), "     Disable     ") << p;
    }
    EXPECT_TRUE(cell_at(app, port_row(0), RX_COL).reverse);

    // From port 6 of an 8-port board to a 4-port board (board 2 is skipped):
    // the cursor goes to port 1.
    type_keys(app, {keys::down, keys::down, keys::down, keys::down, keys::down});
    ASSERT_TRUE(wait_highlight(port_row(5), RX_COL));
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_port_page("ttyg11/G11 "));
    ASSERT_TRUE(wait_highlight(port_row(0), RX_COL));
    // With four ports, index 3 is the last real one and index 4 the first dashed one.
    EXPECT_EQ(console_text(app.console, port_row(3), MODEL_COL, 8), "Q7A4 PCI");
    EXPECT_EQ(console_text(app.console, port_row(4), MODEL_COL, 8), " ------ ");

    // A 2-port board: ports 3 to 8 are dashed and cannot be reached.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_port_page("ttyh11/H11 "));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_text(app.console, port_row(1), MODEL_COL, 8), "QN-7A2  ");
    EXPECT_EQ(device(1), "ttyh12/H12 ");
    for (int p = 2; p < 8; p++) {
        EXPECT_EQ(console_text(app.console, port_row(p), MODEL_COL, 8), " ------ ") << p;
        EXPECT_EQ(device(p), " --------- ") << p;
        EXPECT_EQ(rx(p), "     ------      ") << p;
        EXPECT_EQ(tx(p), "     ------      ") << p;
        EXPECT_EQ(flow(p), "     -------     ") << p;
        EXPECT_EQ(cell_at(app, port_row(p), RX_COL).fg, 37) << p;
    }
    // From port 1 the first Down reaches port 2, and the second wraps to port 1 instead of
    // entering the dashed rows.
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(port_row(1), RX_COL));
    type_key(app, keys::down);
    ASSERT_TRUE(wait_highlight(port_row(0), RX_COL));
    // Up wraps from port 1 to port 2, and the two Tabs go over Tx to RTS/CTS in the same row.
    type_keys(app, {keys::up, keys::tab, keys::tab});
    ASSERT_TRUE(wait_highlight(port_row(1), FLOW_COL));

    // No board after the last; Page Up goes back over the gap.
    type_key(app, keys::page_down);
    // The page must stay as it is, so there is no change to wait for; the device name is compared
    // after the output has settled.
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(device(0), "ttyh11/H11 ");
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_port_page("ttyg11/G11 "));
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_port_page("ttye11/E11 "));
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(device(0), "ttye11/E11 ");

    close_ports();
    EXPECT_GE(console_find(app.console, TITLE), 0);
    type_key(app, keys::esc);
    wait_menu();
    EXPECT_EQ(app.output.find(SAVE_QUESTION), std::string::npos);
    exit_plain();
}

TEST_F(AdvancedConfig, PageDownOnARowWithoutBoardShowsTheOnlyBoard)
{
    tunables.type[1] = Q7A4_ISA;
    open_with(tunables);
    ASSERT_TRUE(cell_at(app, board_row(0), BAND_COL).reverse);
    EXPECT_EQ(band(0), NO_BAND);

    open_ports("ttyf11/F11 ");
    for (auto key : {keys::page_down, keys::page_up}) {
        type_key(app, key);
        ASSERT_TRUE(wait_quiet(app));
        EXPECT_GE(console_find(app.console, PORT_HINT), 0);
        EXPECT_EQ(device(0), "ttyf11/F11 ");
    }
    close_ports();

    // Ctrl-D opens the settings too.
    type_key(app, "\x04");
    ASSERT_TRUE(wait_port_page("ttyf11/F11 "));
    close_ports();
    type_key(app, keys::esc);
    wait_menu();
    exit_plain();
}

TEST_F(AdvancedConfig, BoardOfATypeNotOfferedShowsOnlyDashes)
{
    // This code is not 0, so the screen opens instead of giving the notice about no board, but the
    // model list does not offer it and the row is shown like None.
    tunables.type[0] = QN7C2V;
    open_with(tunables);
    EXPECT_EQ(console_text(app.console, board_row(0), TYPE_COL, 17), "     None        ");
    EXPECT_EQ(console_text(app.console, board_row(0), ADDRESS_COL, 13), " ----------- ");
    EXPECT_EQ(band(0), NO_BAND);

    // No port of this board has a device name, so the dashed cell is the text to wait for.
    open_ports(" --------- ");
    for (int p = 0; p < 8; p++) {
        EXPECT_EQ(console_text(app.console, port_row(p), MODEL_COL, 8), " ------ ") << p;
        EXPECT_EQ(rx(p), "     ------      ") << p;
    }
    // These keys would change or move something on a normal page; here the cells have to remain
    // dashed, and leaving must not bring up the save question.
    type_keys(app, {keys::space, keys::enter, keys::down, keys::tab, keys::space});
    ASSERT_TRUE(wait_quiet(app));
    for (int p = 0; p < 8; p++) {
        EXPECT_EQ(rx(p), "     ------      ") << p;
        EXPECT_EQ(tx(p), "     ------      ") << p;
        EXPECT_EQ(flow(p), "     -------     ") << p;
    }
    close_ports();
    type_key(app, keys::esc);
    wait_menu();
    EXPECT_EQ(app.output.find(SAVE_QUESTION), std::string::npos);
    exit_plain();
}

TEST_F(AdvancedConfig, HandEditedValuesOutOfRangeAreShownAndSavedAsTheNearestChoice)
{
    tunables.type[0] = Q7A4_ISA;
    // Each value is outside its choices and is brought to the nearest end: band 7 to 1, Rx code 9
    // to 3 (shown as 14), Tx 0 to 1 and Tx 40 to 16.
    tunables.band[0] = 7;
    tunables.rx[0] = 9;
    tunables.tx[0] = 0;
    tunables.tx[1] = 40;
    open_with(tunables);
    EXPECT_EQ(band(0), HIGH);

    open_ports("ttye11/E11 ");
    EXPECT_EQ(rx(0), "       14        ");
    EXPECT_EQ(tx(0), "        1        ");
    EXPECT_EQ(tx(1), "       16        ");
    // The Tx cell of port 1 can be changed like any other.
    type_keys(app, {keys::tab, keys::space});
    // Space steps on from the adjusted value 1 to 2, which also gives the change needed for the
    // save question.
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return tx(0) == "        2        "; }));
    close_ports();

    leave_to_question();
    type_key(app, "y");
    wait_menu();
    exit_registering();
    // The band was not touched on the screen, yet the file now has 1 where it had 7: the save
    // writes the adjusted values, as the next two lines show for Rx and for the Tx value of port
    // 2.
    EXPECT_EQ(space_line(33), "unsigned char\tq7a8_HighBaudrate[MaxCard]={1,1,1,1};");
    EXPECT_EQ(space_line(35), "\t\t\t3, 3, 3, 3, 3, 3, 3, 3, ");
    EXPECT_EQ(space_line(41), "\t\t\t2, 16, 16, 16, 16, 16, 16, 16, ");
}

}  // namespace
