// Tests of the console model: what an AT386 console shows for the bytes a
// program writes.  Rows 0-24, columns 0-79.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/console.h"

namespace {

// Returns a console after feeding it bytes.
Console fed(std::string_view bytes)
{
    Console c;
    // Console gives its plain members no initial values, so the reset has to come before the first
    // byte is fed.
    console_reset(c);
    console_feed(c, bytes);
    return c;
}

struct TextCase {
    const char *name;
    std::string bytes;
    int row;
    int col;
    std::string expect;  // cell bytes from (col, row)
};

TEST(Console, PlacesTextAsTheConsoleShowsIt)
{
    // Literals are split after some hex escapes because \x takes every hex digit that follows:
    // "\xc4D" would be read as one oversized escape, not as 0xC4 and D.
    const TextCase cases[] = {
        {"plain text at home", "abc", 0, 0, "abc"},
        {"cursor address is 1-based", "\x1b[05;12Hxy", 4, 11, "xy"},
        {"cursor to the last cell", "\x1b[25;80HZ", 24, 79, "Z"},
        {"ESC [ H goes home", "\x1b[10;10H\x1b[Hq", 0, 0, "q"},
        {"CR LF starts the next row", "ab\r\ncd", 1, 0, "cd"},
        {"BS steps back", "abc\bX", 0, 0, "abX"},
        {"TAB to the next multiple of 8", "a\tb", 0, 8, "b"},
        {"graphics font shifts 0x30-0x7F up", "\x1b[12m\x30\x44\x5a\x7f\x1b[10mA", 0, 0,
         "\xb0\xc4\xda\xff"
         "A"},
        {"graphics font does not shift other bytes", "\x1b[12m \x21\x1b[10m", 0, 0, " !"},
        {"SGR 0 leaves the font alone", "\x1b[12m\x1b[0m\x33\x1b[10m", 0, 0, "\xb3"},
        {"digits of a sequence are not graphics", "\x1b[12m\x1b[02;03H\x44\x1b[10m", 1, 2, "\xc4"},
        {"combined SGR switches the font", "\x1b[0;12;37;44mD\x1b[0;10mD", 0, 0,
         "\xc4"
         "D"},
        {"ESC c clears and homes",
         "junk\x1b"
         "cX",
         0, 0, "X   "},
        {"erase to end of line", "abcdef\x1b[1;3H\x1b[K", 0, 0, "ab    "},
        {"ESC [ 2 J clears the screen", "abc\x1b[2J", 0, 0, "   "},
        {"unknown sequences are consumed", "\x1b[?25l\x1b]0;title\x07\x1b(B\x1b=a", 0, 0, "a"},
        {"printing in column 79 wraps on the next byte", "\x1b[01;79Habc", 1, 0, "c"},
        {"cursor move cancels a pending wrap", "\x1b[01;80Ha\x1b[01;80Hb", 0, 79, "b"},
        {"high bytes in the normal font stay", "\xb0\xdb", 0, 0, "\xb0\xdb"},
    };
    for (const TextCase &tc : cases) {
        // A fresh console for each case keeps a font, colour or pending wrap left by one case out
        // of the next.
        Console c = fed(tc.bytes);
        // The length of expect sets how many cells are compared, so its trailing spaces count: "ab
        // " also checks that the four cells after ab were blanked.
        EXPECT_EQ(console_text(c, tc.row, tc.col, static_cast<int>(tc.expect.size())), tc.expect) << tc.name;
    }
}

TEST(Console, ScrollsAtTheBottom)
{
    std::string bytes = "top\r\n";
    // With the one after "top" this makes 25 line feeds: 24 bring the cursor from row 0 to row 24,
    // and the last scrolls "top" off the screen.
    for (int i = 0; i < 24; ++i)
        bytes += "\r\n";
    bytes += "last";
    Console c = fed(bytes);
    EXPECT_EQ(console_row_trimmed(c, 0), "");
    EXPECT_EQ(console_row_trimmed(c, 24), "last");

    Console w = fed("\x1b[25;80HAB");  // the wrap from the last cell scrolls too
    // A was written at row 24, column 79; B triggers the pending wrap, which moves A up to row 23
    // before B lands in column 0.
    EXPECT_EQ(console_text(w, 23, 79, 1), "A");
    EXPECT_EQ(console_text(w, 24, 0, 1), "B");
}

TEST(Console, RecordsColoursAndFlags)
{
    Console c = fed("\x1b[0m\x1b[10m\x1b[37m\x1b[44mA\x1b[7mB\x1b[0m\x1b[5mC\x1b[0mD\x1b[1;33;41mE");
    const auto &row = c.cells[0];
    EXPECT_EQ(row[0].fg, 37);
    EXPECT_EQ(row[0].bg, 44);
    EXPECT_FALSE(row[0].reverse);
    EXPECT_TRUE(row[1].reverse);
    // Reverse is kept as a flag only: the stored colours are not swapped, so B still has
    // foreground 37.
    EXPECT_EQ(row[1].fg, 37);
    EXPECT_TRUE(row[2].blink);
    // The SGR 0 before C dropped 37 and 44, which leaves 0, the default.
    EXPECT_EQ(row[2].fg, 0);
    EXPECT_FALSE(row[3].blink);
    EXPECT_TRUE(row[4].bold);
    EXPECT_EQ(row[4].fg, 33);
    EXPECT_EQ(row[4].bg, 41);

    // Erasing paints the current colours; ESC c brings back the defaults.
    Console e = fed("\x1b[37m\x1b[44m\x1b[2J");
    EXPECT_TRUE(console_region_is(e, 0, 0, 79, 24, ' ', 37, 44));
    console_feed(e,
                 "\x1b"
                 "c");
    EXPECT_TRUE(console_region_is(e, 0, 0, 79, 24, ' ', 0, 0));
}

TEST(Console, SequencesMaySplitAcrossWrites)
{
    Console c;
    console_reset(c);
    const std::string bytes = "\x1b[03;04H\x1b[12m\x44\x1b[10mok";
    // One byte per call forces the decoder to carry its state and parameter digits from one call
    // to the next.
    for (char b : bytes)
        console_feed(c, std::string_view(&b, 1));
    EXPECT_EQ(console_text(c, 2, 3, 3), "\xc4ok");
}

TEST(Console, FindAndRegionReportWhere)
{
    Console c = fed("\x1b[37m\x1b[44m\x1b[2J\x1b[04;06Hneedle");
    int col = -1;
    EXPECT_EQ(console_find(c, "needle", &col), 3);
    EXPECT_EQ(col, 5);
    EXPECT_EQ(console_find(c, "absent"), -1);
    int bc = -1, br = -1;
    EXPECT_FALSE(console_region_is(c, 0, 0, 79, 24, ' ', 37, 44, &bc, &br));
    // The first cell that is not a blank is the n of needle, which the 1-based address 04;06 puts
    // at row 3, column 5.
    EXPECT_EQ(bc, 5);
    EXPECT_EQ(br, 3);
}

TEST(Console, DumpShowsGlyphsAndColourMap)
{
    Console c = fed("\x1b[37m\x1b[44m\x1b[12m\x30\x5a\x1b[10m\x1b[7mX");
    std::string dump = console_dump(c);
    // In the graphics font 0x30 is stored as 0xB0 and 0x5A as 0xDA, the glyphs ░ and ┌.
    EXPECT_NE(dump.find(" 0  |░┌X"), std::string::npos) << dump;
    EXPECT_NE(dump.find("fg 37 bg 44 reverse"), std::string::npos) << dump;
    // The first two cells share their attributes and so the letter a; X differs by reverse alone
    // and gets b.
    EXPECT_NE(dump.find(" 0  |aab"), std::string::npos) << dump;
}

}  // namespace
