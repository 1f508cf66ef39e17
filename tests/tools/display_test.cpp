// Tests of the console adapter's screen of cells and of its drawing on the
// user's terminal: what libvterm makes of the translated output, and the
// bytes the display sends for a change, a resize, the notice and the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/outer_screen.h"
#include "tools/at386_translate.h"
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
    EXPECT_EQ(con.damage.left, 1);  // with the cells beside: one may be a wide character's other half
    EXPECT_EQ(con.damage.right, 4);
    EXPECT_EQ(con.damage.top, 1);
    EXPECT_EQ(con.damage.bottom, 1);

    // Damage left for the caller joins the next feed's.
    console_screen_feed(con, "\x1b[5;10HZ");
    EXPECT_EQ(con.damage.left, 1);
    EXPECT_EQ(con.damage.right, 10);
    EXPECT_EQ(con.damage.top, 1);
    EXPECT_EQ(con.damage.bottom, 4);
}

// REP, on which libvterm loops for ever (before any character) or crashes
// (after a wide character), is left out.
TEST_F(ConsoleScreenTest, RepeatIsLeftOut)
{
    console_screen_feed(con, "\x1b[5bA");
    EXPECT_EQ(cell(con.view, 0, 0).ch, static_cast<uint32_t>('A'));
    console_screen_feed(con, "\xe7\xa7\x8b\b\x1b[338bB\x1b[1;2bC");
    EXPECT_EQ(cell(con.view, 0, 1).ch, 0x79CBu);
    EXPECT_EQ(cell(con.view, 0, 2).ch, static_cast<uint32_t>('B'));
    EXPECT_EQ(cell(con.view, 0, 3).ch, static_cast<uint32_t>('C'));
    EXPECT_EQ(cell(con.view, 0, 4).ch, EMPTY_CHAR);
}

// A CSI sequence with more parameters than libvterm holds (which would
// overrun its table) keeps its first 16, however the writes are cut.
TEST_F(ConsoleScreenTest, OverlongSequencesKeepSixteenParameters)
{
    std::string sixteen = "\x1b[0";
    for (int i = 0; i < 13; i++)
        sixteen += ";0";
    sixteen += ";1;31";  // the 15th and 16th: bold, red
    const std::string cases[] = {sixteen + "mA",
                                 sixteen + ";32;33;34;35;36;37;38;39;40;41mA",
                                 sixteen + ":2:3:4:5:6:7:8:9:1:2:3:4:5:6:7:8:9:1:2:3mA",
                                 sixteen + ";1\n;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9mA",
                                 "\x1b\x01\x00" + sixteen.substr(1) + ";2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9mA",
                                 "\x1b\x8d" + sixteen.substr(1) + ";2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9mA"};
    for (const std::string &c : cases) {
        for (size_t piece : {c.size(), size_t{1}}) {
            console_screen_feed(con, "\x1b[H\x1b[2J\x1b[0m");
            for (size_t at = 0; at < c.size(); at += piece)
                console_screen_feed(con, std::string_view(c).substr(at, piece));
            int row = c.find('\n') == std::string::npos ? 0 : 1;
            const TermCell *a = nullptr;
            for (int col = 0; col < CELL_COLS && !a; col++)
                if (cell(con.view, row, col).ch == 'A')
                    a = &cell(con.view, row, col);
            ASSERT_NE(a, nullptr) << c;
            EXPECT_EQ(a->fg, 1) << c;
            EXPECT_EQ(a->attrs, ATTR_BOLD) << c;
        }
    }
    // Digits after the sequence's end are text again.
    console_screen_feed(con, "\x1b[H\x1b[2J" + sixteen + ";5;5;5\x18" + "12;3");
    EXPECT_EQ(cell(con.view, 0, 0).ch, static_cast<uint32_t>('1'));
    EXPECT_EQ(cell(con.view, 0, 3).ch, static_cast<uint32_t>('3'));
}

