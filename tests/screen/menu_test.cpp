// Menus driven with scripted keys: geometry, movement, hotkeys, scrolling and
// the menu stack.  Coordinates are absolute screen columns and rows.
#include "screen/menu.h"

#include "kit_fixture.h"

namespace {

// Six items of 24 characters with upper-case letter hotkeys A to F.
MenuItem main_items[6] = {
    {1, " Basic configuration    ", 'A', 0, 0}, {1, " Board status           ", 'B', 0, 0},
    {1, " Port monitor           ", 'C', 0, 0}, {1, " Terminal emulation     ", 'D', 0, 0},
    {1, " Remove driver          ", 'E', 0, 0}, {1, " Exit                   ", 'F', 0, 0},
};

Menu main_menu()
{
    return Menu{-1, -1, "MAIN MENU", 6, 0, 0, nullptr, 6, main_items, {}, 0};
}

class MenuTest : public KitTest {};

TEST_F(MenuTest, MainMenuGeometry)
{
    Menu m = main_menu();
    menu_open(&m);
    EXPECT_EQ(m.left, 26);
    EXPECT_EQ(m.top, 9);
    EXPECT_EQ(m.width, 26);
    ASSERT_NE(m.window, nullptr);
    EXPECT_EQ(m.window->left, 26);
    EXPECT_EQ(m.window->right, 53);  // 28 columns
    EXPECT_EQ(m.window->top, 9);
    EXPECT_EQ(m.window->bottom, 18);
    // Double frame, title row, ╠═╣ separator.
    EXPECT_EQ(ch(26, 9), BOX_DTL);
    EXPECT_EQ(ch(53, 9), BOX_DTR);
    EXPECT_EQ(ch(26, 18), BOX_DBL);
    EXPECT_EQ(ch(53, 18), BOX_DBR);
    EXPECT_EQ(text(26 + (28 - 9) / 2, 26 + (28 - 9) / 2 + 8, 10), "MAIN MENU");
    EXPECT_EQ(ch(26, 11), BOX_DLT);
    EXPECT_EQ(ch(40, 11), BOX_DH);
    EXPECT_EQ(ch(53, 11), BOX_DRT);
    // Items from window column 2, rows 12 to 17; bars recorded.
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(text(28, 51, 12 + k), main_items[k].text) << k;
        EXPECT_EQ(attr(28, 12 + k), 37);
        EXPECT_EQ(main_items[k].column, 27);
        EXPECT_EQ(main_items[k].row, 12 + k);
    }
    // Outside the window the background is untouched.
    EXPECT_EQ(ch(25, 12), '.');
    EXPECT_EQ(ch(54, 12), '.');
    EXPECT_EQ(ch(40, 19), '.');
    menu_close();
}

// A menu without title, with one hint: frame, item, item, separator, hint,
// frame; the hint widens the window after the centring.
TEST_F(MenuTest, HintRowsWithoutTitle)
{
    MenuItem items[2] = {{1, "One", '1', 0, 0}, {1, "Two", '2', 0, 0}};
    Menu m{-1, 5, nullptr, 2, 0, 0, nullptr, 2, items, {"Enter:Select  Esc:Exit"}, 0};
    menu_open(&m);
    EXPECT_EQ(m.left, (76 - 3) / 2);
    Window *w = m.window;
    EXPECT_EQ(w->top, 5);
    EXPECT_EQ(w->bottom, 10);
    EXPECT_EQ(w->width, 22 + 2 + 4);
    EXPECT_EQ(m.width, 22 + 2 + 2);
    EXPECT_EQ(ch(w->left, 5), BOX_DTL);
    EXPECT_EQ(text(w->left + 2, w->left + 4, 6), "One");
    EXPECT_EQ(text(w->left + 2, w->left + 4, 7), "Two");
    EXPECT_EQ(ch(w->left, 8), BOX_DLT);
    EXPECT_EQ(ch(w->right, 8), BOX_DRT);
    EXPECT_EQ(find("Enter:Select  Esc:Exit", 9), w->left + 3);
    EXPECT_EQ(ch(w->left, 10), BOX_DBL);
    menu_close();
}

