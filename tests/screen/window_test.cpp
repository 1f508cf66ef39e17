// Windows: frames and line junctions, the save stack, wrapped text.
#include "tests/screen/screen_capture.h"

namespace {

class Windows : public ScreenCapture {
protected:
    // The character bytes of rows top..bottom between columns left..right.
    std::vector<std::string> picture(int left, int top, int right, int bottom)
    {
        std::vector<std::string> rows;
        for (int y = top; y <= bottom; y++)
            rows.push_back(chars(left, y, right - left + 1));
        return rows;
    }

    // The fill comes before the frame, since it covers the border cells too and would wipe them
    // out afterwards. The colour pair 37, 44 stays current for what the test draws next.
    Window *framed(int left, int top, int right, int bottom, int style)
    {
        Window *w = window_create(left, top, right, bottom);
        set_color(37, 44);
        fill_region(left, top, right, bottom, ' ');
        window_draw_frame(w, style);
        return w;
    }
};

using Rows = std::vector<std::string>;

// Three by three is the smallest frame with a side piece between each pair of corners. Drawing
// ends with the window's cursor at column 0 of the last row, so code that goes on to write must
// place the cursor first.
TEST_F(Windows, FramesGetTheirCorners)
{
    struct Case {
        int style;
        Rows rows;
    } cases[] = {
        {FRAME_DOUBLE, {"\xC9\xCD\xBB", "\xBA \xBA", "\xC8\xCD\xBC"}},
        {FRAME_SINGLE, {"\xDA\xC4\xBF", "\xB3 \xB3", "\xC0\xC4\xD9"}},
    };
    for (const Case &c : cases) {
        // Gives back the window records of the previous round.
        window_system_reset();
        Window *w = framed(10, 5, 12, 7, c.style);
        EXPECT_EQ(picture(10, 5, 12, 7), c.rows) << "style " << c.style;
        EXPECT_EQ(w->cursor_col, 0);
        EXPECT_EQ(w->cursor_row, 2);
    }
}

// With no room between the corners, the side lines have no cell of their own, and each corner must
// still get the right glyph.
TEST_F(Windows, TwoByTwoFrameIsFourCorners)
{
    framed(0, 0, 1, 1, FRAME_SINGLE);
    EXPECT_EQ(picture(0, 0, 1, 1), (Rows{"\xDA\xBF", "\xC0\xD9"}));
}

// A cell keeps only the first colour of the pair, 37; the 44 is not stored in it.
TEST_F(Windows, FrameKeepsTheFillAttribute)
{
    framed(0, 0, 4, 2, FRAME_DOUBLE);
    EXPECT_EQ(cell(0, 0).attr, 37);
    EXPECT_EQ(cell(4, 2).attr, 37);
}

// The line's length is the full window width, so it starts and ends on the border cells. There it
// joins the arms already present, and a single line on a double frame needs the mixed pieces 0xC7
// and 0xB6.
TEST_F(Windows, SeparatorsAcrossAFrameEndInTPieces)
{
    struct Case {
        int frame, code;
        const char *row;
    } cases[] = {
        {FRAME_DOUBLE, LINE_RIGHT | LINE_DOUBLE, "\xCC\xCD\xCD\xCD\xB9"},
        {FRAME_DOUBLE, LINE_RIGHT, "\xC7\xC4\xC4\xC4\xB6"},
        {FRAME_SINGLE, LINE_RIGHT, "\xC3\xC4\xC4\xC4\xB4"},
    };
    for (const Case &c : cases) {
        window_system_reset();
        Window *w = framed(0, 0, 4, 4, c.frame);
        // The line starts at the window's cursor, which counts from the window's own corner and
        // not from the screen's.
        w->cursor_col = 0;
        w->cursor_row = 2;
        window_draw_line(w, c.code, w->width);
        EXPECT_EQ(chars(0, 2, 5), c.row) << "frame " << c.frame << " code " << c.code;
        // The top border must be unchanged by a line drawn two rows below it.
        EXPECT_EQ(chars(0, 0, 5), c.frame == FRAME_DOUBLE ? "\xC9\xCD\xCD\xCD\xBB" : "\xDA\xC4\xC4\xC4\xBF");
    }
}

// The line covers 4 cells, rows 2 to 5. Its first cell already holds the horizontal separator and
// gains a downward arm; its last cell is the bottom border and gains an upward one.
TEST_F(Windows, DownLineFromASeparatorToTheFrameMakesTees)
{
    Window *w = framed(0, 0, 6, 5, FRAME_SINGLE);
    w->cursor_col = 0;
    w->cursor_row = 2;
    window_draw_line(w, LINE_RIGHT, w->width);
    w->cursor_col = 3;
    w->cursor_row = 2;
    window_draw_line(w, LINE_DOWN, 4);
    EXPECT_EQ(cell(3, 2).ch, 0xC2);  // ┬
    EXPECT_EQ(cell(3, 3).ch, 0xB3);  // │
    EXPECT_EQ(cell(3, 4).ch, 0xB3);
    EXPECT_EQ(cell(3, 5).ch, 0xC1);  // ┴
}

// The second line runs through a cell that already has left and right arms. It must add up and
// down to them rather than replace them, so (3, 3) becomes a cross while the four ends on the
// frame become T-pieces.
TEST_F(Windows, CrossingLinesMakeACross)
{
    Window *w = framed(0, 0, 6, 6, FRAME_SINGLE);
    w->cursor_col = 0;
    w->cursor_row = 3;
    window_draw_line(w, LINE_RIGHT, w->width);
    w->cursor_col = 3;
    w->cursor_row = 0;
    window_draw_line(w, LINE_DOWN, w->height);
    EXPECT_EQ(cell(3, 3).ch, 0xC5);  // ┼
    EXPECT_EQ(cell(3, 0).ch, 0xC2);
    EXPECT_EQ(cell(3, 6).ch, 0xC1);
    EXPECT_EQ(cell(0, 3).ch, 0xC3);
    EXPECT_EQ(cell(6, 3).ch, 0xB4);
}

// The start cell ends up with single arms up, down and left and a double arm right. The character
// set has no such piece, so the full block 0xDB stands in, while the next cell is an ordinary
// double line.
TEST_F(Windows, AMaskWithoutAGlyphGivesTheFullBlock)
{
    // Single up and down arms, a double right arm and a single left arm.
    set_color(37, 44);
    // draw_line is called here without a window, so the test sets the clip rectangle itself.
    set_clip(0, 0, 79, 23);
    // A double line drawn rightwards from a cell showing a right T-piece.
    const char row1[] = {'\xC4', '\xB4'};
    // The pieces above, below and to the left give the T-piece real neighbours for its arms.
    put_text_at("\xB3", 1, 5, 4);
    put_text_at(row1, 2, 4, 5);
    put_text_at("\xB3", 1, 5, 6);
    draw_line(5, 5, LINE_RIGHT | LINE_DOUBLE, 2);
    EXPECT_EQ(cell(5, 5).ch, 0xDB);
    EXPECT_EQ(cell(6, 5).ch, 0xCD);
}

// With nothing beside or under the line, there are no arms to join, and the end cells stay plain
// double lines.
TEST_F(Windows, LineOverEmptyCellsHasNoEndPieces)
{
    set_clip(0, 0, 79, 23);
    draw_line(2, 2, LINE_RIGHT | LINE_DOUBLE, 3);
    EXPECT_EQ(chars(2, 2, 3), "\xCD\xCD\xCD");
}

// Twenty cells from column 10 would reach column 29. Drawing stops at the right border, column 14,
// which still gets its T-piece, and column 15 keeps its space.
TEST_F(Windows, LinesAreClippedToTheWindow)
{
    Window *w = framed(10, 10, 14, 12, FRAME_SINGLE);
    w->cursor_col = 0;
    w->cursor_row = 1;
    window_draw_line(w, LINE_RIGHT, 20);
    EXPECT_EQ(cell(15, 11).ch, ' ');
    EXPECT_EQ(cell(14, 11).ch, 0xB4);
}

// Each save takes 80 * 25 cells of 2 bytes, so the third one fills the stack to the last byte and
// must still succeed. One more cell does not fit and ends the program with status 255.
TEST_F(Windows, SaveStackHoldsExactlyTwelveThousandBytes)
{
    // 3 windows of 80 x 25 = 12000 bytes.
    Window *a = window_create(0, 0, 79, 24);
    Window *b = window_create(0, 0, 79, 24);
    Window *c = window_create(0, 0, 79, 24);
    EXPECT_EQ(window_save_under(a), 4000);
    EXPECT_EQ(window_save_under(b), 4000);
    EXPECT_EQ(window_save_under(c), 4000);
    EXPECT_EQ(save_stack_used(), SAVE_STACK_BYTES);
    Window *one = window_create(0, 0, 0, 0);
    EXPECT_EXIT(window_save_under(one), ::testing::ExitedWithCode(255), "");
}

TEST_F(Windows, SaveStackOverflowSaysWorkingBufferNotEnough)
{
    Window *big = window_create(0, 0, 79, 24);
    // Saving the same window again pushes another 4000 bytes each time.
    for (int i = 0; i < 3; i++)
        window_save_under(big);
    Window *one = window_create(0, 0, 0, 0);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            window_save_under(one);
        },
        ::testing::ExitedWithCode(255), "Working buffer not enough");
}

