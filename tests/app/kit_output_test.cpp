// The exact bytes the window kit writes: the main menu, message boxes and a
// notice, grids, lists and panels, each opened, run over a typed key script
// and closed.  The expected output of every case is a file in kit_output/
// beside this test; with RUVA_WRITE_KIT_OUTPUT=1 in the environment the test
// writes those files instead of comparing (only for a change that means to
// alter what the kit sends).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/main_menu.h"
#include "screen/grid.h"
#include "screen/keyboard.h"
#include "screen/list.h"
#include "screen/menu.h"
#include "screen/msgbox.h"
#include "screen/panel.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "tests/screen/screen_capture.h"

namespace {

// The folder of the expected outputs, beside this source file.
std::string golden_path(const std::string &name)
{
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/kit_output/" + name + ".out";
}

// Bytes as text: printable ASCII as itself, everything else as \xHH, a new
// line after every escape sequence start so that a difference is easy to find.
std::string readable(const std::string &bytes)
{
    std::string s;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c == 0x1B)
            s += "\n";
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

class KitOutput : public ScreenCapture {
protected:
    void SetUp() override
    {
        ScreenCapture::SetUp();
        alarm(20);
    }

    void TearDown() override
    {
        alarm(0);
        int left = 0;
        ioctl(keys_[0], FIONREAD, &left);
        EXPECT_EQ(left, 0) << "keys of the script were not read";
        ScreenCapture::TearDown();
    }

    // Queues KeyCodes as typed: bytes below 256 as themselves, others as
    // ESC [ and the last byte.  A lone Esc only goes last in a script.
    void keys(std::initializer_list<int> codes)
    {
        std::string bytes;
        for (int k : codes) {
            if (k >= 256) {
                bytes += '\033';
                bytes += '[';
                bytes += static_cast<char>(k - 256);
            } else {
                bytes += static_cast<char>(k);
            }
        }
        type(bytes);
    }

    // Compares what was written since the last check with kit_output/NAME.out.
    void pin(const std::string &name)
    {
        std::string got = output();
        std::string path = golden_path(name);
        const char *write = getenv("RUVA_WRITE_KIT_OUTPUT");
        if (write && strcmp(write, "1") == 0) {
            std::ofstream(path, std::ios::binary) << got;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << "no expected output " << path;
        std::stringstream want;
        want << in.rdbuf();
        EXPECT_EQ(readable(got), readable(want.str())) << name;
    }
};

MenuItem type_items[3] = {{1, "ISA", 0, 0, 0}, {1, "PCI", 0, 0, 0}, {1, "None", 0, 0, 0}};
MenuItem irq_items[4] = {{1, "3", 0, 0, 0}, {1, "5", 0, 0, 0}, {1, "10", 0, 0, 0}, {1, "15", 0, 0, 0}};

// The main menu, moved over with every movement key, a hotkey, then chosen.
TEST_F(KitOutput, MainMenu)
{
    main_menu.current = 0;
    main_menu.first_visible = 0;
    main_menu.left = main_menu.top = -1;
    menu_open(&main_menu);
    pin("main_menu_open");
    keys({KEY_DOWN, KEY_DOWN, KEY_UP, KEY_END, KEY_HOME, KEY_PGDN, KEY_PGUP, KEY_UP, KEY_DOWN, 'p', 'T', KEY_ENTER});
    EXPECT_EQ(menu_run(), 3);
    pin("main_menu_run");
    menu_close();
    pin("main_menu_close");
}

// A scrolling menu without title, with disabled items and hints.
TEST_F(KitOutput, ScrollingMenu)
{
    static MenuItem items[9] = {
        {1, "One", 'O', 0, 0},   {0, "Two", 'W', 0, 0},   {1, "Three", 'H', 0, 0},
        {1, "Four", 'F', 0, 0},  {0, "Five", 'I', 0, 0},  {1, "Six", 'S', 0, 0},
        {1, "Seven", 'V', 0, 0}, {1, "Eight", 'E', 0, 0}, {1, "Nine", 256 + 'P', 0, 0},
    };
    Menu menu{-1, 3, nullptr, 9, 0, 0, nullptr, 4, items, {"Enter:Select", "Esc:Exit"}, 0};
    menu_open(&menu);
    keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_END, KEY_DOWN,
          KEY_UP, KEY_HOME, KEY_UP, 'v', KEY_CTRL_T});
    EXPECT_EQ(menu_run(), KEY_CTRL_T);
    keys({'s', KEY_PGDN, KEY_F1});
    EXPECT_EQ(menu_run(), 8);
    keys({KEY_ESC});
    EXPECT_EQ(menu_run(), KEY_EXIT);
    menu_close();
    keys({KEY_UP, KEY_ENTER});
    EXPECT_EQ(menu_popup(&menu, 7), 6);
    pin("scrolling_menu");
}

