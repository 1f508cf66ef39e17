// The terminal layer: the bytes sent for cursor, colour and text, the screen
// image they leave, and the decoding of keys.
#include <chrono>
#include <thread>

#include "tests/screen/screen_capture.h"

namespace {

using Terminal = ScreenCapture;

// Starts each expected sequence, so a test spells out only the part after the escape byte.
const std::string ESC = "\033";

struct GotoCase {
    int x, y;
    const char *bytes;
};

// The arguments are zero-based column then row, while the sequence carries row then column counted
// from one: (11, 4) becomes 05;12. Reading output() after each move empties the capture, so each
// comparison sees one move only.
TEST_F(Terminal, CursorAddressingUsesTwoDigitOneBasedFields)
{
    const GotoCase cases[] = {
        {0, 0, "\033[01;01H"},
        {79, 24, "\033[25;80H"},
        {11, 4, "\033[05;12H"},
        {9, 9, "\033[10;10H"},
    };
    for (const GotoCase &c : cases) {
        goto_xy(c.x, c.y);
        EXPECT_EQ(output(), c.bytes) << c.x << "," << c.y;
        // The offset counts bytes, two per cell and 160 per row of 80 cells: (11, 4) gives 4 * 160
        // + 22 = 662.
        EXPECT_EQ(get_cursor_offset(), c.y * 160 + c.x * 2);
    }
}

// Goes the other way from the test above: 662 splits into row 4 (640) and a rest of 22, which is
// column 11, and setting the offset also moves the terminal's cursor.
TEST_F(Terminal, CursorOffsetRoundTrips)
{
    set_cursor_offset(4 * 160 + 11 * 2);
    EXPECT_EQ(output(), "\033[05;12H");
    EXPECT_EQ(get_cursor_offset(), 4 * 160 + 11 * 2);
}

struct ColorCase {
    int first, second;
    const char *bytes;
};

// A second value of -1 sends no second sequence, while 0 is sent like any other number. Both
// values are stored in current_color as given, -1 included.
TEST_F(Terminal, ColourPairsAreSentInOneWrite)
{
    const ColorCase cases[] = {
        {7, -1, "\033[7m"},       {37, 44, "\033[37m\033[44m"}, {0, 0, "\033[0m\033[0m"},
        {0, 5, "\033[0m\033[5m"}, {33, 44, "\033[33m\033[44m"},
    };
    for (const ColorCase &c : cases) {
        set_color(c.first, c.second);
        EXPECT_EQ(output(), c.bytes);
        EXPECT_EQ(current_color[0], c.first);
        EXPECT_EQ(current_color[1], c.second);
    }
}

// Line-drawing bytes go out in the font chosen by ESC[12m with the high bit taken off: 0xC9 is
// sent as 0x49 and 0xBB as 0x3B. The image keeps the original bytes, since the drawing code later
// reads them back.
TEST_F(Terminal, GraphicsRunsSwitchFontAndStoreTheBytesThemselves)
{
    set_color(37, 44);
    goto_xy(3, 2);
    // Drops the colour and cursor bytes, so the comparison below covers put_text alone.
    output();
    const char text[] = {'\xC9', '\xCD', 'A', '\xBB'};
    // The result is in bytes of the screen image: 4 cells of 2 bytes.
    EXPECT_EQ(put_text(text, 4), 8);
    // Each font change starts with a reset, which also drops the colours, so both must be sent
    // again with every run.
    std::string normal = ESC + "[0m" + ESC + "[10m" + ESC + "[37m" + ESC + "[44m";
    std::string graph = ESC + "[0m" + ESC + "[12m" + ESC + "[37m" + ESC + "[44m";
    // A run that ends in the graphics font is followed by a reset and the normal font, without the
    // colours. current_color still holds 37 and 44 afterwards, so the next run can send them
    // again.
    EXPECT_EQ(output(), graph + "\x49\x4D" + normal + "A" + graph + "\x3B" + ESC + "[0m" + ESC + "[10m");
    EXPECT_EQ(chars(3, 2, 4), std::string(text, 4));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(cell(3 + i, 2).attr, 37);
    EXPECT_EQ(current_color[0], 37);
    EXPECT_EQ(current_color[1], 44);
    EXPECT_EQ(get_cursor_offset(), 2 * 160 + 7 * 2);
}

// The count decides, not the text: "abc" with a count of 0 sends no bytes at all, not even a
// colour, and leaves the offset at 810.
TEST_F(Terminal, PutTextOfNothingSendsNothing)
{
    goto_xy(5, 5);
    output();
    EXPECT_EQ(put_text("abc", 0), 0);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(get_cursor_offset(), 5 * 160 + 10);
}

// The length comes from the count, so the zero byte takes a cell of its own and the 'b' after it
// still reaches column 2.
TEST_F(Terminal, NulInsideTheCountIsWrittenLikeAnyByte)
{
    set_color(37, 44);
    put_text_at("a\0b", 3, 0, 0);
    EXPECT_EQ(cell(1, 0).ch, 0);
    EXPECT_EQ(cell(2, 0).ch, 'b');
}

// Columns 75 to 79 of the last row take "01234"; the other five characters have no cell and must
// not be stored. The offset still moves on by all ten, to 4010, which is past the 4000 bytes of
// the image.
TEST_F(Terminal, TextPastTheLastCellNeverLeavesTheImage)
{
    set_color(37, 44);
    put_text_at("0123456789", 10, 75, 24);
    EXPECT_EQ(chars(75, 24, 5), "01234");
    EXPECT_EQ(get_cursor_offset(), 24 * 160 + 85 * 2);
}

// One ESC c clears the terminal, so the image has to be blanked to match. The cells take the first
// colour of the current pair, not 0.
TEST_F(Terminal, ClearScreenFillsSpacesInTheFirstColour)
{
    set_color(37, 44);
    put_text_at("x", 1, 10, 10);
    output();
    clear_screen();
    EXPECT_EQ(output(), ESC + "c");
    EXPECT_EQ(cell(10, 10).ch, ' ');
    EXPECT_EQ(cell(10, 10).attr, 37);
    EXPECT_EQ(get_cursor_offset(), 0);
}

// Attribute 0 marks a cell that was never drawn in a colour. It is replaced by 37 on 44 when
// drawn, and the image then holds 37, so a second save of the same cells would differ from the
// first.
TEST_F(Terminal, RestoredCellsOfAttributeZeroAreDrawnWhiteOnBlue)
{
    ScreenCell saved[2] = {{'a', 0}, {'b', 0}};
    restore_region(4, 3, 5, 3, saved);
    std::string normal = ESC + "[0m" + ESC + "[10m" + ESC + "[37m" + ESC + "[44m";
    EXPECT_EQ(output(), ESC + "[04;05H" + ESC + "[37m" + ESC + "[44m" + normal + "ab");
    EXPECT_EQ(cell(4, 3).attr, 37);
}

// Neighbours of equal attribute go out together, which is why "ab" can be found unbroken. The
// colour of the last run stays current: a caller that needs its own colour must set it again.
TEST_F(Terminal, DrawCellsStartsANewRunAtEachAttributeChange)
{
    ScreenCell cells[3] = {{'a', 7}, {'b', 7}, {'c', 33}};
    draw_cells(0, 0, 3, cells);
    std::string out = output();
    EXPECT_NE(out.find(ESC + "[7m" + ESC + "[44m"), std::string::npos);
    EXPECT_NE(out.find("ab"), std::string::npos);
    EXPECT_NE(out.find(ESC + "[33m" + ESC + "[44m"), std::string::npos);
    EXPECT_EQ(current_color[0], 33);
}

// Drawing the region needs other colours and cursor positions, so the old ones must be put back,
// including the -1 that stands for no second colour.
TEST_F(Terminal, RedrawKeepsColourAndCursor)
{
    set_color(7, -1);
    goto_xy(20, 20);
    redraw_region(0, 0, 2, 1);
    EXPECT_EQ(current_color[0], 7);
    EXPECT_EQ(current_color[1], -1);
    EXPECT_EQ(get_cursor_offset(), 20 * 160 + 40);
}

// Rows move up by one and the bottom row is left as it was, so "bot" shows twice. A caller that
// wants an empty last row has to blank it.
TEST_F(Terminal, ScrollRegionUpKeepsTheBottomRow)
{
    set_color(37, 44);
    put_text_at("top", 3, 0, 0);
    put_text_at("mid", 3, 0, 1);
    put_text_at("bot", 3, 0, 2);
    scroll_region_up(0, 0, 2, 2);
    EXPECT_EQ(chars(0, 0, 3), "mid");
    EXPECT_EQ(chars(0, 1, 3), "bot");
    EXPECT_EQ(chars(0, 2, 3), "bot");
}

// The cells lie row after row without gaps, so dest[2] is the first cell of the second row. The
// buffer needs width times height cells, here 2 * 2.
TEST_F(Terminal, SaveRegionCopiesRowByRow)
{
    set_color(37, 44);
    put_text_at("ab", 2, 1, 1);
    put_text_at("cd", 2, 1, 2);
    ScreenCell dest[4];
    save_region(1, 1, 2, 2, dest);
    EXPECT_EQ(dest[0].ch, 'a');
    EXPECT_EQ(dest[1].ch, 'b');
    EXPECT_EQ(dest[2].ch, 'c');
    EXPECT_EQ(dest[3].ch, 'd');
    EXPECT_EQ(dest[3].attr, 37);
}

// 176 is 0xB0 and is sent as 0x30 in the graphics font. Finding 80 of them in a row shows that no
// colour or cursor sequence splits the line.
TEST_F(Terminal, FillRegionWritesOneRunPerRow)
{
    set_color(37, 44);
    output();
    fill_region(0, 3, 79, 4, 176);
    std::string out = output();
    EXPECT_NE(out.find(ESC + "[04;01H"), std::string::npos);
    EXPECT_NE(out.find(ESC + "[05;01H"), std::string::npos);
    EXPECT_NE(out.find(std::string(80, '\x30')), std::string::npos);
    EXPECT_EQ(cell(79, 4).ch, 176);
    EXPECT_EQ(cell(79, 4).attr, 37);
}

struct KeyCase {
    const char *name;
    std::string bytes;
    KeyCode key;
};

// In a three-byte sequence the middle byte is ignored, so ESC x q gives 256 + 'q'. Single bytes
// are returned unsigned: 0xE9 must come back as 233, not as a negative number that could be taken
// for the -1 of no key.
TEST_F(Terminal, KeysDecodeByTheirFinalByte)
{
    const KeyCase cases[] = {
        {"Up", "\033[A", KEY_UP},       {"Down", "\033[B", KEY_DOWN},
        {"Right", "\033[C", KEY_RIGHT}, {"Left", "\033[D", KEY_LEFT},
        {"F1", "\033OP", KEY_F1},       {"Home", "\033[H", KEY_HOME},
        {"End", "\033[Y", KEY_END},     {"PgDn", "\033[U", KEY_PGDN},
        {"PgUp", "\033[V", KEY_PGUP},   {"Delete", "\033[S", KEY_DELETE},
        {"Enter", "\n", KEY_ENTER},     {"Backspace", "\b", KEY_BACKSPACE},
        {"Ctrl-T", "\x14", KEY_CTRL_T}, {"letter", "b", 'b'},
        {"high byte", "\xE9", 0xE9},    {"any middle byte", "\033xq", 256 + 'q'},
    };
    for (const KeyCase &c : cases) {
        type(c.bytes);
        EXPECT_EQ(get_key(), c.key) << c.name;
    }
}

// An escape byte may begin a longer key, so get_key has to wait for a second byte before it can
// report ESC. The lower bound shows that it waited, the upper one that it gave up.
TEST_F(Terminal, LoneEscapeIsTwentySevenAfterTheTimedRead)
{
    type("\033");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get_key(), KEY_ESC);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

// Only the byte after ESC is timed. Once it is there the sequence has begun, and get_key blocks
// until the third byte comes, here 400 ms later.
TEST_F(Terminal, EscapeThenAByteWaitsForTheThirdWithoutTimeLimit)
{
    type("\033x");
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        type("A");
    });
    EXPECT_EQ(get_key(), KEY_UP);
    // Destroying a std::thread that is still joinable ends the program.
    late.join();
}