// The inner window was saved last, so its cells lie on top of the stack and must be restored
// first. They hold the outer window's 'o', and only the second restore brings back the 0xB0
// pattern.
TEST_F(Windows, RestoreUnderPutsBackWhatLayBelowInReverseOrder)
{
    set_color(37, 44);
    fill_region(0, 0, 9, 4, 176);
    Window *outer = window_create(1, 1, 6, 3);
    window_save_under(outer);
    fill_region(1, 1, 6, 3, 'o');
    Window *inner = window_create(2, 2, 4, 2);
    window_save_under(inner);
    fill_region(2, 2, 4, 2, 'i');
    window_restore_under(inner);
    EXPECT_EQ(chars(1, 2, 6), "oooooo");
    window_restore_under(outer);
    EXPECT_EQ(chars(0, 2, 10), std::string(10, '\xB0'));
    EXPECT_EQ(save_stack_used(), 0);
    // A window restored without a save draws nothing and keeps the stack.
    window_restore_under(inner);
    EXPECT_EQ(save_stack_used(), 0);
}

// A released record is handed out again before any later free one, so a pointer kept after
// window_release may come to mean another window. Edges are inclusive: columns 5 to 9 give a width
// of 5, rows 6 to 8 a height of 3.
TEST_F(Windows, WindowCreateTakesTheFirstFreeRecord)
{
    Window *a = window_create(0, 0, 1, 1);
    Window *b = window_create(0, 0, 1, 1);
    window_release(a);
    Window *c = window_create(5, 6, 9, 8);
    EXPECT_EQ(c, a);
    EXPECT_NE(b, a);
    EXPECT_EQ(c->width, 5);
    EXPECT_EQ(c->height, 3);
    EXPECT_EQ(c->first_color, 37);
    EXPECT_EQ(c->second_color, 44);
    EXPECT_EQ(c->highlight_color, 7);
}