// Message boxes: plain, titled and scrolling, and a notice.
TEST_F(KitOutput, MessageBoxes)
{
    msgbox_open(60, 4);
    msgbox_add_line("First line of the box");
    msgbox_add_line("A line that is longer than the sixty columns of the box, so it is cut in two");
    msgbox_add_line("Third");
    msgbox_add_line("Fourth scrolls");
    msgbox_close();
    pin("msgbox_plain");
    msgbox_open_titled(40, 2, " Warning ");
    msgbox_add_line("Press any key to continue...");
    msgbox_close();
    pin("msgbox_titled");
    keys({'x'});
    EXPECT_EQ(notice("The configuration has been saved."), 'x');
    pin("notice");
}

// A grid of four boards with lines between cells, a title and hints.
class KitGrid : public KitOutput {
protected:
    Menu type_menu{-1, -1, nullptr, 3, 0, 0, nullptr, 3, type_items, {}, 0};
    Menu irq_menu{-1, -1, nullptr, 4, 0, 0, nullptr, 4, irq_items, {}, 0};
    char board[4][6] = {}, kind[4][11] = {}, addr[4][7] = {}, irq[4][5] = {}, pass[4][9] = {};
    GridColumn cols[5] = {};
    FormGrid grid{};

    void build(int flags, const char *title)
    {
        cols[0] = {GRID_DISPLAY, "Board", 4, 0, {}, {}, 0, {}, {5, 5, 5, 5}, {}};
        cols[1] = {GRID_CHOICE, "Type", 4, 0, {}, {0, 1, 2, 0}, 0, {}, {10, 10, 10, 10}, {}};
        cols[2] = {GRID_TEXT, "Addr", 4, 0, {}, {}, 0, {}, {6, 6, 6, 6}, {}};
        cols[3] = {GRID_SECRET, "", 4, 0, {}, {0, 0, 0, -1}, 0, {}, {8, 8, 8, 8}, {}};
        cols[4] = {GRID_CHOICE | GRID_ENDS, "IRQ", 4, 0, {}, {0, 1, -3, 3}, 0, {}, {4, 4, 4, 4}, {}};
        for (int k = 0; k < 4; k++) {
            snprintf(board[k], sizeof board[k], "  %d  ", k + 1);
            strcpy(kind[k], "          ");
            strcpy(addr[k], "180   ");
            strcpy(pass[k], "        ");
            strcpy(irq[k], "    ");
            cols[0].value[k] = board[k];
            cols[1].value[k] = kind[k];
            cols[1].menu[k] = &type_menu;
            cols[2].value[k] = addr[k];
            cols[3].value[k] = pass[k];
            cols[4].value[k] = irq[k];
            cols[4].menu[k] = &irq_menu;
        }
        grid = FormGrid{flags, -1, -1, 5, title, 1, nullptr, {"PgDn:Next Board  Esc:Exit", "F1:Help"}, cols};
    }
};

// Lines, a title and hints: moved over, edited, cycled, popped up, ended.
TEST_F(KitGrid, LinesAndTitle)
{
    build(GRID_LINES, "Basic Configuration");
    grid_open(&grid);
    pin("grid_lines_open");
    keys({KEY_SPACE, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_RIGHT, KEY_LEFT, KEY_RIGHT, '2', '0', '0', KEY_TAB, 'a', 'b',
          KEY_ENTER, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_ESC});
    EXPECT_EQ(grid_run(), KEY_EXIT);
    pin("grid_lines_run");
    grid.current = 4;
    keys({KEY_DOWN, KEY_UP, KEY_SPACE});
    EXPECT_EQ(grid_run(), KEY_ACCEPT);
    keys({KEY_PGDN});
    EXPECT_EQ(grid_run(), KEY_PGDN);
    grid_close();
    pin("grid_lines_close");
}

