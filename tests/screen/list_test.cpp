// Selection lists: layout, junctions, values and runs with scripted keys.
// Coordinates are absolute screen columns and rows unless named window ones.
#include "screen/list.h"

#include "kit_fixture.h"

namespace {

MenuItem baud_items[4] = {{1, "300", 0, 0, 0}, {1, "1200", 0, 0, 0}, {1, "9600", 0, 0, 0}, {1, "19200", 0, 0, 0}};

// A port-setup-like list: a text row, a choice row, a display-only row, two
// two-cell selection rows ending the list, a secret row between them.
class ListTest : public KitTest {
protected:
    char device[11] = "ttye11    ";
    char baud[11] = "          ";
    char status[11] = "Idle      ";
    char rts[4] = "RTS", dtr[4] = "DTR";
    char secret[11] = "          ";
    char on[4] = " On", off[4] = "Off";
    Menu baud_menu{-1, -1, nullptr, 4, 0, 0, nullptr, 4, baud_items, {}, 0};
    ListRow rows[6] = {};
    SelectList list{};

    void SetUp() override
    {
        KitTest::SetUp();
        build();
    }

    // Fresh rows, values and list record.
    void build()
    {
        strcpy(device, "ttye11    ");
        strcpy(baud, "          ");
        strcpy(secret, "          ");
        rows[0] = {LIST_TEXT, "Device Name", 1, 0, {device}, {}, {}, 0, {}, {}};
        rows[1] = {LIST_CHOICE, "Baud Rate  ", 1, 0, {baud}, {1}, {}, 0, {}, {&baud_menu}};
        rows[2] = {LIST_DISPLAY, "Status     ", 1, 0, {status}, {}, {}, 0, {}, {}};
        rows[3] = {LIST_ENDS, "Lines      ", 2, 0, {rts, dtr}, {}, {}, 0, {}, {}};
        rows[4] = {LIST_SECRET, "Password   ", 1, 0, {secret}, {}, {}, 0, {}, {}};
        rows[5] = {LIST_ENDS, "Flow       ", 2, 0, {on, off}, {}, {}, 0, {}, {}};
        list = SelectList{0, -1, 4, 6, nullptr, 0, nullptr, {}, rows};
    }

    void open()
    {
        list_open(&list);
        list_draw_values(&list);
    }
};

// Three rows, an 11-character label and a 10-wide cell, no title, no
// separators, no hints: 24 columns by 5 rows.
TEST_F(ListTest, PlainGeometry)
{
    char v[3][11] = {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"};
    ListRow r[3] = {};
    for (int i = 0; i < 3; i++)
        r[i] = {LIST_TEXT, "Label 12345", 1, 0, {v[i]}, {}, {}, 0, {}, {}};
    SelectList l{0, -1, 6, 3, nullptr, 0, nullptr, {}, r};
    list_open(&l);
    list_draw_values(&l);
    Window *w = l.window;
    EXPECT_EQ(l.left, 28);
    EXPECT_EQ(w->width, 24);
    EXPECT_EQ(w->height, 5);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r[i].row, i + 1);
        EXPECT_EQ(r[i].column[0], 13);
        EXPECT_EQ(r[i].width[0], 10);
        EXPECT_EQ(text(29, 39, 7 + i), "Label 12345");
        EXPECT_EQ(ch(40, 7 + i), BOX_SV);
        EXPECT_EQ(text(41, 50, 7 + i), std::string(10, 'a' + i));
        EXPECT_EQ(attr(41, 7 + i), 1);
        EXPECT_EQ(ch(51, 7 + i), BOX_DV);
    }
    EXPECT_EQ(ch(40, 6), BOX_DH_SD);   // ╤ on the top frame
    EXPECT_EQ(ch(40, 10), BOX_DH_SU);  // ╧ on the bottom frame
    EXPECT_EQ(ch(27, 8), '.');
    EXPECT_EQ(ch(52, 8), '.');
    list_close();
    EXPECT_EQ(save_stack_used(), 0);
}

