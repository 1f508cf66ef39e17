// Field editors driven with scripted keys.  Buffers are heap blocks of
// exactly their text's size, so that a write past the end shows under the
// address sanitizer.  The field sits at window (3, 2) of a window at (10, 5):
// screen column 13, row 7.
#include "screen/editor.h"

#include <memory>

#include "kit_fixture.h"

namespace {

// Runs the plain and the secret field editor, and the two helpers that shift text, over tables of
// cases. The keys of a case are scripted before the editor is called; afterwards the buffer, the
// returned key and the screen cells are compared with the table. Insert mode outlives a single
// edit, so the fixture switches it off before each test, and tests that turn it on switch it off
// again. The plain editor keeps the text at its full length, padded with spaces, while the secret
// one cuts it after the typed characters on most ending keys.
class EditorTest : public KitTest {
protected:
    Window *win = nullptr;

    void SetUp() override
    {
        KitTest::SetUp();
        win = window_create(10, 5, 50, 10);
        set_insert(false);
    }

    // Puts insert mode into the wanted state with the Insert key.
    void set_insert(bool on)
    {
        // The Insert key toggles, so it is sent only when the state differs from the wanted one.
        // The mode changes when get_key reads the key, not when it is scripted.
        if ((insert_mode() != 0) != on) {
            type({KEY_INSERT});
            EXPECT_EQ(get_key(), KEY_INSERT);
            finish();
        }
    }