TEST_F(Windows, FullTableNeverOverwritesARecordInUse)
{
    Window *all[WINDOW_TABLE_SIZE];
    // SetUp has already taken one record for the root window, so the loop fills the rest of the
    // table.
    all[0] = root_window;
    for (int i = 1; i < WINDOW_TABLE_SIZE; i++)
        all[i] = window_create(i, i, i + 1, i + 1);
    // The result for a full table is not fixed here, only that it is none of the records in use
    // and that their contents stay.
    Window *extra = window_create(50, 1, 60, 3);
    for (Window *w : all)
        EXPECT_NE(w, extra);
    EXPECT_EQ(all[5]->left, 5);
}

// The text starts two columns before the right edge, so "ab" ends the row and "cde" goes on at the
// window's left column, not the screen's. The cursor is left behind the last character.
TEST_F(Windows, TextWrapsFromTheLastColumnToTheFirst)
{
    Window *w = window_create(10, 5, 19, 8);
    w->cursor_col = w->width - 2;
    w->cursor_row = 0;
    window_put_text(w, "abcde", 5, 37, 44, 0);
    EXPECT_EQ(chars(18, 5, 2), "ab");
    EXPECT_EQ(chars(10, 6, 3), "cde");
    EXPECT_EQ(w->cursor_col, 3);
    EXPECT_EQ(w->cursor_row, 1);
}

// Ten characters need three rows of four but the window has two, so "abcd" scrolls out. The cells
// after "ij" are blank: the bottom row must be cleared after the scroll, or "gh" would remain
// there. The cursor stays on the last row.
TEST_F(Windows, TextPastTheBottomScrollsTheWholeWindow)
{
    Window *w = window_create(0, 0, 3, 1);
    window_put_text(w, "abcdefghij", 10, 37, 44, 0);
    EXPECT_EQ(chars(0, 0, 4), "efgh");
    EXPECT_EQ(chars(0, 1, 4), "ij  ");
    EXPECT_EQ(w->cursor_row, 1);
}

// The count is 6 but the literal has only 4 bytes, so reading has to stop at the zero byte. The
// other three cells show spaces, not stars.
TEST_F(Windows, MaskedTextShowsStarsUpToTheNul)
{
    Window *w = window_create(0, 0, 20, 0);
    window_put_text(w, "abc", 6, 37, 44, 1);
    EXPECT_EQ(chars(0, 0, 6), "***   ");
}

// (78 - 3) / 2 is 37, with the odd column left over on the right. The window starts at column 1,
// so the text begins at screen column 38.
TEST_F(Windows, CentredTextRoundsDown)
{
    Window *w = window_create(1, 1, 78, 1);
    window_put_centered(w, 0, "abc");
    EXPECT_EQ(chars(1 + (78 - 3) / 2, 1, 3), "abc");
    EXPECT_EQ(w->cursor_col, 37 + 3);
}

// The right and bottom edges belong to the rectangle, as they do in window_create.
TEST_F(Windows, ClipRectangleIsInclusive)
{
    set_clip(2, 3, 4, 5);
    EXPECT_TRUE(in_clip(2, 3));
    EXPECT_TRUE(in_clip(4, 5));
    EXPECT_FALSE(in_clip(1, 3));
    EXPECT_FALSE(in_clip(4, 6));
}

}  // namespace
