// Tests of what of the program's output the console adapter gives its
// screen model: the AT386 console's controls in their plain form, within the
// screen, and well-formed UTF-8 text; and the screen model's soundness under
// the inputs that once broke it.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "tests/tools/line_inputs.h"
#include "tools/at386_translate.h"
#include "tools/console_controls.h"
#include "tools/console_screen.h"

namespace {

// U+FFFD in UTF-8.
const std::string BAD = "\xef\xbf\xbd";

// Returns what the screen model is given of in, fed whole (pieces 0) or in
// pieces of that many bytes.
std::string filtered(std::string_view in, size_t pieces = 0)
{
    ConsoleControls c;
    console_controls_reset(c);
    std::string out;
    if (pieces == 0)
        pieces = in.size() + 1;
    for (size_t at = 0; at < in.size(); at += pieces)
        console_controls_feed(c, in.substr(at, pieces), &out);
    return out;
}

TEST(ConsoleControls, OnlyTheConsolesOwnControlsReachTheScreenWithinIt)
{
    struct Case {
        std::string in;
        std::string fed;
    };
    const Case cases[] = {
        // Text and the control characters the console carries out.
        {"plain text", "plain text"},
        {"\a\b\t\n\v\f\r", "\a\b\t\n\v\f\r"},
        {std::string("a\0\x01\x0e\x0f\x1c\x7f"
                     "b",
                     8),
         "ab"},
        // UTF-8: well-formed passes, C1 characters are left out, the rest
        // is shown as U+FFFD, one for each ill-formed part.
        {"\xe7\xa7\x8b\xe2\x94\x80\xc3\xa9\xf0\x9f\x98\x80", "\xe7\xa7\x8b\xe2\x94\x80\xc3\xa9\xf0\x9f\x98\x80"},
        {"\x1b[4h\xc2\x94h", "\x1b[4hh"},
        {"a\xc2\x80\xc2\x9f"
         "b",
         "ab"},
        {"\x94h", BAD + "h"},
        {"\xe2\x94"
         "A",
         BAD + "A"},
        {"\xe2\x94\x1b[A", BAD + "\x1b[1A"},
        {"\xc0\xaf\xff", BAD + BAD + BAD},
        {"\xed\xa0\x80", BAD + BAD + BAD},
        {"\xf4\x90\x80\x80", BAD + BAD + BAD + BAD},
        {"\xe2\xe2\x94\x80", BAD + "\xe2\x94\x80"},
        // Cursor, erasing, inserting and deleting, their numbers within
        // the screen.
        {"\x1b[H\x1b[0;0f\x1b[99;999H\x1b[5;7H", "\x1b[1;1H\x1b[1;1f\x1b[25;80H\x1b[5;7H"},
        {"\x1b[A\x1b[0B\x1b[999999999999C\x1b[3D", "\x1b[1A\x1b[1B\x1b[80C\x1b[3D"},
        {"\x1b[99999P\x1b[3@\x1b[200L\x1b[M\x1b[5X", "\x1b[80P\x1b[3@\x1b[25L\x1b[1M\x1b[5X"},
        {"\x1b[J\x1b[1J\x1b[2J\x1b[3J\x1b[K\x1b[2K\x1b[9K", "\x1b[0J\x1b[1J\x1b[2J\x1b[0K\x1b[2K"},
        {"\x1b[40G\x1b[90`\x1b[30d\x1b[2S\x1b[T\x1b[Z\x1b[I", "\x1b[40G\x1b[80`\x1b[25d\x1b[2S\x1b[1T\x1b[1Z\x1b[1I"},
        {"\x1b[1;2A\x1b[1;2;3H\x1b[5;1;1;1T", ""},
        // Modes: insert, auto-wrap, the cursor shown; no others.
        {"\x1b[4;20h\x1b[4l\x1b[?25;1049l\x1b[?7h\x1b[?1h\x1b[20h", "\x1b[4h\x1b[4l\x1b[?25l\x1b[?7h"},
        // SGR: the known values, colours of 256 and RGB within range.
        {"\x1b[m\x1b[;1m\x1b[0;1;4;5;7;31;44m", "\x1b[0m\x1b[0;1m\x1b[0;1;4;5;7;31;44m"},
        {"\x1b[1;38;5;196;48;2;1;2;3;93;107m", "\x1b[1;38;5;196;48;2;1;2;3;93;107m"},
        {"\x1b[1;11;58;5;3;73;4m", "\x1b[1;4m"},
        {"\x1b[38;5;300;1m\x1b[7;48;2;1m", "\x1b[7m"},
        {"\x1b[99999999999999999999m\x1b[1:2:3m", "\x1b[1m"},
        // Answers and tabs, cursor saved and restored, escapes.
        {"\x1b[6n\x1b[5n\x1b[?6n\x1b[c\x1b[0c\x1b[>c\x1b[1c", "\x1b[6n\x1b[5n\x1b[c\x1b[c"},
        {"\x1b[g\x1b[3g\x1b[2g\x1b[s\x1b[u\x1b[1s", "\x1b[0g\x1b[3g\x1b[s\x1b[u"},
        {"\x1b"
         "7\x1b"
         "8\x1b"
         "D\x1b"
         "E\x1bH\x1bM\x1b"
         "c",
         "\x1b"
         "7\x1b"
         "8\x1b"
         "D\x1b"
         "E\x1bH\x1bM\x1b"
         "c"},
        {"\x1b(B\x1b)0\x1b#8\x1b=\x1b>\x1bZ", ""},
        // Not the console's: REP, scrolling regions, window operations,
        // sequences with intermediate bytes or another private marker.
        {"x\x1b[5b\x1b[2;10r\x1b[8;25;80t\x1b[2 q\x1b[>4;1m\x1b[=1A\x1b[1?A", "x"},
        // Control strings are left out to their end.
        {"\x1b]0;title\a"
         "a\x1b]2;t\x1b\\"
         "b\x1bPq#0\x18"
         "c",
         "abc"},
        {"\x1b]0;t\x1b[2C", "\x1b[2C"},
        // Inside a sequence: controls are carried out, bytes from 0x80
        // left out, and ESC, CAN and SUB abandon it.
        {"\x1b[1\n;2H", "\n\x1b[1;2H"},
        {"\x1b\x8d[2C\x1b[\xc2\x94"
         "3D",
         "\x1b[2C\x1b[3D"},
        {"\x1b[12\x18"
         "3\x1b[4\x1a"
         "5\x1b[6\x1b[7C",
         "35\x1b[7C"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(filtered(c.in), c.fed) << c.in;
        EXPECT_EQ(filtered(c.in, 1), c.fed) << "byte by byte: " << c.in;
    }
}

// A CSI sequence keeps its first 16 parameters; the numbers after them are
// read to the sequence's end and left out.
TEST(ConsoleControls, ParametersBeyondTheSixteenthAreLeftOut)
{
    std::string in = "\x1b[";
    std::string kept = "\x1b[";
    for (int i = 0; i < 40; i++) {
        in += "1;";
        if (i < MAX_CONTROL_PARAMS)
            kept += i ? ";1" : "1";
    }
    EXPECT_EQ(filtered(in + "31mA"), kept + "mA");
    EXPECT_EQ(filtered(in + std::string(100000, '9') + "mA"), kept + "mA");
}

// The inputs that broke the screen model, each in insert mode or not and at
// the start or the end of a row, fed whole and byte by byte: the screen
// stays sound and shows what comes after.
TEST(ConsoleControls, InputsThatBrokeTheScreenModelAreHarmless)
{
    for (const LineInput &input : LINE_INPUTS) {
        for (const char *before : {"", "\x1b[4h", "\x1b[4h\x1b[1;80H", "\x1b[25;79H\xe7\xa7\x8b\x1b[4h\x1b[25;79H"}) {
            for (size_t pieces : {size_t{0}, size_t{1}}) {
                ConsoleScreen con{};
                ASSERT_TRUE(console_screen_open(con));
                OutputFilter out;
                output_filter_reset(out);
                std::string in = before + std::string(input.bytes) + "\x1b[0m\x1b[10m\x1b[H\x1b[4lok";
                size_t step = pieces ? pieces : in.size();
                for (size_t at = 0; at < in.size(); at += step) {
                    std::string text;
                    output_filter_feed(out, std::string_view(in).substr(at, step), &text);
                    console_screen_feed(con, text);
                }
                EXPECT_EQ(con.view.cells[0].ch, static_cast<uint32_t>('o')) << input.name << " after " << before;
                EXPECT_EQ(con.view.cells[1].ch, static_cast<uint32_t>('k')) << input.name << " after " << before;
                console_screen_close(con);
            }
        }
    }
}

// Returns the first cell whose character in the view is not libvterm's
// (wide characters' right halves and empty cells aside), -1 for none.
int stale_cell(const ConsoleScreen &con)
{
    for (int i = 0; i < CELL_ROWS * CELL_COLS; i++) {
        VTermScreenCell v;
        if (!vterm_screen_get_cell(con.screen, VTermPos{i / CELL_COLS, i % CELL_COLS}, &v))
            continue;
        uint32_t ch = v.chars[0];
        if (ch != 0 && ch != WIDE_TAIL && con.view.cells[static_cast<size_t>(i)].ch != ch)
            return i;
    }
    return -1;
}

// Fed piece by piece, or written in pieces and read once as at386term reads
// a batch of output, the view holds libvterm's cells: also those libvterm
// reports amid a write (before it moves cells in insert mode).
TEST(ConsoleControls, TheViewHoldsWhatLibvtermHolds)
{
    for (const LineInput &input : LINE_INPUTS) {
        for (const char *before : {"", "\x1b[4h", "\x1b[4h\x1b[1;80H"}) {
            std::string in = before + std::string(input.bytes);
            ConsoleScreen fed{}, written{};
            ASSERT_TRUE(console_screen_open(fed));
            ASSERT_TRUE(console_screen_open(written));
            for (size_t at = 0; at < in.size(); at += 3) {
                console_screen_feed(fed, std::string_view(in).substr(at, 3));
                console_screen_write(written, std::string_view(in).substr(at, 3));
            }
            console_screen_read(written);
            EXPECT_EQ(stale_cell(fed), -1) << input.name << " after " << before;
            EXPECT_EQ(stale_cell(written), -1) << input.name << " after " << before << ", read once";
            console_screen_close(fed);
            console_screen_close(written);
        }
    }
}

}  // namespace
