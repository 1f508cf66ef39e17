// Message boxes, notices and file_exists.  Coordinates are absolute screen
// columns and rows.
#include "screen/msgbox.h"

#include <sys/stat.h>

#include <cstdlib>

#include "kit_fixture.h"

namespace {

class MsgboxTest : public KitTest {};

TEST_F(MsgboxTest, OpenGeometryAndTitle)
{
    msgbox_open(54, 3);
    Window *w = message_box.window;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->left, 12);
    EXPECT_EQ(w->top, 9);
    EXPECT_EQ(w->right, 67);
    EXPECT_EQ(w->bottom, 13);
    EXPECT_EQ(find("[ Message ]", 9), 33);
    EXPECT_EQ(attr(33, 9), 37);
    EXPECT_EQ(ch(12, 9), BOX_STL);
    EXPECT_EQ(ch(67, 9), BOX_STR);
    EXPECT_EQ(ch(12, 13), BOX_SBL);
    EXPECT_EQ(ch(67, 13), BOX_SBR);
    EXPECT_EQ(ch(12, 11), BOX_SV);
    EXPECT_EQ(text(13, 66, 11), std::string(54, ' '));
    EXPECT_EQ(ch(11, 11), '.');
    msgbox_close();
}

// The titled box is yellow; the title is shown as it stands, a percent sign
// included; lines added are white.
TEST_F(MsgboxTest, TitledBoxIsYellowAndShowsTitleVerbatim)
{
    msgbox_open_titled(40, 4, "[ 100% done %s ]");
    Window *w = message_box.window;
    int col = find("[ 100% done %s ]", w->top);
    EXPECT_EQ(col, w->left + (40 - 16) / 2);
    EXPECT_EQ(attr(col, w->top), 33);
    EXPECT_EQ(attr(w->left, w->top + 1), 33);      // frame
    EXPECT_EQ(attr(w->left + 1, w->top + 1), 33);  // fill
    msgbox_add_line("white");
    EXPECT_EQ(text(w->left + 1, w->left + 5, w->top + 1), "white");
    EXPECT_EQ(attr(w->left + 1, w->top + 1), 37);
    msgbox_close();
}

// Three lines fill inner rows 1 to 3; the fourth scrolls the inner area and
// is written on row 3.  The frame stays.
TEST_F(MsgboxTest, FourthLineScrolls)
{
    msgbox_open(54, 3);
    msgbox_add_line("line 1");
    msgbox_add_line("line 2");
    msgbox_add_line("line 3");
    EXPECT_EQ(text(13, 18, 10), "line 1");
    EXPECT_EQ(text(13, 18, 12), "line 3");
    EXPECT_EQ(message_box.used_rows, 3);
    msgbox_add_line("line 4");
    EXPECT_EQ(text(13, 18, 10), "line 2");
    EXPECT_EQ(text(13, 18, 11), "line 3");
    EXPECT_EQ(text(13, 18, 12), "line 4");
    EXPECT_EQ(text(19, 66, 12), std::string(48, ' '));
    EXPECT_EQ(message_box.used_rows, 3);
    EXPECT_EQ(ch(12, 9), BOX_STL);
    EXPECT_EQ(ch(12, 13), BOX_SBL);
    EXPECT_EQ(find("[ Message ]", 9), 33);
    msgbox_close();
}

// Long texts are cut into rows of width characters.  A text needing more
// rows than are free scrolls one row per piece, never past the frame.
TEST_F(MsgboxTest, LongTextsTakeSeveralRows)
{
    struct Case {
        const char *name;
        int used_before;
        int length;
        int used_after;
        std::vector<std::string> rows;  // inner rows 1 to 3 afterwards
    } cases[] = {
        {"exactly width", 0, 10, 1, {"AAAAAAAAAA", "          ", "          "}},
        {"width + 1", 0, 11, 2, {"AAAAAAAAAA", "A         ", "          "}},
        {"more rows than are free", 2, 25, 3, {"AAAAAAAAAA", "AAAAAAAAAA", "AAAAA     "}},
        {"more rows than the box", 0, 45, 3, {"AAAAAAAAAA", "AAAAAAAAAA", "AAAAA     "}},
        {"empty text adds nothing", 1, 0, 1, {"x         ", "          ", "          "}},
    };
    for (const Case &c : cases) {
        msgbox_open(10, 3);
        Window *w = message_box.window;
        for (int i = 0; i < c.used_before; i++)
            msgbox_add_line("x");
        msgbox_add_line(std::string(c.length, 'A').c_str());
        EXPECT_EQ(message_box.used_rows, c.used_after) << c.name;
        for (int r = 0; r < 3; r++)
            EXPECT_EQ(text(w->left + 1, w->left + 10, w->top + 1 + r), c.rows[r]) << c.name << " row " << r;
        EXPECT_EQ(ch(w->left, w->bottom), BOX_SBL) << c.name;
        EXPECT_EQ(ch(w->left + 1, w->bottom), BOX_SH) << c.name;
        EXPECT_EQ(ch(w->left + 1, w->bottom + 1), '.') << c.name;
        msgbox_close();
    }
}