// Key scripts on the main menu, starting on item 0.
struct RunCase {
    const char *name;
    std::vector<int> keys;
    int result;
    int current;
};

TEST_F(MenuTest, RunKeys)
{
    const RunCase cases[] = {
        {"enter chooses the current item", {KEY_ENTER}, 0, 0},
        {"space chooses too", {KEY_DOWN, KEY_SPACE}, 1, 1},
        {"down on the last wraps to the first", {KEY_END, KEY_DOWN, KEY_ENTER}, 0, 0},
        {"up on the first wraps to the last", {KEY_UP, KEY_ENTER}, 5, 5},
        {"lower-case hotkey moves, enter chooses", {'b', KEY_ENTER}, 1, 1},
        {"upper-case hotkey too", {'E', KEY_UP, KEY_ENTER}, 3, 3},
        {"unknown keys are ignored", {'z', KEY_F1, KEY_ENTER}, 0, 0},
        {"home goes to the first", {KEY_DOWN, KEY_DOWN, KEY_HOME, KEY_ENTER}, 0, 0},
        {"page down stops on the last", {KEY_PGDN, KEY_ENTER}, 5, 5},
        {"esc leaves with 283", {KEY_DOWN, KEY_ESC}, KEY_EXIT, 1},
        {"ctrl-t returns 20", {KEY_CTRL_T}, KEY_CTRL_T, 0},
    };
    for (const RunCase &c : cases) {
        Menu m = main_menu();
        menu_open(&m);
        type(c.keys);
        EXPECT_EQ(menu_run(), c.result) << c.name;
        EXPECT_EQ(m.current, c.current) << c.name;
        finish();
        menu_close();
    }
}

// The hotkey only moves the highlight: the run still waits for Enter, and
// the highlight shows on the new item meanwhile.
TEST_F(MenuTest, LetterHotkeyMovesHighlightAndWaits)
{
    Menu m = main_menu();
    menu_open(&m);
    type({'c', KEY_SNAPSHOT, KEY_ENTER});
    EXPECT_EQ(menu_run(), 2);
    EXPECT_EQ(snap_attr(27, 14), 7);   // bar on item 2
    EXPECT_EQ(snap_attr(52, 14), 7);   // covering columns 1 to width
    EXPECT_EQ(snap_attr(28, 12), 37);  // item 0 no longer highlighted
    EXPECT_EQ(attr(28, 14), 37);       // the bar is taken down after the key
    menu_close();
}

TEST_F(MenuTest, HotkeyMatching)
{
    MenuItem items[3] = {{1, "Alpha", 'a', 0, 0}, {1, "Beta", KEY_F1, 0, 0}, {1, "Gamma", 'G', 0, 0}};
    struct Case {
        const char *name;
        std::vector<int> keys;
        int result;
    } cases[] = {
        {"lower-case hotkey never matches", {'a', KEY_ENTER}, 0},
        {"special-key hotkey chooses at once", {KEY_F1}, 1},
        {"letter moves; a second letter moves again", {'g', 'G', KEY_ENTER}, 2},
    };
    for (const Case &c : cases) {
        Menu m{10, 5, nullptr, 3, 0, 0, nullptr, 3, items, {}, 0};
        menu_open(&m);
        type(c.keys);
        EXPECT_EQ(menu_run(), c.result) << c.name;
        finish();
        menu_close();
    }
}

// 16 items on 16 rows: Page Down from item 3 goes to item 15 and the list
// does not scroll (first visible count - rows = 0).
TEST_F(MenuTest, PageDownInSixteenItems)
{
    static char texts[16][8];
    MenuItem items[16];
    for (int i = 0; i < 16; i++) {
        snprintf(texts[i], sizeof texts[i], "Item %02d", i);
        items[i] = {1, texts[i], 0, 0, 0};
    }
    Menu m{-1, -1, nullptr, 16, 0, 3, nullptr, 16, items, {}, 0};
    menu_open(&m);
    type({KEY_PGDN, KEY_ENTER});
    EXPECT_EQ(menu_run(), 15);
    EXPECT_EQ(m.first_visible, 0);
    finish();
    type({KEY_PGUP, KEY_ENTER});
    EXPECT_EQ(menu_run(), 0);
    EXPECT_EQ(m.first_visible, 0);
    menu_close();
}

