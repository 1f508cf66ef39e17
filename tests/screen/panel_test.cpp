// Entry panels: layout, text and choice rows, scrolling, with scripted keys.
// Coordinates are absolute screen columns and rows unless named window ones.
#include "screen/panel.h"

#include "kit_fixture.h"

namespace {

// The panel points to its row and the row points to the text buffer, so all three live in the
// fixture, and SetUp links them afresh for each test.
class PanelTest : public KitTest {
protected:
    // The 41st byte stays zero because only 40 blanks are ever filled in. It ends the string, so
    // the field measures 40 columns and std::string(filename) stops there.
    char filename[41] = {};
    PanelField send_row{};
    EntryPanel send{};

    void SetUp() override
    {
        KitTest::SetUp();
        memset(filename, ' ', 40);
        send_row = PanelField{PANEL_TEXT | PANEL_ENDS, "Filename:", filename, nullptr, 0, 0, 0, 0};
        // The -1 asks for centring across the screen, while 8 is a fixed top row.
        send = EntryPanel{0, -1, 8, "Send File Name", {"Enter:Send  Esc:Exit"}, 1, 0, 0, nullptr, &send_row, 1, 0, 0};
    }
};

// 9 + 3 + 40 = 52 inner columns: 54 wide from column 13, 7 rows high.
TEST_F(PanelTest, SendFileNameGeometry)
{
    panel_open(&send);
    Window *w = send.window;
    // Opening replaces the -1 with the centred column: (80 - 54) / 2 = 13.
    EXPECT_EQ(send.left, 13);
    EXPECT_EQ(w->left, 13);
    EXPECT_EQ(w->right, 66);
    EXPECT_EQ(w->top, 8);
    // The rows are frame 8, title 9, separator 10, field 11, separator 12, hint 13 and frame 14.
    EXPECT_EQ(w->bottom, 14);
    EXPECT_EQ(send.label_width, 9);
    EXPECT_EQ(send.value_width, 40);
    // Field positions count from the window corner. Column 12 and row 3 are therefore screen
    // column 13 + 12 = 25 and row 8 + 3 = 11, and the 40 value columns end at 64.
    EXPECT_EQ(send_row.column, 12);
    EXPECT_EQ(send_row.row, 3);
    EXPECT_EQ(send_row.width, 40);
    EXPECT_EQ(ch(13, 8), BOX_DTL);
    EXPECT_EQ(find("Send File Name", 9), 13 + (54 - 14) / 2);
    EXPECT_EQ(ch(13, 10), BOX_DLT);
    EXPECT_EQ(ch(66, 10), BOX_DRT);
    EXPECT_EQ(text(15, 23, 11), "Filename:");
    EXPECT_EQ(attr(15, 11), 1);
    EXPECT_EQ(attr(25, 11), 1);
    EXPECT_EQ(attr(64, 11), 1);
    EXPECT_EQ(ch(65, 11), ' ');
    EXPECT_EQ(ch(13, 12), BOX_DLT);
    EXPECT_EQ(find("Enter:Send  Esc:Exit", 13), 13 + (54 - 20) / 2);
    EXPECT_EQ(ch(13, 14), BOX_DBL);
    EXPECT_EQ(ch(12, 11), '.');
    EXPECT_EQ(ch(67, 11), '.');
    panel_close();
    EXPECT_EQ(save_stack_used(), 0);
}

TEST_F(PanelTest, SendFileNameRun)
{
    struct Case {
        const char *name;
        std::vector<int> keys;
        KeyCode result;
        const char *typed;
    } cases[] = {
        {"enter returns 266 after editing", {'a', '.', 'b', KEY_ENTER}, KEY_ACCEPT, "a.b"},
        {"esc returns 283", {'x', KEY_ESC}, KEY_EXIT, "x"},
        {"up on the only row wraps to itself", {KEY_UP, 'q', KEY_ENTER}, KEY_ACCEPT, "q"},
        {"down too", {KEY_DOWN, KEY_DOWN, 'r', KEY_ENTER}, KEY_ACCEPT, "r"},
        {"other keys are the caller's", {KEY_F1}, KEY_F1, ""},
    };
    for (const Case &c : cases) {
        // The buffer is shared by the cases and must be blanked before opening, or text from the
        // case before would show up in the comparison.
        memset(filename, ' ', 40);
        panel_open(&send);
        type(c.keys);
        EXPECT_EQ(panel_run(), c.result) << c.name;
        EXPECT_EQ(send.current, 0) << c.name;
        std::string expect = std::string(c.typed) + std::string(40 - strlen(c.typed), ' ');
        EXPECT_EQ(std::string(filename), expect) << c.name;
        finish();
        panel_close();
    }
}

// The texts are padded to six characters, so a shorter choice covers the whole of a longer one
// when the value changes.
MenuItem mode_items[3] = {{1, "Repeat", 0, 0, 0}, {1, "Once  ", 0, 0, 0}, {1, "File  ", 0, 0, 0}};

// A pattern panel: a text row, a choice row ending with Space, a separator,
// a plain row, two shown rows; three rows visible at a time.
class PanelRowsTest : public KitTest {
protected:
    char pattern[9] = "ABCDEFGH";
    char info[9] = "info    ";
    char more[9] = "more    ";
    Menu mode_menu{-1, -1, nullptr, 3, 0, 0, nullptr, 3, mode_items, {}, 0};
    PanelField rows[6] = {};
    EntryPanel panel{};