// The key is returned as well as acted on. The second press brings the mode back to what the test
// found.
TEST_F(Terminal, InsertKeyTogglesInsertMode)
{
    int before = insert_mode();
    type("\033[@");
    EXPECT_EQ(get_key(), KEY_INSERT);
    EXPECT_EQ(insert_mode(), before ^ 1);
    type("\033[@");
    EXPECT_EQ(get_key(), KEY_INSERT);
    EXPECT_EQ(insert_mode(), before);
}

TEST_F(Terminal, PollKeyGivesMinusOneWhenNothingArrives)
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(poll_key(), -1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    type("z");
    EXPECT_EQ(poll_key(), 'z');
    // The 'z' was consumed by poll_key, so the pipe is empty again and the timed read gives up
    // with -1.
    EXPECT_EQ(read_byte_timed(), -1);
}

// The timed read must take one byte only and leave 'b' where get_key finds it.
TEST_F(Terminal, ABytePendingBetweenTimedAndUntimedReadsIsNotLost)
{
    type("ab");
    EXPECT_EQ(read_byte_timed(), 'a');
    EXPECT_EQ(get_key(), 'b');
}

// _exit leaves at once without running exit handlers, and the status 7 shows that the end came
// through this handler.
void lost_exit()
{
    _exit(7);
}

// EXPECT_EXIT runs its statement in a child process, so the test itself goes on after each exit.
// The handler is global and is therefore taken out again at the end.
TEST_F(Terminal, EndOfFileWhileWaitingForAKeyEndsThroughTheLostHandler)
{
    hang_up();
    set_terminal_lost_handler(lost_exit);
    EXPECT_EXIT(get_key(), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(read_byte_timed(), ::testing::ExitedWithCode(7), "");
    set_terminal_lost_handler(nullptr);
}

}  // namespace
