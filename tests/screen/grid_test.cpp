// Form grids: layout and junctions, values, disabled cells, runs with
// scripted keys and poll mode.  Coordinates are absolute screen columns and
// rows unless named window ones.
#include "screen/grid.h"

#include <chrono>

#include "kit_fixture.h"

namespace {

MenuItem type_items[3] = {{1, "ISA", 0, 0, 0}, {1, "PCI", 0, 0, 0}, {1, "None", 0, 0, 0}};
MenuItem irq_items[4] = {{1, "3", 0, 0, 0}, {1, "5", 0, 0, 0}, {1, "10", 0, 0, 0}, {1, "15", 0, 0, 0}};

// A basic-configuration-like grid: four boards, a display-only board column,
// a type choice, an editable address, an interrupt choice ending the grid.
class GridTest : public KitTest {
protected:
    Menu type_menu{-1, -1, nullptr, 3, 0, 0, nullptr, 3, type_items, {}, 0};
    Menu irq_menu{-1, -1, nullptr, 4, 0, 0, nullptr, 4, irq_items, {}, 0};
    char board[4][6] = {}, kind[4][11] = {}, addr[4][7] = {}, irq[4][5] = {};
    GridColumn cols[4] = {};
    FormGrid grid{};

    void SetUp() override
    {
        KitTest::SetUp();
        build(GRID_LINES, "Basic Configuration");
    }

    void build(int flags, const char *title)
    {
        cols[0] = {GRID_DISPLAY, "Board", 4, 0, {}, {}, 0, {}, {5, 5, 5, 5}, {}};
        cols[1] = {GRID_CHOICE, "Type", 4, 0, {}, {0, 1, 2, 0}, 0, {}, {10, 10, 10, 10}, {}};
        cols[2] = {GRID_TEXT, "Addr", 4, 0, {}, {}, 0, {}, {6, 6, 6, 6}, {}};
        cols[3] = {GRID_CHOICE | GRID_ENDS, "IRQ", 4, 0, {}, {0, 1, -3, 3}, 0, {}, {4, 4, 4, 4}, {}};
        for (int k = 0; k < 4; k++) {
            snprintf(board[k], sizeof board[k], "  %d  ", k + 1);
            strcpy(kind[k], "          ");
            strcpy(addr[k], "180   ");
            strcpy(irq[k], "    ");
            cols[0].value[k] = board[k];
            cols[1].value[k] = kind[k];
            cols[1].menu[k] = &type_menu;
            cols[2].value[k] = addr[k];
            cols[3].value[k] = irq[k];
            cols[3].menu[k] = &irq_menu;
        }
        grid = FormGrid{flags, -1, -1, 4, title, 1, nullptr, {"PgDn:Next Board  Esc:Exit", "F1:Help"}, cols};
    }

