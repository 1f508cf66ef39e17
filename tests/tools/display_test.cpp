// Tests of the console adapter's screen of cells and of its drawing on the
// user's terminal: what libvterm makes of the translated output, and the
// bytes the display sends for a change, a resize, the notice and the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/outer_screen.h"
#include "tools/console_screen.h"
#include "tools/outer_display.h"

namespace {

const OuterAbilities FULL{true, true};

// Returns the cell of the view at (row, col).
const TermCell &cell(const CellScreen &v, int row, int col)
{
    return v.cells[static_cast<size_t>(row * CELL_COLS + col)];
}

// A console screen, open for the test's length.
class ConsoleScreenTest : public ::testing::Test {
protected:
    ConsoleScreen con{};
    void SetUp() override { ASSERT_TRUE(console_screen_open(con)); }
    void TearDown() override { console_screen_close(con); }
};

TEST_F(ConsoleScreenTest, CellsCursorAndDamageFollowTheOutput)
{
    console_screen_feed(con, "\x1b[2;3H\x1b[1;37;44mA\x1b[0;7m\xe2\x94\x80");
    EXPECT_EQ(cell(con.view, 1, 2).ch, static_cast<uint32_t>('A'));
    EXPECT_EQ(cell(con.view, 1, 2).fg, 7);
    EXPECT_EQ(cell(con.view, 1, 2).bg, 4);
    EXPECT_EQ(cell(con.view, 1, 2).attrs, ATTR_BOLD);
    EXPECT_EQ(cell(con.view, 1, 3).ch, 0x2500u);
    EXPECT_EQ(cell(con.view, 1, 3).fg, DEFAULT_COLOUR);
    EXPECT_EQ(cell(con.view, 1, 3).attrs, ATTR_REVERSE);
    EXPECT_EQ(con.view.cursor_row, 1);
    EXPECT_EQ(con.view.cursor_col, 4);
    EXPECT_EQ(con.damage.left, 2);
    EXPECT_EQ(con.damage.right, 3);
    EXPECT_EQ(con.damage.top, 1);
    EXPECT_EQ(con.damage.bottom, 1);

    // Damage left for the caller joins the next feed's.
    console_screen_feed(con, "\x1b[5;10HZ");
    EXPECT_EQ(con.damage.left, 2);
    EXPECT_EQ(con.damage.right, 9);
    EXPECT_EQ(con.damage.top, 1);
    EXPECT_EQ(con.damage.bottom, 4);
}

TEST_F(ConsoleScreenTest, ColoursBeyondTheSixteenComeToTheNearest)
{
    struct Case {
        const char *sgr;
        int fg;
    };
    const Case cases[] = {{"\x1b[31m", 1},       {"\x1b[93m", 11},
                          {"\x1b[38;5;196m", 1}, {"\x1b[38;2;250;250;250m", 7},
                          {"\x1b[38;5;21m", 4},  {"\x1b[39m", DEFAULT_COLOUR}};
    for (const Case &c : cases) {
        console_screen_feed(con, std::string("\x1b[H") + c.sgr + "x");
        EXPECT_EQ(cell(con.view, 0, 0).fg, c.fg) << c.sgr + 1;
    }
}

TEST_F(ConsoleScreenTest, AnswersBellsAndCursorVisibilityAreKept)
{
    console_screen_feed(con, "\x1b[3;7H\x1b[6n\a\a\x1b[?25l");
    EXPECT_EQ(con.replies, "\x1b[3;7R");
    EXPECT_EQ(con.bells, 2);
    EXPECT_FALSE(con.view.cursor_visible);
    console_screen_feed(con, "\x1b[?25h");
    EXPECT_TRUE(con.view.cursor_visible);
}

// A display on an 80 by 25 terminal with a blank console, and the bytes it
// sent last.
class DisplayTest : public ::testing::Test {
protected:
    CellScreen con{};
    OuterDisplay d{};
    std::string out;

    void SetUp() override
    {
        con.cells.fill(blank_cell());
        con.cursor_visible = true;
    }

    // Opens the display with the abilities on a terminal of rows by cols.
    void open(OuterAbilities can, int rows = 25, int cols = 80)
    {
        out.clear();
        display_open(d, can, rows, cols, con, &out);
    }

    // Puts ch with colours and attributes into the console at (row, col).
    void put(int row, int col, uint32_t ch, int8_t fg = DEFAULT_COLOUR, int8_t bg = DEFAULT_COLOUR, uint8_t attrs = 0)
    {
        con.cells[static_cast<size_t>(row * CELL_COLS + col)] = TermCell{ch, fg, bg, attrs, 1};
    }

