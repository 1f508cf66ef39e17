// The advanced transfer modes in-process: reading the user pattern field in
// hexadecimal and as text, showing a pattern in either mode, and the receive
// monitor's layout of received bytes on a headless screen, fed from a pipe
// standing in for the port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "terminal/pattern.h"
#include "terminal/port.h"
#include "terminal/rx_monitor.h"
#include "terminal/transfer.h"
#include "tests/screen/headless_screen.h"

namespace {

// A field of 40 characters: text, then spaces.
std::string field_of(const std::string &text)
{
    std::string f = text;
    f.resize(PATTERN_MAX, ' ');
    return f;
}

// The bytes of a parse as a string, "<error>" for -1.
std::string parsed(int (*parse)(const char *, uint8_t *), const std::string &text)
{
    std::string f = field_of(text);
    uint8_t bytes[PATTERN_MAX];
    int n = parse(f.c_str(), bytes);
    if (n < 0)
        return "<error>";
    return std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
}

TEST(TransferPattern, HexadecimalField)
{
    struct Case {
        const char *text;
        std::string bytes;
    };
    const Case cases[] = {
        {"41,42,0d,0a", "AB\r\n"},
        {"41,,42", std::string("A\0B", 3)},
        {"41,00", std::string("A\0", 2)},
        {" 4 1 , 4f ,", "AO"},        // spaces anywhere, a trailing comma
        {",", std::string(1, '\0')},  // a comma alone appends 0
        {"", ""},
        {"ff,FF,c8", "\xff\xff\xc8"},
        {"1FF", "<error>"},
        {"100,41", "<error>"},
        {"41;42", "<error>"},
        {"4g", "<error>"},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "<error>"},  // never overflows
        {"0000000041", "A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(parse_hex_pattern, c.text), c.bytes) << "'" << c.text << "'";

    // Forty commas: forty zero bytes, the most a field holds.
    EXPECT_EQ(parsed(parse_hex_pattern, std::string(40, ',')), std::string(40, '\0'));
    // A NUL ends the field early.
    uint8_t bytes[PATTERN_MAX];
    char field[PATTERN_MAX + 1] = "41,42";
    EXPECT_EQ(parse_hex_pattern(field, bytes), 2);
}

TEST(TransferPattern, TextFieldDropsSpaces)
{
    EXPECT_EQ(parsed(parse_text_pattern, "AB C"), "ABC");
    EXPECT_EQ(parsed(parse_text_pattern, ""), "");
    EXPECT_EQ(parsed(parse_text_pattern, std::string(40, 'x')), std::string(40, 'x'));
}

TEST(TransferPattern, ShownInEitherMode)
{
    struct Case {
        int mode;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {PATTERN_TEXT, "AB", "AB"},
        {PATTERN_HEX, "ABC", "41,42,43"},
        {PATTERN_HEX, "\xc8", "c8"},
        {PATTERN_HEX, "", ""},
        // Fourteen bytes or more: the first 13 codes.
        {PATTERN_HEX, "ABCDEFGHIJKLMNOP", "41,42,43,44,45,46,47,48,49,4a,4b,4c,4d"},
        {PATTERN_TEXT, std::string(40, 'z'), std::string(40, 'z')},
    };
    for (const Case &c : cases) {
        char field[PATTERN_MAX + 1];
        memset(field, 'x', sizeof field);
        show_pattern(c.mode, reinterpret_cast<const uint8_t *>(c.bytes.data()), static_cast<int>(c.bytes.size()),
                     field);
        EXPECT_EQ(std::string(field), field_of(c.shown)) << c.mode << " '" << c.bytes << "'";
    }
}

TEST(TransferPattern, TextModeHoldsOnlyPrintableBytes)
{
    const uint8_t ok[] = {'A', '~', 0xC8};
    const uint8_t space[] = {'A', ' ', 'B'};
    const uint8_t control[] = {'A', 0x0D};
    const uint8_t del[] = {0x7F};
    EXPECT_EQ(pattern_fits_text(ok, 3), 1);
    EXPECT_EQ(pattern_fits_text(space, 3), 0);
    EXPECT_EQ(pattern_fits_text(control, 2), 0);
    EXPECT_EQ(pattern_fits_text(del, 1), 0);
}

class RxMonitorTest : public ::testing::Test {
protected:
    int keys[2] = {-1, -1};
    int port[2] = {-1, -1};

    void SetUp() override
    {
        ASSERT_TRUE(headless_screen_open(keys));
        ASSERT_EQ(pipe(port), 0);
        fcntl(port[0], F_SETFL, O_NONBLOCK);
        port_fd = port[0];
        rx_monitor_open();
    }

    void TearDown() override
    {
        port_fd = -1;
        close(port[0]);
        close(port[1]);
        headless_screen_close(keys);
    }

    // Characters of row y from column x.
    static std::string row_at(int y, int x, int count)
    {
        std::string s;
        for (int i = 0; i < count; i++)
            s += static_cast<char>(char_at(x + i, y));
        return s;
    }

    void show(const std::string &bytes)
    {
        rx_monitor_show(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    }
};

TEST_F(RxMonitorTest, LinesTabsAndWrapping)
{
    show("abc\r\nde");
    EXPECT_EQ(row_at(8, 1, 4), "abc ");
    EXPECT_EQ(row_at(9, 1, 3), "de ");
    EXPECT_EQ(rx_monitor.column, 3);

    // The line goes on at the next call; LF CR is one line end too.
    show("f\n\r\tg");
    EXPECT_EQ(row_at(9, 1, 4), "def ");
    EXPECT_EQ(row_at(10, 1, 10), "        g ") << "TAB at column 1 moves to column 9";

    // 78 characters fill a row; the 79th starts the next.
    show("\r" + std::string(78, 'x') + "y");
    EXPECT_EQ(row_at(11, 1, 78), std::string(78, 'x'));
    EXPECT_EQ(row_at(12, 1, 2), "y ");

    // A TAB past column 78 ends the line.
    show("\r" + std::string(72, 'p') + "\tq");
    EXPECT_EQ(row_at(13, 72, 7), "p      ");
    EXPECT_EQ(row_at(14, 1, 2), "q ");
}

TEST_F(RxMonitorTest, WrapsToTheTopAndBlanksTheRowAfter)
{
    for (int r = 8; r <= 21; r++)
        show("line" + std::to_string(r) + "\r\n");
    EXPECT_EQ(rx_monitor.row, 8);
    EXPECT_EQ(row_at(9, 1, 6), "line9 ");
    show("top\n");
    EXPECT_EQ(row_at(8, 1, 4), "top ");
    EXPECT_EQ(row_at(9, 1, 78), std::string(78, ' '));
    EXPECT_EQ(row_at(21, 1, 7), "line21 ");
}

TEST_F(RxMonitorTest, ControlBytesAreShownAsDots)
{
    show(std::string("a\x1b[2Jb\x07\x7f\x9b") + "\xe9");
    EXPECT_EQ(row_at(8, 1, 9), "a.[2Jb...");
    EXPECT_EQ(char_at(10, 8), 0xE9);
}

TEST_F(RxMonitorTest, FeedShowsOnlyAFullBufferUntilTheClose)
{
    std::string bytes(155, 'k');
    ASSERT_EQ(write(port[1], bytes.data(), bytes.size()), 155);
    EXPECT_EQ(rx_monitor_feed(0), 0);
    EXPECT_EQ(row_at(8, 1, 1), " ") << "fewer than 156 bytes stay invisible";
    rx_monitor_close();
    EXPECT_EQ(row_at(8, 1, 78), std::string(78, 'k'));
    EXPECT_EQ(row_at(9, 1, 77), std::string(77, 'k'));

    rx_monitor_open();
    ASSERT_EQ(write(port[1], "m", 1), 1);
    for (int i = 0; i < 156; i++)
        ASSERT_EQ(write(port[1], "n", 1), 1);
    EXPECT_EQ(rx_monitor_feed(0), 0);
    EXPECT_EQ(row_at(8, 1, 3), "mnn") << "a full buffer is shown at once";
    EXPECT_EQ(rx_monitor.fill, 0);

    // Nothing waiting is no failure; a port whose far side is gone is.
    EXPECT_EQ(rx_monitor_feed(0), 0);
    EXPECT_EQ(rx_monitor_feed(0), 0);
    close(port[1]);
    port[1] = open("/dev/null", O_WRONLY);
    EXPECT_EQ(rx_monitor_feed(0), -1);
}

}  // namespace