    // A heap copy of text with room for its NUL and nothing more.
    static std::unique_ptr<char[]> buffer(const std::string &text)
    {
        auto b = std::make_unique<char[]>(text.size() + 1);
        memcpy(b.get(), text.c_str(), text.size() + 1);
        return b;
    }
};

// size is what the editor is told and need not match the text: one row gives 3 for six characters,
// others 5 for an empty text. key is the key the editor must return.
struct EditCase {
    const char *name;
    std::string initial;
    int size;
    bool insert;
    std::vector<int> keys;
    std::string result;
    KeyCode key;
};

TEST_F(EditorTest, PlainEditing)
{
    // With insert on, X typed at position 1 of "abcde" pushes the rest right and the last
    // character drops out: "aXbcd". A deletion closes up and adds a space at the end. Typing
    // "abcde" into three positions gives "abe", because the cursor stays on the last one and c, d
    // and e overwrite each other there. Right and left end the field only when the cursor cannot
    // move further, and Tab comes back as KEY_RIGHT.
    const EditCase cases[] = {
        {"typing over spaces", "          ", 10, false, {'a', 'b', 'c', KEY_ENTER}, "abc       ", KEY_ENTER},
        {"typing with insert on pushes spaces out",
         "          ",
         10,
         true,
         {'a', 'b', 'c', KEY_ENTER},
         "abc       ",
         KEY_ENTER},
        {"insert opens a gap", "abcde", 5, true, {KEY_RIGHT, 'X', KEY_ENTER}, "aXbcd", KEY_ENTER},
        {"backspace at 0 deletes the first", "abcde", 5, false, {KEY_BACKSPACE, KEY_ENTER}, "bcde ", KEY_ENTER},
        {"backspace deletes before the cursor",
         "abcde",
         5,
         false,
         {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, 'X', KEY_ENTER},
         "aXde ",
         KEY_ENTER},
        {"delete at the cursor", "abcde", 5, false, {KEY_RIGHT, KEY_DELETE, KEY_UP}, "acde ", KEY_UP},
        {"home goes to 0", "abcde", 5, false, {KEY_RIGHT, KEY_RIGHT, KEY_HOME, 'Z', KEY_DOWN}, "Zbcde", KEY_DOWN},
        {"right on the last position ends", "abc", 3, false, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, "abc", KEY_RIGHT},
        {"left on position 0 ends", "abc", 3, false, {KEY_LEFT}, "abc", KEY_LEFT},
        {"left then typing", "abc", 3, false, {KEY_RIGHT, KEY_LEFT, 'q', KEY_ENTER}, "qbc", KEY_ENTER},
        {"typing past the end overwrites the last",
         "xyz",
         3,
         false,
         {'a', 'b', 'c', 'd', 'e', KEY_ENTER},
         "abe",
         KEY_ENTER},
        {"tab returns 323", "abc", 3, false, {'q', KEY_TAB}, "qbc", KEY_RIGHT},
        {"page down ends", "abc", 3, false, {KEY_PGDN}, "abc", KEY_PGDN},
        {"283 ends", "abc", 3, false, {KEY_EXIT}, "abc", KEY_EXIT},
        {"esc ends", "abc", 3, false, {'z', KEY_ESC}, "zbc", KEY_ESC},
        {"ctrl-x is text, ctrl-f ends",
         "abc",
         3,
         false,
         {KEY_CTRL_X, KEY_CTRL_F},
         "\x18"
         "bc",
         KEY_CTRL_F},
        {"insert and end change nothing",
         "abc",
         3,
         false,
         {KEY_END, KEY_INSERT, KEY_INSERT, 'k', KEY_ENTER},
         "kbc",
         KEY_ENTER},
        {"size below the text edits its first positions",
         "abcdef",
         3,
         false,
         {'x', 'y', 'z', 'w', KEY_ENTER},
         "xywdef",
         KEY_ENTER},
        {"an empty field takes nothing", "", 5, false, {'a', KEY_BACKSPACE, KEY_DELETE, KEY_RIGHT}, "", KEY_RIGHT},
        {"an empty field with insert on", "", 5, true, {'a', KEY_LEFT}, "", KEY_LEFT},
    };
    for (const EditCase &c : cases) {
        // This must come before the case's keys are scripted, because it may read a key itself and
        // would take the first of them.
        set_insert(c.insert);
        auto buf = buffer(c.initial);
        type(c.keys);
        EXPECT_EQ(edit_field(win, 3, 2, buf.get(), c.size, 1, 44), c.key) << c.name;
        EXPECT_EQ(std::string(buf.get()), c.result) << c.name;
        // The field stays shown in the editor's colours.
        if (!c.result.empty()) {
            // The whole text is shown, not just the part that can be edited: "xywdef" fills
            // columns 13 to 18 although size is 3. An empty text has no cell to look at.
            EXPECT_EQ(text(13, 13 + static_cast<int>(c.result.size()) - 1, 7), c.result) << c.name;
            EXPECT_EQ(attr(13, 7), 1) << c.name;
        }
        finish();
    }
    set_insert(false);
}

// Insert mode belongs to the whole library and is kept between fields.
TEST_F(EditorTest, InsertModeIsKeptBetweenFields)
{
    auto one = buffer("abc");
    // Insert is pressed inside the first field, and the second one starts with it on: Q pushes
    // "xyz" to "Qxy", where overtyping would give "Qyz".
    type({KEY_INSERT, KEY_ENTER});
    edit_field(win, 3, 2, one.get(), 3, 1, 44);
    finish();
    EXPECT_EQ(insert_mode(), 1);
    auto two = buffer("xyz");
    type({'Q', KEY_ENTER});
    edit_field(win, 3, 3, two.get(), 3, 1, 44);
    EXPECT_STREQ(two.get(), "Qxy");
    finish();
    set_insert(false);
}

// A key of 0 marks a row that checks only the display; its buffer and returned key are not
// compared. stars counts the visible stars, so it never exceeds SECRET_DISPLAY.
struct SecretCase {
    const char *name;
    std::string initial;
    int size;
    std::vector<int> keys;
    std::string result;
    KeyCode key;
    int stars;
};

TEST_F(EditorTest, SecretEditing)
{
    // Enter after "abcd" ends the text behind the d, so the remaining spaces are gone. F1 ends
    // without that cut: "secret" with an a typed over its start stays "aecret" plus its spaces. In
    // a full field of four, a further character replaces the last, and backspace removes that last
    // one, leaving "abc". The row with a NUL inside gives its length explicitly, since the literal
    // would otherwise stop there; typing simply goes over the old NUL.
    const SecretCase cases[] = {
        {"four characters and enter", "          ", 10, {'a', 'b', 'c', 'd', KEY_ENTER}, "abcd", KEY_ENTER, 4},
        {"backspace", "          ", 10, {'a', 'b', KEY_BACKSPACE, 'c', KEY_ENTER}, "ac", KEY_ENTER, 2},
        {"backspace at 0 does nothing", "          ", 10, {KEY_BACKSPACE, 'a', KEY_DOWN}, "a", KEY_DOWN, 1},
        {"page down, tab, arrows are ignored",
         "          ",
         10,
         {'a', KEY_PGDN, KEY_TAB, KEY_LEFT, KEY_RIGHT, KEY_HOME, 'b', KEY_UP},
         "ab",
         KEY_UP,
         2},
        {"esc cuts too", "          ", 10, {'x', KEY_ESC}, "x", KEY_ESC, 1},
        {"283 cuts", "          ", 10, {'x', 'y', KEY_EXIT}, "xy", KEY_EXIT, 2},
        {"ctrl-f and ctrl-p are text",
         "          ",
         10,
         {KEY_CTRL_F, KEY_CTRL_P, KEY_CTRL_A},
         "\x06\x10",
         KEY_CTRL_A,
         2},
        {"another special key ends without a cut", "secret    ", 10, {'a', KEY_F1}, "aecret    ", KEY_F1, 1},
        {"a value filling the field is kept whole", "    ", 4, {'a', 'b', 'c', 'd', KEY_ENTER}, "abcd", KEY_ENTER, 4},
        {"past the end the last keeps being overwritten",
         "    ",
         4,
         {'a', 'b', 'c', 'd', 'e', KEY_ENTER},
         "abce",
         KEY_ENTER,
         4},
        {"backspace on a full field takes the last",
         "    ",
         4,
         {'a', 'b', 'c', 'd', KEY_BACKSPACE, KEY_ENTER},
         "abc",
         KEY_ENTER,
         3},
        {"retyping over a value cut short",
         std::string("ab\0       ", 10),
         10,
         {'w', 'x', 'y', 'z', KEY_ENTER},
         "wxyz",
         KEY_ENTER,
         4},
        {"more stars than the display", std::string(20, ' '), 20, std::vector<int>(19, 'k'), std::string(20, ' '), 0,
         17},
    };
    for (const SecretCase &c : cases) {
        auto buf = std::make_unique<char[]>(c.initial.size() + 1);
        // Copying by size carries over a NUL inside the text, where a string copy would stop.
        memcpy(buf.get(), c.initial.data(), c.initial.size());
        buf[c.initial.size()] = '\0';
        // A copy, because the table is const and the display row still needs a key that ends the
        // field.
        std::vector<int> keys = c.keys;
        if (c.key == 0)
            keys.push_back(KEY_F1);  // ends without a cut
        type(keys);
        KeyCode got = edit_secret_field(win, 3, 2, buf.get(), c.size, 1, 44);
        if (c.key != 0) {
            EXPECT_EQ(got, c.key) << c.name;
            // The comparison reads up to the first NUL, so a missing cut would show up as trailing
            // spaces.
            EXPECT_EQ(std::string(buf.get()), c.result) << c.name;
        }
        // Stars for what was typed, spaces to 17 positions.
        EXPECT_EQ(text(13, 13 + SECRET_DISPLAY - 1, 7),
                  std::string(c.stars, '*') + std::string(SECRET_DISPLAY - c.stars, ' '))
            << c.name;
        EXPECT_EQ(attr(13 + SECRET_DISPLAY - 1, 7), 1) << c.name;
        // The cell after the display must be untouched: nineteen characters typed into a field of
        // 20 still draw only 17 stars.
        EXPECT_EQ(ch(13 + SECRET_DISPLAY, 7), '.') << c.name;
        finish();
    }
}

// The old content of a secret field never shows.
TEST_F(EditorTest, SecretHidesTheOldValue)
{
    auto buf = buffer("password  ");
    // The snapshot key comes first, so the screen is caught before anything is typed, when an old
    // value would still be visible.
    type({KEY_SNAPSHOT, KEY_ENTER});
    EXPECT_EQ(edit_secret_field(win, 3, 2, buf.get(), 10, 1, 44), KEY_ENTER);
    finish();
    std::string shown;
    // Cells are stored row by row, so screen row 7, column 13 is at 7 * SCREEN_COLS + 13.
    for (int x = 0; x < SECRET_DISPLAY; x++)
        shown += static_cast<char>(snapshot[7 * SCREEN_COLS + 13 + x].ch);
    EXPECT_EQ(shown, std::string(SECRET_DISPLAY, ' '));
    // Enter with nothing typed cuts at position 0, so the old password is lost and not kept.
    EXPECT_STREQ(buf.get(), "");
}

TEST_F(EditorTest, DeleteCharAndInsertGap)
{
    // Both helpers get a pointer into the text and work up to its NUL, leaving the length
    // unchanged. Deleting at 2 in "abcde" moves "de" left and adds a space. A gap at 1 moves "bcd"
    // right, drops the e and leaves the old b in place, giving "abbcd" for the caller to
    // overwrite. On the NUL itself neither does anything.
    struct Case {
        const char *name;
        std::string text;
        int at;
        bool gap;
        std::string result;
    } cases[] = {
        {"delete in the middle", "abcde", 2, false, "abde "},       {"delete the last", "abcde", 4, false, "abcd "},
        {"delete at the end does nothing", "abc", 3, false, "abc"}, {"delete in an empty text", "", 0, false, ""},
        {"gap in the middle", "abcde", 1, true, "abbcd"},           {"gap on the last", "abcde", 4, true, "abcde"},
        {"gap at the end does nothing", "abc", 3, true, "abc"},
    };
    for (const Case &c : cases) {
        auto b = buffer(c.text);
        if (c.gap)
            insert_gap(b.get() + c.at);
        else
            delete_char(b.get() + c.at);
        EXPECT_EQ(std::string(b.get()), c.result) << c.name;
    }
}

}  // namespace