    Window *win() const { return grid.window; }
    // Screen position of cell k of column j.
    int cx(int j) const { return win()->left + cols[j].column; }
    int cy(int j, int k) const { return win()->top + cols[j].row[k]; }
};

// Flags 0x02, a title, two hints, four cells: headers on row 3, a line on
// row 4, cells on 5, 7, 9, 11 with lines between, the hint separator on 12,
// hints on 13 and 14, the bottom frame on 15: 16 rows.
TEST_F(GridTest, LinesTitleAndTwoHintsLayout)
{
    grid_open(&grid);
    Window *w = win();
    EXPECT_EQ(w->height, 16);
    // w = 1 + 6 + 11 + 7 + 5 = 30 > hint 25 + 2 and title 19 + 1.
    EXPECT_EQ(w->width, 30);
    EXPECT_EQ(grid.left, 25);
    EXPECT_EQ(grid.top, 4);
    int L = w->left, T = w->top;
    EXPECT_EQ(text(L + 1, L + 5, T + 3), "Board");
    EXPECT_EQ(text(L + 7, L + 10, T + 3), "Type");
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(cols[j].row[k], 5 + 2 * k);
    EXPECT_EQ(cols[0].column, 1);
    EXPECT_EQ(cols[1].column, 7);
    EXPECT_EQ(cols[2].column, 18);
    EXPECT_EQ(cols[3].column, 25);
    // The junctions along the first separator column (window column 6).
    struct Junction {
        int row;
        uint8_t ch;
    } along[] = {
        {0, BOX_DH},     {2, BOX_DH_SD},   {3, BOX_SV},  {4, BOX_SCROSS}, {5, BOX_SV},
        {6, BOX_SCROSS}, {10, BOX_SCROSS}, {11, BOX_SV}, {12, BOX_DH_SU}, {15, BOX_DH},
    };
    for (const Junction &j : along)
        EXPECT_EQ(ch(L + 6, T + j.row), j.ch) << "row " << j.row;
    for (int row : {4, 6, 8, 10}) {
        EXPECT_EQ(ch(L, T + row), BOX_DV_SR) << row;
        EXPECT_EQ(ch(L + 29, T + row), BOX_DV_SL) << row;
    }
    EXPECT_EQ(ch(L, T + 12), BOX_DLT);
    EXPECT_EQ(ch(L + 29, T + 2), BOX_DRT);
    EXPECT_EQ(find("PgDn:Next Board  Esc:Exit", T + 13), L + 2);
    EXPECT_EQ(find("F1:Help", T + 14), L + 11);
    EXPECT_EQ(ch(L, T + 15), BOX_DBL);
    grid_close();
    EXPECT_EQ(save_stack_used(), 0);
}

// The layout alone: the same geometry grid_open draws, for every arrangement
// of rows, worked out without writing a cell or pushing the grid, and with
// the record's left and top left as they were.
TEST_F(GridTest, LayoutWithoutDrawing)
{
    struct Case {
        const char *name;
        int flags;
        const char *title;
        int header_row, first_cell, cell_step, width, height, left, top;
    } cases[] = {
        {"lines and a title", GRID_LINES, "Basic Configuration", 3, 5, 2, 30, 16, 25, 4},
        {"no title, no lines: the hints one row lower", 0, nullptr, 1, 3, 1, 30, 11, 25, 7},
        {"a blank row and three free rows", GRID_BLANK_ROW | GRID_TOP3, "Ports", 6, 8, 1, 30, 16, 25, 4},
        {"four free rows, without a title", GRID_TOP4, nullptr, 5, 7, 1, 30, 15, 25, 5},
    };
    for (const Case &c : cases) {
        build(c.flags, c.title);
        std::vector<ScreenCell> before = image();
        GridLayout layout = grid_layout(&grid);
        EXPECT_TRUE(same_image(before)) << c.name;
        EXPECT_EQ(grid_depth(), 0) << c.name;
        EXPECT_EQ(grid.left, -1) << c.name;
        EXPECT_EQ(grid.top, -1) << c.name;
        EXPECT_EQ(layout.header_row, c.header_row) << c.name;
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        EXPECT_EQ(layout.left, c.left) << c.name;
        EXPECT_EQ(layout.top, c.top) << c.name;
        EXPECT_EQ(layout.hints, 2) << c.name;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(cols[2].row[k], c.first_cell + c.cell_step * k) << c.name << " cell " << k;
        EXPECT_EQ(cols[3].column, 25) << c.name;
        // What grid_open then draws is what the layout said.
        grid_open(&grid);
        EXPECT_EQ(grid.left, c.left) << c.name;
        EXPECT_EQ(grid.top, c.top) << c.name;
        EXPECT_EQ(win()->width, c.width) << c.name;
        EXPECT_EQ(win()->height, c.height) << c.name;
        grid_close();
    }
}

// Choice cells show their item centred; a disabled choice -3 shows item 2 in
// 37 on 44; display-only cells are 37, the rest 1.
TEST_F(GridTest, ValuesAndDisabledCells)
{
    grid_open(&grid);
    EXPECT_EQ(text(cx(1), cx(1) + 9, cy(1, 1)), "    PCI   ");
    EXPECT_EQ(attr(cx(1), cy(1, 1)), 1);
    EXPECT_EQ(text(cx(3), cx(3) + 3, cy(3, 2)), " 10 ");
    EXPECT_EQ(attr(cx(3), cy(3, 2)), 37);
    EXPECT_EQ(attr(cx(3), cy(3, 1)), 1);
    EXPECT_EQ(attr(cx(0), cy(0, 0)), 37);
    EXPECT_EQ(attr(cx(2), cy(2, 3)), 1);
    EXPECT_EQ(cols[3].choice[2], -3);  // kept as it was
    grid_close();
}

struct RunCase {
    const char *name;
    int column, cell;
    std::vector<int> keys;
    KeyCode result;
    int end_column, end_cell;
};

TEST_F(GridTest, RunKeys)
{
    const RunCase cases[] = {
        {"down on the last cell wraps", 1, 3, {KEY_DOWN, KEY_F1}, KEY_F1, 1, 0},
        {"up on the first cell wraps", 1, 0, {KEY_UP, KEY_F1}, KEY_F1, 1, 3},
        {"down passes over a disabled cell", 3, 1, {KEY_DOWN, KEY_F1}, KEY_F1, 3, 3},
        {"up passes over it too", 3, 3, {KEY_UP, KEY_F1}, KEY_F1, 3, 1},
        {"tab from the last column wraps, past display-only", 3, 0, {KEY_TAB, KEY_F1}, KEY_F1, 1, 0},
        {"left passes display-only to the last", 1, 0, {KEY_LEFT, KEY_PGDN}, KEY_PGDN, 3, 0},
        {"tab skips a disabled cell", 2, 2, {KEY_TAB, KEY_F1}, KEY_F1, 1, 2},
        {"text tab arrives as right", 2, 0, {KEY_TAB, KEY_F1}, KEY_F1, 3, 0},
        {"enter on a 0x08 column ends with 266", 3, 0, {KEY_ENTER, KEY_ENTER}, KEY_ACCEPT, 3, 0},
        {"space on a 0x08 column ends with 266", 3, 0, {KEY_SPACE}, KEY_ACCEPT, 3, 0},
        {"space elsewhere stays", 1, 0, {KEY_SPACE, KEY_PGUP}, KEY_PGUP, 1, 0},
        {"esc ends with 283", 1, 2, {KEY_ESC}, KEY_EXIT, 1, 2},
        {"home is the caller's", 2, 1, {KEY_HOME, KEY_CTRL_A}, KEY_CTRL_A, 2, 1},
        {"a display-only current column starts on the first focusable", 0, 0, {KEY_F1}, KEY_F1, 1, 0},
        {"an out-of-range current cell is 0", 1, 9, {KEY_F1}, KEY_F1, 1, 0},
    };
    for (const RunCase &c : cases) {
        build(GRID_LINES, "Basic Configuration");
        grid.current = c.column;
        grid_open(&grid);
        cols[c.column].current_cell = c.cell;
        type(c.keys);
        EXPECT_EQ(grid_run(), c.result) << c.name;
        EXPECT_EQ(grid.current, c.end_column) << c.name;
        EXPECT_EQ(cols[grid.current].current_cell, c.end_cell) << c.name;
        finish();
        grid_close();
    }
}

// Tab and Left carry the row to the columns with as many cells.
TEST_F(GridTest, ColumnMovesKeepTheRow)
{
    grid_open(&grid);
    cols[1].current_cell = 3;
    type({KEY_TAB, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(grid.current, 2);
    for (int j : {0, 2, 3})
        EXPECT_EQ(cols[j].current_cell, 3) << j;
    grid_close();
}

// With 0x10, Up on the first cell and Down on the last leave the grid.
TEST_F(GridTest, LeaveAtTheEnds)
{
    build(GRID_LINES | GRID_LEAVE, nullptr);
    grid_open(&grid);
    cols[1].current_cell = 3;
    type({KEY_DOWN});
    EXPECT_EQ(grid_run(), KEY_DOWN);
    EXPECT_EQ(cols[1].current_cell, 3);
    finish();
    cols[1].current_cell = 0;
    type({KEY_UP});
    EXPECT_EQ(grid_run(), KEY_UP);
    EXPECT_EQ(cols[1].current_cell, 0);
    grid_close();
}

TEST_F(GridTest, SpaceStepsAndWraps)
{
    grid_open(&grid);
    cols[1].current_cell = 1;  // PCI
    const char *shown[] = {"   None   ", "    ISA   ", "    PCI   "};
    const int choices[] = {2, 0, 1};
    for (int i = 0; i < 3; i++) {
        type({KEY_SPACE, KEY_F1});
        EXPECT_EQ(grid_run(), KEY_F1);
        EXPECT_EQ(cols[1].choice[1], choices[i]);
        EXPECT_EQ(text(cx(1), cx(1) + 9, cy(1, 1)), shown[i]);
        finish();
    }
    grid_close();
}

// A choice past the items the menu offers is an ordinary cell that shows
// that item of the table: the cursor stops on it, Space goes on to the
// first item, and the popup offers only the menu's items, opening on its
// last.
TEST_F(GridTest, ChoicePastTheOfferedItemsShowsItsItem)
{
    type_menu.count = 2;
    type_menu.rows = 2;
    cols[1].choice[2] = 2;
    grid_open(&grid);
    EXPECT_EQ(text(cx(1), cx(1) + 9, cy(1, 2)), "   None   ");
    EXPECT_EQ(attr(cx(1), cy(1, 2)), 1);
    cols[1].current_cell = 1;
    type({KEY_DOWN, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(cols[1].current_cell, 2);
    finish();
    type({KEY_ENTER, KEY_ESC, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(type_menu.current, 1);
    EXPECT_EQ(cols[1].choice[2], 2);
    EXPECT_EQ(text(cx(1), cx(1) + 9, cy(1, 2)), "   None   ");
    finish();
    type({KEY_SPACE, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(cols[1].choice[2], 0);
    EXPECT_EQ(text(cx(1), cx(1) + 9, cy(1, 2)), "    ISA   ");
    grid_close();
}

// Enter pops up the menu on the present value; Esc there keeps it.
TEST_F(GridTest, EnterPopsUpTheMenu)
{
    grid_open(&grid);
    cols[1].current_cell = 2;  // None
    type({KEY_ENTER, KEY_ESC, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(cols[1].choice[2], 2);
    EXPECT_EQ(type_menu.current, 2);
    finish();
    type({KEY_ENTER, KEY_HOME, KEY_ENTER, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(cols[1].choice[2], 0);
    EXPECT_EQ(text(cx(1), cx(1) + 9, cy(1, 2)), "    ISA   ");
    EXPECT_EQ(menu_depth(), 0);
    grid_close();
}

// A disabled current cell is never highlighted: the run polls and returns -1
// after 0.2 s, and Space and Enter there change nothing.
TEST_F(GridTest, DisabledCurrentCellPolls)
{
    grid_open(&grid);
    grid.current = 3;
    cols[3].current_cell = 2;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(grid_run(), -1);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(attr(cx(3), cy(3, 2)), 37);
    type({KEY_SPACE});
    EXPECT_EQ(grid_run(), KEY_ACCEPT);
    EXPECT_EQ(cols[3].choice[2], -3);
    EXPECT_EQ(text(cx(3), cx(3) + 3, cy(3, 2)), " 10 ");
    grid_close();
}

// Poll mode: -1 about every 0.2 s while no key comes, the current cell still
// highlighted; a key then acts as usual.
TEST_F(GridTest, PollModeReturnsWithinAFifthOfASecond)
{
    build(GRID_BLANK_ROW | GRID_TOP3 | GRID_POLL, nullptr);
    grid.current = 3;
    grid_open(&grid);
    for (int i = 0; i < 2; i++) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(grid_run(), -1);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(ms, 150);
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(attr(cx(3), cy(3, 0)), 7);
        EXPECT_EQ(attr(cx(3) + 3, cy(3, 0)), 7);
    }
    type({KEY_PGDN});
    EXPECT_EQ(grid_run(), KEY_PGDN);
    EXPECT_EQ(attr(cx(3), cy(3, 0)), 1);
    grid_close();
}

// Pairs (0x04): a line after every second cell, the pair highlighted
// together, Down moving a pair at a time.
TEST_F(GridTest, PairsMoveAndHighlightTogether)
{
    build(GRID_PAIRS, nullptr);
    grid_open(&grid);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(cols[1].row[k], std::vector<int>({3, 4, 6, 7})[k]);
    EXPECT_EQ(ch(win()->left, win()->top + 5), BOX_DV_SR);
    EXPECT_EQ(ch(win()->left, win()->top + 8), BOX_DLT);  // the hint separator after the last pair
    EXPECT_EQ(win()->height, 12);
    type({KEY_SNAPSHOT, KEY_DOWN, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(cols[1].current_cell, 2);
    EXPECT_EQ(snap_attr(cx(1), cy(1, 0)), 7);
    EXPECT_EQ(snap_attr(cx(1), cy(1, 1)), 7);
    EXPECT_EQ(snap_attr(cx(1), cy(1, 2)), 1);
    finish();
    type({KEY_DOWN, KEY_F1});
    EXPECT_EQ(grid_run(), KEY_F1);
    EXPECT_EQ(cols[1].current_cell, 0);  // past the last pair: back to the top
    grid_close();
}

// Hints of a grid that leaves no row under its cells go one row lower and
// the grid grows by it, so neither the cells nor the frame are written over.
TEST_F(GridTest, HintsBelowCellsWithoutSpareRow)
{
    build(0, nullptr);
    grid_open(&grid);
    Window *w = win();
    EXPECT_EQ(cols[1].row[3], 6);
    EXPECT_EQ(ch(w->left, w->top + 7), BOX_DLT);
    EXPECT_EQ(find("F1:Help", w->top + 9), w->left + 11);
    EXPECT_EQ(w->height, 11);
    EXPECT_EQ(ch(w->left + 1, w->bottom), BOX_DH);
    EXPECT_EQ(text(cx(2), cx(2) + 5, cy(2, 3)), "180   ");
    grid_close();
}

// With nothing to stop on, the run returns the next key.
TEST_F(GridTest, NoFocusableColumn)
{
    cols[0].flags = GRID_DISPLAY;
    grid.count = 1;
    grid_open(&grid);
    type({'x'});
    EXPECT_EQ(grid_run(), 'x');
    grid_close();
    EXPECT_EQ(grid_run(), -1);
}

}  // namespace