// Ten items shown four at a time: the rows scroll with the current item,
// a page at a time both ways.
TEST_F(MenuTest, ScrollingKeepsCurrentVisible)
{
    static char texts[10][8];
    MenuItem items[10];
    for (int i = 0; i < 10; i++) {
        snprintf(texts[i], sizeof texts[i], "Item %d", i);
        items[i] = {1, texts[i], 0, 0, 0};
    }
    struct Case {
        const char *name;
        std::vector<int> keys;
        int result, first;
    } cases[] = {
        {"down past the last row scrolls by one", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 4, 1},
        {"end shows the last rows", {KEY_END, KEY_ENTER}, 9, 6},
        {"up from the first wraps to the last rows", {KEY_UP, KEY_ENTER}, 9, 6},
        {"page down moves a page", {KEY_PGDN, KEY_ENTER}, 4, 4},
        {"page down near the end shows the last rows", {KEY_PGDN, KEY_PGDN, KEY_ENTER}, 8, 6},
        {"down from the last wraps to the top", {KEY_END, KEY_DOWN, KEY_ENTER}, 0, 0},
        {"page up moves a page back", {KEY_END, KEY_PGUP, KEY_ENTER}, 5, 5},
        {"page up from the second page", {KEY_PGDN, KEY_DOWN, KEY_PGUP, KEY_ENTER}, 1, 1},
        {"page up a page from the first goes to the first", {KEY_PGDN, KEY_PGUP, KEY_ENTER}, 0, 0},
        {"page up within the first page goes to the first", {KEY_DOWN, KEY_DOWN, KEY_PGUP, KEY_ENTER}, 0, 0},
    };
    for (const Case &c : cases) {
        Menu m{10, 5, nullptr, 10, 0, 0, nullptr, 4, items, {}, 0};
        menu_open(&m);
        type(c.keys);
        EXPECT_EQ(menu_run(), c.result) << c.name;
        EXPECT_EQ(m.first_visible, c.first) << c.name;
        // The rows on the screen are the items from first visible.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(text(12, 17, 6 + i), texts[c.first + i]) << c.name << " row " << i;
        finish();
        menu_close();
    }
}

// A disabled item is drawn in the disabled colour; a run that starts on it
// starts on the next selectable item, and movement passes over it.
TEST_F(MenuTest, DisabledItemsAreSkipped)
{
    MenuItem items[4] = {{1, "Zero", 0, 0, 0}, {0, "One", 0, 0, 0}, {1, "Two", 0, 0, 0}, {0, "Three", 0, 0, 0}};
    struct Case {
        const char *name;
        int start;
        std::vector<int> keys;
        int result;
    } cases[] = {
        {"starts on the next selectable", 1, {KEY_ENTER}, 2},
        {"down passes over", 0, {KEY_DOWN, KEY_ENTER}, 2},
        {"up passes over backwards", 2, {KEY_UP, KEY_ENTER}, 0},
        {"wrapping start from the last", 3, {KEY_ENTER}, 0},
        {"end on a disabled last item goes back", 0, {KEY_END, KEY_ENTER}, 2},
    };
    for (const Case &c : cases) {
        Menu m{10, 5, nullptr, 4, 0, c.start, nullptr, 4, items, {}, 0};
        menu_open(&m);
        EXPECT_EQ(attr(12, 7), 0) << c.name;   // "One" disabled
        EXPECT_EQ(attr(12, 6), 37) << c.name;  // "Zero" selectable
        EXPECT_EQ(attr(16, 6), 1) << c.name;   // rest of the row, normal-field colour
        EXPECT_EQ(items[1].column, 0);         // no bar position for a disabled item
        type(c.keys);
        EXPECT_EQ(menu_run(), c.result) << c.name;
        finish();
        menu_close();
    }
}

