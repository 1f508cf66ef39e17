// Tests of the console adapter's translations: graphics-font output into
// UTF-8 glyphs, modern terminal keys into the AT386 console's.
#include <gtest/gtest.h>

#include <string>

#include "tools/at386_translate.h"

namespace {

// One row of either translation table; the name is printed when the row fails.
struct Case {
    const char *name;
    std::string in;
    std::string out;
};

// Returns the output filter's translation of bytes fed in one piece.
std::string translate_output(std::string_view in)
{
    // The filter carries its state, font and unfinished sequence between calls, so each
    // translation starts from a fresh, reset one.
    OutputFilter f;
    output_filter_reset(f);
    std::string out;
    output_filter_feed(f, in, &out);
    return out;
}

// Returns the output filter's translation of bytes fed one at a time.
std::string translate_output_bytewise(std::string_view in)
{
    OutputFilter f;
    output_filter_reset(f);
    std::string out;
    for (char c : in)
        output_filter_feed(f, std::string_view(&c, 1), &out);
    return out;
}

TEST(OutputFilter, GraphicsFontBecomesGlyphs)
{
    // A font switch alone vanishes, and so does "12;10", where both parameters are taken out and
    // the font ends up normal. In "38;5;10" the three numbers are kept together as one colour, so
    // the 10 switches nothing. Some literals are split because a hex escape takes in every hex
    // digit after it: "\x1b" followed by "cD" would otherwise be read as one number.
    const Case cases[] = {
        {"shades", "\x1b[12m\x30\x31\x32\x1b[10m", "░▒▓"},
        {"box pieces, then the normal font", "\x1b[12mZD?3@Y\x1b[10mZD?", "┌─┐│└┘ZD?"},
        {"double lines and blocks", "\x1b[12mIMK[\x1b[10m", "╔═╦█"},
        {"bytes below 0x30 pass in the graphics font", "\x1b[12m \x21/\x1b[10m", " !/"},
        {"combined sequence keeps its other attributes", "\x1b[0;12;37;44mD", "\x1b[0;37;44m─"},
        {"last font switch of a sequence wins", "\x1b[12;10mD", "D"},
        {"extended colour numbers are no font switch", "\x1b[38;5;10;48;5;12mD", "\x1b[38;5;10;48;5;12mD"},
        {"sequence bytes are not glyphs", "\x1b[12m\x1b[05;12HD", "\x1b[05;12H─"},
        {"SGR 0 keeps the font", "\x1b[12m\x1b[0mD", "\x1b[0m─"},
        {"reset returns to the normal font",
         "\x1b[12m\x1b"
         "cD",
         "\x1b"
         "cD"},
        {"charset designation passes", "\x1b[12m\x1b(BD", "\x1b(B─"},
        {"title string passes",
         "\x1b[12m\x1b]0;t 12\x07"
         "D",
         "\x1b]0;t 12\x07─"},
        {"private modes pass", "\x1b[?25l\x1b[?12h", "\x1b[?25l\x1b[?12h"},
        {"empty SGR passes", "\x1b[m", "\x1b[m"},
        {"other bytes pass", "ab\r\n\t\xb0", "ab\r\n\t\xb0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(translate_output(c.in), c.out) << c.name;
        // Feeding single bytes must give the same result, which holds only if nothing depends on
        // where a write ends.
        EXPECT_EQ(translate_output_bytewise(c.in), c.out) << c.name << " (split writes)";
    }
}

TEST(OutputFilter, FontStaysAcrossWrites)
{
    OutputFilter f;
    output_filter_reset(f);
    std::string out;
    // The cut falls inside the number 12; the filter holds the bytes back until the final m
    // arrives and sets the font.
    output_filter_feed(f, "\x1b[1", &out);
    output_filter_feed(f, "2m", &out);
    EXPECT_TRUE(f.graphics);
    output_filter_feed(f, "D", &out);
    output_filter_feed(f, "\x1b[10mD", &out);
    // Neither font switch leaves any bytes behind, so only the two translations of D remain.
    EXPECT_EQ(out, "─D");
}

// Returns the input filter's translation of the keys, with pending bytes
// flushed at the end.
std::string translate_input(std::string_view in)
{
    InputFilter f;
    std::string out;
    input_filter_feed(f, in, &out);
    // Without the flush a trailing lone Esc would stay pending and be missing from the result.
    input_filter_flush(f, &out);
    return out;
}

TEST(InputFilter, ModernKeysBecomeConsoleKeys)
{
    // For arrows only the final byte counts, so "1;5C" loses its modifier, while an unlisted
    // number such as 15 passes whole. With three Escs before "[A", the second and third each
    // release one Esc and leave one pending, which then begins the arrow.
    const Case cases[] = {
        {"backspace", "\x7f", "\b"},
        {"plain keys", "aZ\r", "aZ\r"},
        {"delete is the interrupt character", "\x1b[3~", "\x7f"},
        {"home", "\x1b[H", "\x1b[H"},
        {"home, application mode", "\x1bOH", "\x1b[H"},
        {"home, tmux", "\x1b[1~", "\x1b[H"},
        {"home, rxvt", "\x1b[7~", "\x1b[H"},
        {"end", "\x1b[F", "\x1b[Y"},
        {"end, application mode", "\x1bOF", "\x1b[Y"},
        {"end, tmux", "\x1b[4~", "\x1b[Y"},
        {"page up", "\x1b[5~", "\x1b[V"},
        {"page down", "\x1b[6~", "\x1b[U"},
        {"insert", "\x1b[2~", "\x1b[@"},
        {"F1", "\x1bOP", "\x1bOP"},
        {"F1, old xterm", "\x1b[11~", "\x1bOP"},
        {"F1, Linux console", "\x1b[[A", "\x1bOP"},
        {"arrow", "\x1b[A", "\x1b[A"},
        {"arrow, application mode", "\x1bOB", "\x1b[B"},
        {"arrow with a modifier", "\x1b[1;5C", "\x1b[C"},
        {"unknown function key passes", "\x1b[15~", "\x1b[15~"},
        {"unknown SS3 key passes", "\x1bOQ", "\x1bOQ"},
        {"Alt and a key passes", "\x1bx", "\x1bx"},
        {"lone Esc", "\x1b", "\x1b"},
        {"Esc twice, then an arrow", "\x1b\x1b\x1b[A", "\x1b\x1b\x1b[A"},
        {"several keys in one read", "\x1b[5~a\x7f", "\x1b[Va\b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(translate_input(c.in), c.out) << c.name;
}

TEST(InputFilter, LoneEscWaitsForTheFlush)
{
    InputFilter f;
    std::string out;
    input_filter_feed(f, "\x1b", &out);
    EXPECT_EQ(out, "");
    // Lets a caller see that bytes are held back and a flush may be due.
    EXPECT_TRUE(input_filter_pending(f));
    input_filter_flush(f, &out);
    EXPECT_EQ(out, "\x1b");
    EXPECT_FALSE(input_filter_pending(f));

    // A sequence cut across reads is still one key.
    input_filter_feed(f, "\x1b[", &out);
    // The 6 is below 0x40 and so does not end the sequence; the ~ does, and the parameter 6 gives
    // ESC [U. The first Esc in the expected text is the one flushed earlier, as out is never
    // cleared.
    input_filter_feed(f, "6~", &out);
    EXPECT_EQ(out, "\x1b\x1b[U");
}

}  // namespace