    void SetUp() override
    {
        KitTest::SetUp();
        rows[0] = {PANEL_TEXT, "Pattern", pattern, nullptr, 0, 0, 0, 0};
        rows[1] = {PANEL_CHOICE | PANEL_SHOWN | PANEL_ENDS,
                   "Mode",
                   const_cast<char *>(mode_items[0].text),
                   &mode_menu,
                   0,
                   0,
                   0,
                   0};
        rows[2] = {PANEL_SEPARATOR, nullptr, nullptr, nullptr, 0, 0, 0, 0};
        rows[3] = {0, "Plain", nullptr, nullptr, 0, 0, 0, 0};
        rows[4] = {PANEL_SHOWN, "Info", info, nullptr, 0, 0, 0, 0};
        rows[5] = {PANEL_SHOWN, "More", more, nullptr, 0, 0, 0, 0};
        panel = EntryPanel{0, 10, 4, "Pattern", {}, 6, 0, 0, nullptr, rows, 3, 0, 0};
    }

    // The label shown on visible row i.
    std::string label_on(int i) const
    {
        Window *w = panel.window;
        // Seven columns are read, the length of "Pattern", so shorter labels compare with trailing
        // blanks, as in "Mode   ".
        return text(w->left + 2, w->left + 8, w->top + 3 + i);
    }
};

TEST_F(PanelRowsTest, LayoutColoursAndSeparator)
{
    panel_open(&panel);
    Window *w = panel.window;
    EXPECT_EQ(panel.label_width, 7);
    EXPECT_EQ(panel.value_width, 8);
    EXPECT_EQ(w->width, 7 + 3 + 8 + 2);
    // Three visible rows plus top frame, title, separator and bottom frame.
    EXPECT_EQ(w->height, 3 + 4);  // no hints
    EXPECT_EQ(text(w->left + 10, w->left + 15, w->top + 4), "Repeat");
    EXPECT_EQ(ch(w->left, w->top + 5), BOX_DV_SR);
    EXPECT_EQ(ch(w->left + 5, w->top + 5), BOX_SH);
    // Row index 4 gets 3 + 4 = 7, which is already below this window's last row, 6.
    EXPECT_EQ(rows[4].row, 7);  // positions are set beyond the visible rows too
    EXPECT_EQ(rows[4].width, 8);
    panel_close();

    panel.visible_rows = 4;  // the plain row shows in the disabled colour
    panel_open(&panel);
    EXPECT_EQ(label_on(3), "Plain  ");
    EXPECT_EQ(attr(panel.window->left + 2, panel.window->top + 6), 0);
    panel_close();
}

// Space steps the choice and wraps; the value follows; 0x08 returns 32.
TEST_F(PanelRowsTest, SpaceStepsTheChoice)
{
    panel_open(&panel);
    // Set after opening, because panel_open starts again on row 0.
    panel.current = 1;
    const int expect[] = {1, 2, 0};
    for (int i = 0; i < 3; i++) {
        type({KEY_SPACE});
        EXPECT_EQ(panel_run(), KEY_SPACE);
        EXPECT_EQ(rows[1].choice, expect[i]);
        EXPECT_STREQ(rows[1].value, mode_items[expect[i]].text);
        EXPECT_EQ(mode_menu.current, expect[i]);
        finish();
    }
    panel_close();
}

// Enter pops the menu up on its own current item; Esc keeps the value.
TEST_F(PanelRowsTest, EnterPopsUpTheMenu)
{
    panel_open(&panel);
    panel.current = 1;
    // The row's own choice is still 0 here, so getting 2 from a bare Enter proves that the popup
    // starts from the menu's current item.
    mode_menu.current = 2;
    type({KEY_ENTER, KEY_ENTER});
    EXPECT_EQ(panel_run(), KEY_ACCEPT);
    EXPECT_EQ(rows[1].choice, 2);
    EXPECT_STREQ(rows[1].value, "File  ");
    finish();
    // The F1 is a guard: if the run went on after Esc closed the menu, it would return KEY_F1
    // instead of KEY_ACCEPT.
    type({KEY_ENTER, KEY_UP, KEY_ESC, KEY_F1});
    EXPECT_EQ(panel_run(), KEY_ACCEPT);  // 0x08: Enter ends even when the menu was left
    EXPECT_EQ(rows[1].choice, 2);
    EXPECT_EQ(menu_depth(), 0);
    finish();
    panel_close();
}

// Scrolling keeps the current row visible and redraws the labels.
TEST_F(PanelRowsTest, Scrolling)
{
    struct Case {
        const char *name;
        std::vector<int> keys;
        int current, first;
        const char *top_label;
    } cases[] = {
        {"down past the last visible row scrolls by one", {KEY_DOWN, KEY_DOWN, KEY_DOWN}, 3, 1, "Mode   "},
        {"up from the first wraps to the last rows", {KEY_UP}, 5, 3, "Plain  "},
        {"down from the last wraps to the top", {KEY_UP, KEY_DOWN}, 0, 0, "Pattern"},
        {"page down near the end keeps the offset", {KEY_DOWN, KEY_PGDN}, 4, 3, "Plain  "},
        {"page up near the top keeps the offset", {KEY_UP, KEY_PGUP}, 2, 0, "Pattern"},
    };
    for (const Case &c : cases) {
        // One panel serves all cases, so the results depend on opening to reset the position. The
        // first case leaves row 3 current, yet the next expects Up to wrap from row 0 to 5.
        panel_open(&panel);
        std::vector<int> keys = c.keys;
        // F1 is handed back to the caller, which ends the run without changing the position under
        // test.
        keys.push_back(KEY_F1);
        type(keys);
        EXPECT_EQ(panel_run(), KEY_F1) << c.name;
        EXPECT_EQ(panel.current, c.current) << c.name;
        EXPECT_EQ(panel.first_visible, c.first) << c.name;
        EXPECT_EQ(label_on(0), c.top_label) << c.name;
        finish();
        panel_close();
    }
}

// Page Down a whole page when there is room for it, Page Up back.
TEST_F(PanelRowsTest, WholePages)
{
    PanelField many[10];
    static char values[10][4];
    for (int i = 0; i < 10; i++) {
        // Four bytes hold "v", one digit, a blank and the terminator, so an index of 10 or more
        // would be cut short.
        snprintf(values[i], sizeof values[i], "v%d ", i);
        many[i] = {PANEL_SHOWN, "Row", values[i], nullptr, 0, 0, 0, 0};
    }
    EntryPanel p{0, 10, 4, "Many", {}, 10, 0, 0, nullptr, many, 3, 0, 0};
    panel_open(&p);
    type({KEY_DOWN, KEY_PGDN, KEY_F1});
    EXPECT_EQ(panel_run(), KEY_F1);
    // Page Down moves first visible from 0 to 3 and current from 1 to 4, keeping the current row
    // second on the page.
    EXPECT_EQ(p.first_visible, 3);
    EXPECT_EQ(p.current, 4);
    EXPECT_EQ(text(p.window->left + 6, p.window->left + 7, p.window->top + 3), "v3");
    finish();
    // The panel is still open, so this run continues from row 4 and one Page Up brings back 0 and
    // 1.
    type({KEY_PGUP, KEY_F1});
    EXPECT_EQ(panel_run(), KEY_F1);
    EXPECT_EQ(p.first_visible, 0);
    EXPECT_EQ(p.current, 1);
    panel_close();
}

}  // namespace