// The layout alone: the geometry list_open draws, worked out without writing
// a cell or pushing the list, the record's left left as it was.
TEST_F(ListTest, LayoutWithoutDrawing)
{
    struct Case {
        const char *name;
        int separators;
        const char *title;
        const char *hint;
        int first_row, row_step, width, height, left;
    } cases[] = {
        {"plain", 0, nullptr, nullptr, 1, 1, 23, 7, 28},
        {"separators", 1, nullptr, nullptr, 1, 2, 23, 12, 28},
        {"a title and a hint", 0, "Port Setup", "Enter:Select  Esc:Exit", 3, 1, 24, 11, 28},
        {"all of them", 1, "Port Setup", "Enter:Select  Esc:Exit", 3, 2, 24, 16, 28},
    };
    for (const Case &c : cases) {
        build();
        list.separators = c.separators;
        list.title = c.title;
        list.hints[0] = c.hint;
        std::vector<ScreenCell> before = image();
        ListLayout layout = list_layout(&list);
        EXPECT_TRUE(same_image(before)) << c.name;
        EXPECT_EQ(list_depth(), 0) << c.name;
        EXPECT_EQ(list.left, -1) << c.name;
        EXPECT_EQ(layout.first_row, c.first_row) << c.name;
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        EXPECT_EQ(layout.left, c.left) << c.name;
        EXPECT_EQ(layout.hints, c.hint ? 1 : 0) << c.name;
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(rows[i].row, c.first_row + c.row_step * i) << c.name << " row " << i;
        EXPECT_EQ(rows[3].column[0], 13) << c.name;
        EXPECT_EQ(rows[3].width[0], 3) << c.name;
        list_open(&list);
        EXPECT_EQ(list.left, c.left) << c.name;
        EXPECT_EQ(list.window->width, c.width + 1) << c.name;
        EXPECT_EQ(list.window->height, c.height + 1) << c.name;
        list_close();
    }
}