    // Returns the bytes an update of the whole console sends.
    std::string update()
    {
        out.clear();
        display_update(d, con, all_cells(), &out);
        return out;
    }
};

TEST_F(DisplayTest, OpeningClearsTheTerminalAndDrawsWhatIsNotBlank)
{
    put(0, 0, 'A', 7, 4);
    put(0, 1, 'B', 7, 4);
    put(24, 79, 0x2518, 3, 4, ATTR_BOLD);
    con.cursor_row = 5;
    con.cursor_col = 6;
    open(FULL);
    EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;44mAB\x1b[25;80H\x1b[0;1;33;44m\xe2\x94\x98\x1b[6;7H\x1b[?25h");
    OuterScreen scr = outer_screen_of(out, 25, 80);
    EXPECT_EQ(outer_row(scr, 0), "AB");
    EXPECT_EQ(scr.cells[24][79].glyph, "┘");
    EXPECT_EQ(scr.cursor_row, 5);
    EXPECT_EQ(scr.cursor_col, 6);
}

TEST_F(DisplayTest, AnUpdateSendsTheChangedCellsOnly)
{
    for (int col = 0; col < 80; col++)
        put(3, col, 'a' + col % 26, 7, 4);
    open(FULL);
    EXPECT_EQ(update(), "");  // nothing changed, the cursor stands
    put(3, 10, 'X', 7, 4);
    put(3, 11, 'Y', 7, 4);
    put(3, 40, 'Z', 0, 7);
    EXPECT_EQ(update(), "\x1b[4;11HXY\x1b[4;41H\x1b[0;30;47mZ\x1b[1;1H");  // 37 on 44 stays in force
    // Colour alone is a change; the pen in force is not sent again.
    put(3, 10, 'X', 0, 7);
    EXPECT_EQ(update(), "\x1b[4;11HX\x1b[1;1H");
    // Unchanged cells between changed ones go out again where that is
    // shorter than a cursor move, in the pen in force only.
    put(3, 20, 'A', 7, 4);
    put(3, 24, 'B', 7, 4);
    put(3, 34, 'C', 7, 4);
    put(3, 61, 'D', 0, 7);
    put(3, 63, 'E', 0, 7);
    EXPECT_EQ(update(), "\x1b[4;21H\x1b[0;37;44mAvwxB\x1b[4;35HC\x1b[4;62H\x1b[0;30;47mD\x1b[4;64HE\x1b[1;1H");
}

TEST_F(DisplayTest, WithoutColourOnlyTheAttributesAreSent)
{
    put(0, 0, 'A', 7, 4, ATTR_REVERSE);
    open(OuterAbilities{false, true});
    EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[0;7mA\x1b[1;1H\x1b[?25h");
    put(0, 0, 'A', 3, 1, ATTR_REVERSE);  // other colours: nothing to show
    EXPECT_EQ(update(), "");
}

TEST_F(DisplayTest, OutsideUtf8LinesAndShadesAreAscii)
{
    const struct {
        uint32_t ch;
        char ascii;
    } glyphs[] = {{0x2500, '-'}, {0x2550, '-'}, {0x2502, '|'}, {0x2551, '|'}, {0x250C, '+'},
                  {0x256C, '+'}, {0x255D, '+'}, {0x2591, ':'}, {0x2592, '%'}, {0x2593, '#'},
                  {0x2588, '#'}, {0x00E9, '?'}, {0xFFFD, '?'}, {'q', 'q'}};
    for (const auto &g : glyphs) {
        std::string text;
        append_glyph(OuterAbilities{true, false}, g.ch, &text);
        EXPECT_EQ(text, std::string(1, g.ascii)) << std::hex << g.ch;
    }
    std::string text;
    append_glyph(FULL, 0x2554, &text);
    EXPECT_EQ(text, "╔");
}

TEST_F(DisplayTest, ConsoleFitsFrom80By25)
{
    const struct {
        int rows, cols;
        bool fits;
    } sizes[] = {{25, 80, true}, {24, 80, false}, {25, 79, false}, {60, 200, true}, {0, 0, true}, {20, 60, false}};
    for (const auto &s : sizes)
        EXPECT_EQ(display_fits(s.rows, s.cols), s.fits) << s.rows << "x" << s.cols;
}

TEST_F(DisplayTest, NoticeStandsCentredAndFoldedWhileTheTerminalIsSmall)
{
    put(0, 0, 'A');
    open(FULL, 10, 30);
    OuterScreen scr = outer_screen_of(out, 10, 30);
    EXPECT_EQ(outer_text(scr),
              "\n\n"
              "at386term needs a terminal of\n"
              "80 x 25; this one is 30 x 10.\n"
              "\n"
              "Make it larger to go on; until\n"
              "    then keys are ignored.\n"
              "\n\n\n");
    EXPECT_EQ(update(), "");  // the console is not drawn under the notice
    // Fewer rows than lines: the first lines.
    open(FULL, 2, 30);
    EXPECT_EQ(outer_text(outer_screen_of(out, 2, 30)),
              "at386term needs a terminal of\n 80 x 25; this one is 30 x 2.\n");
    // Large enough again: the whole console.
    out.clear();
    display_resize(d, 25, 80, con, &out);
    EXPECT_EQ(outer_row(outer_screen_of(out, 25, 80), 0), "A");
}

TEST_F(DisplayTest, ClosingUnderTheNoticeLeavesTheConsolesText)
{
    const std::string line1 = "at386term: cannot run x";
    for (size_t i = 0; i < line1.size(); i++)
        put(0, static_cast<int>(i), static_cast<unsigned char>(line1[i]));
    put(2, 3, 0x2550);
    open(FULL, 24, 80);
    out.clear();
    display_close(d, con, &out);
    OuterScreen scr = outer_screen_of(out, 24, 80);
    EXPECT_EQ(outer_text(scr), line1 + "\n\n   ═\n" + std::string(21, '\n'));
    EXPECT_EQ(scr.cursor_row, 3);
    EXPECT_EQ(scr.cursor_col, 0);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
}

TEST_F(DisplayTest, ClosingOverTheConsoleResetsTheAttributesAndShowsTheCursor)
{
    put(0, 0, 'A', 7, 4);
    con.cursor_visible = false;
    con.cursor_row = 7;
    open(FULL);
    out.clear();
    display_close(d, con, &out);
    EXPECT_EQ(out, "\x1b[0m\x1b[?25h");
}

}  // namespace