TEST_F(MsgboxTest, CloseRestoresAndLinesAfterCloseAreIgnored)
{
    auto before = image();
    msgbox_open(30, 2);
    msgbox_add_line("something");
    msgbox_close();
    EXPECT_TRUE(same_image(before));
    EXPECT_EQ(save_stack_used(), 0);
    msgbox_add_line("nowhere");
    msgbox_close();
    EXPECT_TRUE(same_image(before));
}

// Notice geometry: len + 4 columns for an even length, len + 3 for an odd
// one, rows 21 to 23, the text centred on row 22.
TEST_F(MsgboxTest, NoticeGeometry)
{
    struct Case {
        int length;
        int left, right, text_col;
    } cases[] = {
        {10, 33, 46, 35}, {11, 33, 46, 34}, {1, 38, 41, 39}, {77, 0, 79, 1}, {100, 0, 79, 1},  // cut to 77 characters
    };
    for (const Case &c : cases) {
        std::string t;
        for (int i = 0; i < c.length; i++)
            t += static_cast<char>('a' + i % 26);
        auto before = image();
        type({KEY_SNAPSHOT, 'y'});
        EXPECT_EQ(notice(t.c_str()), 'y') << c.length;
        finish();
        // While waiting: the box.
        auto at = [&](int x, int y) { return snapshot[y * SCREEN_COLS + x].ch; };
        EXPECT_EQ(at(c.left, 21), BOX_STL) << c.length;
        EXPECT_EQ(at(c.right, 21), BOX_STR) << c.length;
        EXPECT_EQ(at(c.left, 23), BOX_SBL) << c.length;
        EXPECT_EQ(at(c.right, 23), BOX_SBR) << c.length;
        if (c.left > 0) {
            EXPECT_EQ(at(c.left - 1, 22), '.') << c.length;
        }
        int shown = c.length < 77 ? c.length : 77;
        for (int i = 0; i < shown; i++)
            ASSERT_EQ(at(c.text_col + i, 22), static_cast<uint8_t>(t[i])) << c.length << " at " << i;
        EXPECT_EQ(at(c.text_col + shown, 22), static_cast<uint8_t>(0x20)) << c.length;
        // Afterwards: gone.
        EXPECT_TRUE(same_image(before)) << c.length;
        EXPECT_EQ(save_stack_used(), 0);
    }
}

TEST_F(MsgboxTest, NoticeReturnsTheKey)
{
    const int keys[] = {KEY_ESC, KEY_ENTER, 'n', KEY_F1};
    for (int k : keys) {
        type({k});
        EXPECT_EQ(notice("Save configuration changes? (Y/N)"), k);
        finish();
    }
}

TEST_F(MsgboxTest, EmptyNoticeDrawsNothingAndReadsNoKey)
{
    auto before = image();
    EXPECT_EQ(notice(""), -1);
    EXPECT_EQ(notice(nullptr), -1);
    EXPECT_TRUE(same_image(before));
    type({'k'});
    EXPECT_EQ(notice("next"), 'k');  // the key was still there
}

TEST_F(MsgboxTest, FileExists)
{
    char dir[] = "/tmp/kit_fe_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    std::string file = d + "/plain";
    close(open(file.c_str(), O_WRONLY | O_CREAT, 0644));
    std::string locked = d + "/locked";
    close(open(locked.c_str(), O_WRONLY | O_CREAT, 0000));
    std::string fifo = d + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    unsetenv("RUVA_ROOT");
    struct Case {
        std::string path;
        int result;
    } cases[] = {
        {d, 1},                                     // a directory that can be opened
        {file, 1}, {d + "/missing", 0}, {fifo, 1},  // opened without waiting for a writer
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(file_exists(c.path.c_str()), c.result) << c.path;
    if (geteuid() != 0) {
        EXPECT_EQ(file_exists(locked.c_str()), 0);
    }

    // Host paths are looked up under the host root.
    mkdir((d + "/etc").c_str(), 0755);
    close(open((d + "/etc/inittab").c_str(), O_WRONLY | O_CREAT, 0644));
    setenv("RUVA_ROOT", dir, 1);
    EXPECT_EQ(file_exists("/etc/inittab"), 1);
    EXPECT_EQ(file_exists("/etc/passwd-none"), 0);
    unsetenv("RUVA_ROOT");

    unlink(fifo.c_str());
    unlink(file.c_str());
    unlink(locked.c_str());
    unlink((d + "/etc/inittab").c_str());
    rmdir((d + "/etc").c_str());
    rmdir(dir);
}

}  // namespace