// A wide character whose right half is written over is narrow from then on.
TEST_F(ConsoleScreenTest, WideCharacterCutInHalfIsNarrow)
{
    console_screen_feed(con, "\xe7\xa7\x8b");
    EXPECT_EQ(cell(con.view, 0, 0).width, 2);
    EXPECT_EQ(cell(con.view, 0, 1).ch, WIDE_TAIL);
    console_screen_feed(con, "\bx");
    EXPECT_EQ(cell(con.view, 0, 0).width, 1);
    EXPECT_EQ(cell(con.view, 0, 1).ch, static_cast<uint32_t>('x'));
    EXPECT_EQ(con.damage.left, 0);
    // A wide character over the left half of another: that one's right half
    // is left alone, and shows as a blank.
    console_screen_feed(con, "\x1b[2;3H\xe7\xa7\x8b\x1b[2;2H\xe7\x94\x94");
    EXPECT_EQ(cell(con.view, 1, 1).ch, 0x7514u);
    EXPECT_EQ(cell(con.view, 1, 1).width, 2);
    EXPECT_EQ(cell(con.view, 1, 2).ch, WIDE_TAIL);
    EXPECT_EQ(cell(con.view, 1, 3).ch, EMPTY_CHAR);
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
                  {0x2588, '#'}, {0x00E9, '?'}, {0xFFFD, '?'}, {0x9B, '?'},   {'q', 'q'}};
    for (const auto &g : glyphs) {
        std::string text;
        append_glyph(OuterAbilities{true, false}, g.ch, &text);
        EXPECT_EQ(text, std::string(1, g.ascii)) << std::hex << g.ch;
    }
    std::string text;
    append_glyph(FULL, 0x2554, &text);
    EXPECT_EQ(text, "╔");
    text.clear();
    append_glyph(FULL, 0x9B, &text);  // C1 CSI: not sent as itself
    EXPECT_EQ(text, "\xef\xbf\xbd");
}

// A wide character drawn in a narrow cell would push the rest of the row
// aside: it goes out as U+FFFD; in a wide cell it goes out as it is.
TEST_F(DisplayTest, CharactersKeepToTheirColumns)
{
    put(0, 0, 0x79CB);  // wide, its right half written over
    put(0, 1, 'x');
    put(0, 2, 0x0301);  // a combining mark alone
    put(0, 3, 'y');
    con.cells[4] = TermCell{0x79CB, DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 2};
    con.cells[5] = TermCell{WIDE_TAIL, DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 1};
    put(0, 6, 'z');
    con.cells[7] = TermCell{'t', DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 2};  // over the left half of a wide one
    con.cells[8] = TermCell{WIDE_TAIL, DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 1};
    put(0, 9, 'w');
    open(FULL);
    OuterScreen scr = outer_screen_of(out, 25, 80);
    EXPECT_EQ(outer_row(scr, 0), "\xef\xbf\xbdx\xef\xbf\xbdy\xe7\xa7\x8bzt w");
    EXPECT_EQ(scr.cells[0][6].glyph, "z");
    EXPECT_EQ(scr.cells[0][9].glyph, "w");
    open(OuterAbilities{true, false});
    EXPECT_EQ(outer_row(outer_screen_of(out, 25, 80), 0), "?x?y? zt w");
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
              " Make it larger to go on, or\n"
              "  press q or Ctrl-C to quit;\n"
              "   other keys are ignored.\n"
              "\n\n");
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

// Output fed in pieces and drawn change by change leaves the terminal showing
// what one whole redraw of the console shows.
TEST(DisplayByChanges, ShowsWhatAWholeRedrawShows)
{
    const std::string inputs[] = {
        "\x11\x1b[?25l\x1b[38;5;12m\x1b[4\x18;2;1;2;3m\x1b]0;title\x07\x1b(B\x1b"
        "c\x1b[12m0123\x1b\x1b[m",
    };
    for (const std::string &in : inputs) {
        for (size_t piece : {1, 3, 64}) {
            ConsoleScreen con{};
            ASSERT_TRUE(console_screen_open(con));
            OutputFilter filter;
            output_filter_reset(filter);
            OuterDisplay step{};
            std::string by_steps;
            display_open(step, FULL, 25, 80, con.view, &by_steps);
            for (size_t at = 0; at < in.size(); at += piece) {
                std::string text;
                output_filter_feed(filter, std::string_view(in).substr(at, piece), &text);
                console_screen_feed(con, text);
                display_update(step, con.view, con.damage, &by_steps);
                con.damage = no_cells();
            }
            OuterDisplay whole{};
            std::string at_once;
            display_open(whole, FULL, 25, 80, con.view, &at_once);
            console_screen_close(con);
            OuterScreen a = outer_screen_of(by_steps, 25, 80), b = outer_screen_of(at_once, 25, 80);
            EXPECT_EQ(outer_text(a), outer_text(b)) << piece;
            for (int r = 0; r < 25; r++)
                for (int c = 0; c < 80; c++) {
                    const OuterCell &x = a.cells[r][c], &y = b.cells[r][c];
                    EXPECT_TRUE(x.fg == y.fg && x.bg == y.bg && x.bold == y.bold && x.reverse == y.reverse)
                        << piece << " at " << r << "," << c << ": " << x.fg << "/" << x.bg << " vs " << y.fg << "/"
                        << y.bg;
                }
            EXPECT_EQ(a.cursor_row, b.cursor_row);
            EXPECT_EQ(a.cursor_col, b.cursor_col);
        }
    }
}