// Title, row separators and a hint: rows two apart, separators ╟─┼─╢, the
// title separator ╠═╤═╣, the hint separator ╠═╧═╣.
TEST_F(ListTest, TitleSeparatorsAndHints)
{
    char v[2][5] = {"aaaa", "bbbb"};
    ListRow r[2] = {};
    for (int i = 0; i < 2; i++)
        r[i] = {LIST_TEXT, "Lbl", 1, 0, {v[i]}, {}, {}, 0, {}, {}};
    SelectList l{1, 10, 2, 2, "Port Setup", 0, nullptr, {"Esc:Exit"}, r};
    list_open(&l);
    list_draw_values(&l);
    Window *w = l.window;
    // w = max(title + 1, 3 + 1 + 5, hint + 2) = 11; h = 2 + 2 + 2 + 1 + 1 = 8.
    EXPECT_EQ(w->width, 12);
    EXPECT_EQ(w->height, 9);
    EXPECT_EQ(r[0].row, 3);
    EXPECT_EQ(r[1].row, 5);
    EXPECT_EQ(find("Port Setup", 3), 11);
    auto row = [&](int y) { return text(10, 21, y); };
    EXPECT_EQ(row(4), "\xCC\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xB9");  // ╠═══╤══════╣
    EXPECT_EQ(row(5),
              "\xBA"
              "Lbl\xB3"
              "aaaa  \xBA");
    EXPECT_EQ(row(6), "\xC7\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xB6");  // ╟───┼──────╢
    EXPECT_EQ(row(7),
              "\xBA"
              "Lbl\xB3"
              "bbbb  \xBA");
    EXPECT_EQ(row(8), "\xCC\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xB9");  // ╠═══╧══════╣
    EXPECT_EQ(row(9),
              "\xBA"
              " Esc:Exit \xBA");
    EXPECT_EQ(row(10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    list_close();
}

// A separator row takes one row and draws a single line across.
TEST_F(ListTest, SeparatorRow)
{
    char v[2][3] = {"aa", "bb"};
    ListRow r[3] = {};
    r[0] = {LIST_TEXT, "A", 1, 0, {v[0]}, {}, {}, 0, {}, {}};
    r[1] = {LIST_SEPARATOR, nullptr, 0, 0, {}, {}, {}, 0, {}, {}};
    r[2] = {LIST_TEXT, "B", 1, 0, {v[1]}, {}, {}, 0, {}, {}};
    SelectList l{0, 0, 0, 3, nullptr, 0, nullptr, {}, r};
    list_open(&l);
    EXPECT_EQ(r[2].row, 3);
    EXPECT_EQ(l.window->height, 5);
    EXPECT_EQ(ch(0, 2), BOX_DV_SR);
    EXPECT_EQ(ch(2, 2), BOX_SCROSS);
    EXPECT_EQ(ch(5, 2), BOX_DV_SL);
    list_close();
}

struct RunCase {
    const char *name;
    int start;
    std::vector<int> keys;
    KeyCode result;
    int current;
};

TEST_F(ListTest, RunKeys)
{
    const RunCase cases[] = {
        {"enter on a text row stays", 0, {KEY_ENTER, KEY_PGDN}, KEY_PGDN, 0},
        {"down passes over the display-only row", 0, {KEY_DOWN, KEY_DOWN, KEY_PGDN}, KEY_PGDN, 3},
        {"up passes over it the other way", 3, {KEY_UP, KEY_PGUP}, KEY_PGUP, 1},
        {"up on the first row wraps to the last", 0, {KEY_UP, KEY_F1}, KEY_F1, 5},
        {"down on the last row wraps to the first", 5, {KEY_DOWN, KEY_F1}, KEY_F1, 0},
        {"tab on a one-cell choice row goes to the next row", 1, {KEY_TAB, KEY_PGDN}, KEY_PGDN, 3},
        {"right on a choice row too", 1, {KEY_RIGHT, KEY_F1}, KEY_F1, 3},
        {"enter on a row with 0x08 ends with 266", 3, {KEY_ENTER}, KEY_ACCEPT, 3},
        {"space on a row with 0x08 ends with 266", 5, {KEY_SPACE}, KEY_ACCEPT, 5},
        {"esc ends with 283", 1, {KEY_ESC}, KEY_EXIT, 1},
        {"esc in a text row ends with 283", 0, {KEY_ESC}, KEY_EXIT, 0},
        {"enter on a secret row goes to the next row", 4, {'p', 'w', KEY_ENTER, KEY_F1}, KEY_F1, 5},
        {"a current row out of range starts on row 0", 9, {KEY_PGDN}, KEY_PGDN, 0},
        {"a display-only current row starts on the first focusable", 2, {KEY_CTRL_D}, KEY_CTRL_D, 0},
    };
    for (const RunCase &c : cases) {
        build();
        list.current = c.start;
        open();
        type(c.keys);
        EXPECT_EQ(list_run(), c.result) << c.name;
        EXPECT_EQ(list.current, c.current) << c.name;
        finish();
        list_close();
    }
}

TEST_F(ListTest, CellMovementAndAlignment)
{
    open();
    list.current = 3;
    // Left on the first cell wraps to the last; down then carries the cell
    // index to the other row with as many cells.
    type({KEY_LEFT, KEY_DOWN, KEY_F1});
    EXPECT_EQ(list_run(), KEY_F1);
    EXPECT_EQ(list.current, 4);
    EXPECT_EQ(rows[3].current_cell, 1);
    EXPECT_EQ(rows[5].current_cell, 1);
    EXPECT_EQ(rows[0].current_cell, 0);
    finish();
    // Tab wraps the cell index; the highlight is on the second cell meanwhile.
    list.current = 5;
    type({KEY_SNAPSHOT, KEY_TAB, KEY_F1});
    EXPECT_EQ(list_run(), KEY_F1);
    EXPECT_EQ(rows[5].current_cell, 0);
    Window *w = list.window;
    EXPECT_EQ(snap_attr(w->left + rows[5].column[1], w->top + rows[5].row), 7);
    EXPECT_EQ(snap_attr(w->left + rows[5].column[0], w->top + rows[5].row), 1);
    // Taken down in (44, 1) after the key.
    EXPECT_EQ(attr(w->left + rows[5].column[1], w->top + rows[5].row), 44);
    list_close();
}

// Tab on a one-cell text row re-enters the same cell, at position 0.
TEST_F(ListTest, TabReentersTextCell)
{
    open();
    type({'a', KEY_TAB, 'X', KEY_PGDN});
    EXPECT_EQ(list_run(), KEY_PGDN);
    EXPECT_EQ(list.current, 0);
    EXPECT_STREQ(device, "Xtye11    ");
    list_close();
}

// Space steps through the choices and wraps; the cell shows the item centred.
TEST_F(ListTest, SpaceStepsAndWraps)
{
    open();
    Window *w = list.window;
    int x = w->left + rows[1].column[0], y = w->top + rows[1].row;
    EXPECT_EQ(text(x, x + 9, y), "   1200   ");
    list.current = 1;
    struct Step {
        int choice;
        const char *shown;
    } steps[] = {{2, "   9600   "}, {3, "   19200  "}, {0, "    300   "}, {1, "   1200   "}};
    for (const Step &s : steps) {
        type({KEY_SPACE, KEY_PGDN});
        EXPECT_EQ(list_run(), KEY_PGDN);
        EXPECT_EQ(rows[1].choice[0], s.choice);
        EXPECT_EQ(text(x, x + 9, y), s.shown);
        EXPECT_EQ(attr(x, y), 44);  // taken down from the highlight in (44, 1)
        finish();
    }
    list_close();
}

// Enter opens the menu on the present choice; Esc there keeps it, a choice
// there is taken.
TEST_F(ListTest, EnterPopsUpTheMenu)
{
    rows[1].choice[0] = 2;
    open();
    list.current = 1;
    auto shown = image();
    type({KEY_ENTER, KEY_ESC, KEY_PGDN});
    EXPECT_EQ(list_run(), KEY_PGDN);
    EXPECT_EQ(rows[1].choice[0], 2);
    EXPECT_EQ(baud_menu.current, 2);  // opened on the present value
    finish();
    EXPECT_EQ(menu_depth(), 0);
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; i++)
        ASSERT_EQ(screen_image[i].ch, shown[i].ch) << "cell " << i;  // the popup is gone

    type({KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_PGDN});
    EXPECT_EQ(list_run(), KEY_PGDN);
    EXPECT_EQ(rows[1].choice[0], 3);
    Window *w = list.window;
    EXPECT_EQ(text(w->left + rows[1].column[0], w->left + rows[1].column[0] + 9, w->top + rows[1].row), "   19200  ");
    list_close();
}

// Secret rows are shown masked, display-only rows in the window colours.
TEST_F(ListTest, ValueColours)
{
    strcpy(secret, "abc       ");
    open();
    Window *w = list.window;
    int y4 = w->top + rows[4].row, x4 = w->left + rows[4].column[0];
    EXPECT_EQ(text(x4, x4 + 9, y4), "**********");
    EXPECT_EQ(attr(x4, y4), 37);
    int y2 = w->top + rows[2].row, x2 = w->left + rows[2].column[0];
    EXPECT_EQ(text(x2, x2 + 9, y2), "Idle      ");
    EXPECT_EQ(attr(x2, y2), 37);
    list_close();
}

// With nothing to stop on, the run waits for one key and returns it.
TEST_F(ListTest, NoFocusableRow)
{
    char v[5] = "idle";
    ListRow r[2] = {};
    r[0] = {LIST_DISPLAY, "A", 1, 0, {v}, {}, {}, 0, {}, {}};
    r[1] = {LIST_SEPARATOR, nullptr, 0, 0, {}, {}, {}, 0, {}, {}};
    SelectList l{0, 0, 0, 2, nullptr, 0, nullptr, {}, r};
    list_open(&l);
    list_draw_values(&l);
    type({'q', KEY_ESC});
    EXPECT_EQ(list_run(), 'q');
    EXPECT_EQ(list_run(), KEY_EXIT);
    list_close();
    EXPECT_EQ(list_run(), -1);  // nothing open
}

}  // namespace