// Closing restores the screen exactly; the record keeps its current item so
// that the menu reopens on it; nested menus close in reverse order.
TEST_F(MenuTest, CloseRestoresAndReopensOnLastChoice)
{
    auto before = image();
    Menu m = main_menu();
    menu_open(&m);
    type({KEY_DOWN, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(menu_run(), 2);
    finish();

    MenuItem pop_items[2] = {{1, "On", 0, 0, 0}, {1, "Off", 0, 0, 0}};
    Menu pop{2, 2, nullptr, 2, 0, 0, nullptr, 2, pop_items, {}, 0};
    auto with_main = image();
    menu_open(&pop);
    EXPECT_EQ(menu_depth(), 2);
    type({KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(menu_run(), 1);  // the run acts on the menu opened last
    finish();
    menu_close();
    EXPECT_TRUE(same_image(with_main));

    menu_close();
    EXPECT_TRUE(same_image(before));
    EXPECT_EQ(menu_depth(), 0);
    EXPECT_EQ(save_stack_used(), 0);

    menu_open(&m);
    type({KEY_ENTER});
    EXPECT_EQ(menu_run(), 2);
    menu_close();
}

TEST_F(MenuTest, SetCurrent)
{
    MenuItem items[10] = {};
    struct Case {
        int count, rows, index, first;
    } cases[] = {
        {10, 4, 5, 4},   // rows * (index / rows)
        {10, 4, 9, 6},   // limited to count - rows
        {10, 10, 7, 0},  // all rows shown
        {3, 5, 2, 0},    // fewer items than rows: not below 0
    };
    for (const Case &c : cases) {
        Menu m{0, 0, nullptr, c.count, 0, 0, nullptr, c.rows, items, {}, 0};
        menu_set_current(&m, c.index);
        EXPECT_EQ(m.current, c.index);
        EXPECT_EQ(m.first_visible, c.first) << c.count << "/" << c.rows << "/" << c.index;
    }
}

// Popups run until an index or Esc and leave nothing on the screen.
TEST_F(MenuTest, PopupOpensOnChoiceAndCancels)
{
    MenuItem items[3] = {{1, "300", 0, 0, 0}, {1, "1200", 0, 0, 0}, {1, "9600", 0, 0, 0}};
    Menu m{-1, -1, nullptr, 3, 0, 0, nullptr, 3, items, {}, 0};
    auto before = image();
    type({KEY_ENTER});
    EXPECT_EQ(menu_popup(&m, 7), 2);  // the choice is limited to the last item
    finish();
    type({KEY_UP, KEY_ESC});
    EXPECT_EQ(menu_popup(&m, 1), KEY_EXIT);
    EXPECT_TRUE(same_image(before));
    EXPECT_EQ(menu_depth(), 0);
}

TEST_F(MenuTest, ItemCentredInBuffer)
{
    MenuItem items[2] = {{1, "On", 0, 0, 0}, {1, "Disabled", 0, 0, 0}};
    Menu m{0, 0, nullptr, 2, 0, 0, nullptr, 2, items, {}, 0};
    struct Case {
        int index, width;
        const char *shown;
    } cases[] = {
        {0, 6, "  On  "}, {0, 7, "  On   "}, {1, 4, "Disa"}, {5, 4, "    "}, {-1, 3, "   "},
    };
    for (const Case &c : cases) {
        char buf[16];
        memset(buf, 'x', sizeof buf);
        menu_item_centered(&m, c.index, buf, c.width);
        EXPECT_EQ(std::string(buf, c.width), c.shown);
        EXPECT_EQ(buf[c.width], 'x');  // nothing past the width
    }
}

// Without a menu, or without anything selectable, the run does not loop.
TEST_F(MenuTest, NothingToRun)
{
    EXPECT_EQ(menu_run(), -1);
    menu_close();
    MenuItem items[2] = {{0, "A", 0, 0, 0}, {0, "B", 0, 0, 0}};
    Menu m{0, 0, nullptr, 2, 0, 0, nullptr, 2, items, {}, 0};
    menu_open(&m);
    EXPECT_EQ(menu_run(), -1);
    menu_close();
    EXPECT_EQ(save_stack_used(), 0);
}

}  // namespace