// Pairs, three free rows, no title; leaving at the ends.
TEST_F(KitGrid, PairsWithoutTitle)
{
    build(GRID_PAIRS | GRID_TOP3 | GRID_LEAVE, nullptr);
    grid.current = 1;
    grid_open(&grid);
    keys({KEY_DOWN, KEY_DOWN});
    EXPECT_EQ(grid_run(), KEY_DOWN);
    keys({KEY_UP, KEY_UP});
    EXPECT_EQ(grid_run(), KEY_UP);
    keys({KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    grid_close();
    pin("grid_pairs");
}

// A blank row, four free rows, every header; hints one row lower without.
TEST_F(KitGrid, BlankRowAndPlainGrid)
{
    build(GRID_BLANK_ROW | GRID_TOP4, "Ports");
    grid_open(&grid);
    keys({KEY_ESC});
    EXPECT_EQ(grid_run(), KEY_EXIT);
    grid_close();
    pin("grid_blank_row");
    build(0, nullptr);
    cols[3].header = "Pass";
    grid_open(&grid);
    keys({KEY_CTRL_D});
    EXPECT_EQ(grid_run(), KEY_CTRL_D);
    grid_close();
    pin("grid_plain");
}

// A list of every row kind, with a title, separators and hints.
class KitList : public KitOutput {
protected:
    Menu type_menu{-1, -1, nullptr, 3, 0, 0, nullptr, 3, type_items, {}, 0};
    char speed[2][11] = {}, name[9] = {}, secret[9] = {}, shown[7] = {}, plain[2][5] = {};
    ListRow rows[7] = {};
    SelectList list{};

    void build(int separators, const char *title)
    {
        strcpy(speed[0], "          ");
        strcpy(speed[1], "          ");
        strcpy(name, "ttye11  ");
        strcpy(secret, "        ");
        strcpy(shown, "9600  ");
        strcpy(plain[0], "Yes ");
        strcpy(plain[1], "No  ");
        rows[0] = {LIST_CHOICE, "Types", 2, 0, {speed[0], speed[1]}, {0, 2}, {}, 0, {}, {&type_menu, &type_menu}};
        rows[1] = {LIST_TEXT, "Name", 1, 0, {name}, {}, {}, 0, {}, {}};
        rows[2] = {LIST_SECRET, "Password", 1, 0, {secret}, {}, {}, 0, {}, {}};
        rows[3] = {LIST_DISPLAY, "Speed", 1, 0, {shown}, {}, {}, 0, {}, {}};
        rows[4] = {LIST_SEPARATOR, nullptr, 0, 0, {}, {}, {}, 0, {}, {}};
        rows[5] = {0, "Flags", 2, 0, {plain[0], plain[1]}, {}, {}, 0, {}, {}};
        rows[6] = {LIST_ENDS, "Done", 1, 0, {plain[1]}, {}, {}, 0, {}, {}};
        list = SelectList{separators, -1, 2, 7, title, 0, nullptr, {"Enter:Select", "Esc:Exit"}, rows};
    }
};

// Separators and a title: every row visited, edited, cycled and ended.
TEST_F(KitList, SeparatorsAndTitle)
{
    build(1, "Port Setup");
    list_open(&list);
    list_draw_values(&list);
    pin("list_separators_open");
    keys({KEY_ENTER, KEY_DOWN,  KEY_ENTER, KEY_SPACE, KEY_TAB, 'x',    'y',      KEY_ENTER, KEY_DOWN, 'p',
          'w',       KEY_ENTER, KEY_RIGHT, KEY_LEFT,  KEY_UP,  KEY_UP, KEY_DOWN, KEY_DOWN,  KEY_DOWN, KEY_SPACE});
    EXPECT_EQ(list_run(), KEY_ACCEPT);
    pin("list_separators_run");
    keys({KEY_UP, KEY_UP, KEY_F1});
    EXPECT_EQ(list_run(), KEY_F1);
    list_close();
    pin("list_separators_close");
}

// Neither separators nor title.
TEST_F(KitList, Plain)
{
    build(0, nullptr);
    list.hints[0] = nullptr;
    list_open(&list);
    list_draw_values(&list);
    keys({KEY_DOWN, KEY_UP, KEY_UP, KEY_ESC});
    EXPECT_EQ(list_run(), KEY_EXIT);
    list_close();
    pin("list_plain");
}

// A panel of more rows than it shows: scrolled, cycled, popped up, edited.
TEST_F(KitOutput, Panel)
{
    static MenuItem mode_items[3] = {{1, "Pattern", 0, 0, 0}, {1, "File", 0, 0, 0}, {1, "Echo", 0, 0, 0}};
    Menu mode_menu{-1, -1, nullptr, 3, 0, 0, nullptr, 3, mode_items, {}, 0};
    char pattern[13] = "ABCDEFGHIJ  ";
    char count[7] = "100   ";
    char shown[7] = "9600  ";
    PanelField rows[6] = {
        {PANEL_TEXT, "Pattern:", pattern, nullptr, 0, 0, 0, 0},
        {PANEL_CHOICE | PANEL_SHOWN, "Mode:", const_cast<char *>(mode_items[0].text), &mode_menu, 0, 0, 0, 0},
        {PANEL_SEPARATOR, nullptr, nullptr, nullptr, 0, 0, 0, 0},
        {PANEL_SHOWN, "Speed:", shown, nullptr, 0, 0, 0, 0},
        {0, "Plain text", nullptr, nullptr, 0, 0, 0, 0},
        {PANEL_TEXT | PANEL_ENDS, "Count:", count, nullptr, 0, 0, 0, 0},
    };
    EntryPanel panel{0, -1, 5, "Send Pattern", {"Enter:Send  Esc:Exit"}, 6, 0, 0, nullptr, rows, 4, 0, 0};
    panel_open(&panel);
    pin("panel_open");
    keys({'Z',      KEY_DOWN, KEY_SPACE, KEY_ENTER, KEY_UP,   KEY_ENTER, KEY_DOWN, KEY_DOWN, KEY_DOWN,
          KEY_DOWN, KEY_PGUP, KEY_PGDN,  KEY_UP,    KEY_UP,   KEY_UP,    KEY_UP,   KEY_UP,   KEY_UP,
          KEY_DOWN, KEY_DOWN, KEY_DOWN,  KEY_DOWN,  KEY_DOWN, KEY_DOWN,  '7',      KEY_ENTER});
    EXPECT_EQ(panel_run(), KEY_ACCEPT);
    pin("panel_run");
    panel_close();
    pin("panel_close");
}

}  // namespace
