// The port names ruvadiag takes, and which of them the configured boards
// have.
#include <gtest/gtest.h>

#include <string>

#include "config/boards.h"
#include "diag/port_status.h"

namespace {

// Indexes start at 0 with eight to a board, whether or not the board has that many ports.
struct NameCase {
    const char *name;
    int index;  // -1: no port name
};

TEST(DiagPortNames, EachFormAndWhatIsNoName)
{
    // ttyF13 is the second board letter and port 3, so 8 + 2 = 10. In a pair the lower-case name
    // comes first and both halves must name the same port. Blanks, a newline, a path or a leading
    // zero are refused, not trimmed.
    const NameCase cases[] = {
        {"ttye11", 0},      {"ttyE11", 0},      {"ttye18", 7},      {"ttyh18", 31},      {"ttyF13", 10},
        {"ttye11/E11", 0},  {"ttyg14/G14", 19}, {"1.1", 0},         {"4.8", 31},         {"2.3", 10},
        {"", -1},           {"tty", -1},        {"ttyi11", -1},     {"ttye19", -1},      {"ttye10", -1},
        {"ttye21", -1},     {"ttye111", -1},    {"ttye1", -1},      {"TTYE11", -1},      {"ttye11/E12", -1},
        {"ttye11/F11", -1}, {"ttyE11/E11", -1}, {"ttye11/e11", -1}, {"ttye11E11", -1},   {"0.1", -1},
        {"5.1", -1},        {"1.0", -1},        {"1.9", -1},        {"1.10", -1},        {"01.1", -1},
        {"1,1", -1},        {" 1.1", -1},       {"1.1 ", -1},       {"/dev/ttye11", -1}, {"../ttye11", -1},
        {"ttye11\n", -1},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(parse_port_name(c.name), c.index) << "'" << c.name << "'";
}

TEST(DiagPortNames, ConfiguredBoardsAndTheirPorts)
{
    // BoardConfig is shared, so the test starts from the defaults, which configure no board.
    set_config_defaults();
    BoardConfig.boardType[0] = 1;  // 8 ports
    BoardConfig.boardType[1] = 8;  // 4 ports
    BoardConfig.boardType[3] = 9;  // 2 ports
    std::string why;
    EXPECT_TRUE(port_configured(0, &why));
    EXPECT_TRUE(port_configured(7, &why));
    // Index 11 is the fourth and last port of board 2, and 12 would be its fifth.
    EXPECT_TRUE(port_configured(11, &why));
    EXPECT_FALSE(port_configured(12, &why));
    EXPECT_EQ(why, "board 2 has 4 ports");
    EXPECT_FALSE(port_configured(16, &why));
    EXPECT_EQ(why, "board 3 is not configured");
    EXPECT_TRUE(port_configured(25, &why));
    EXPECT_FALSE(port_configured(26, &why));
    EXPECT_EQ(why, "board 4 has 2 ports");

    int indexes[MAX_PORTS];
    // 8 + 4 + 2 ports. ASSERT, because the entries read below are set only if that many were
    // found.
    ASSERT_EQ(configured_ports(indexes), 14);
    EXPECT_EQ(indexes[7], 7);
    EXPECT_EQ(indexes[8], 8);
    EXPECT_EQ(indexes[11], 11);
    // After board 2's last port the list jumps to 3 * 8 = 24, as board 3 is not configured.
    EXPECT_EQ(indexes[12], 24);
    EXPECT_EQ(indexes[13], 25);
    set_config_defaults();
    EXPECT_EQ(configured_ports(indexes), 0);
}

}  // namespace
