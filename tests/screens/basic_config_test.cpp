// The basic configuration screen's own logic: the address text of an ISA
// board, the validation of a configuration before it may be left, and the
// comparison with the state on entry.
#include "screens/basic_config.h"

#include <cstring>
#include <string>

#include "config/discovery.h"
#include "tests/system/host_fixture.h"

namespace {

// Blanks and dashes count as filler wherever they stand, so "-1-8-0" reads as 0x180 and a text of
// filler alone gives 0 with success. The limit applies to the value, not to the number of digits:
// "0000FFFF" passes, "10000" is refused. A "0x" prefix is refused because x is not a hexadecimal
// digit.
TEST(BoardAddress, HexadecimalTextUpToFFFF)
{
    struct Case {
        const char *text;
        int width;
        int result;
        uint16_t value;
    } cases[] = {
        {"180          ", 13, 0, 0x180},
        {"          180", 13, 0, 0x180},
        {"  1a0 ", 6, 0, 0x1A0},
        {" ----------- ", 13, 0, 0},
        {"-1-8-0", 6, 0, 0x180},
        {"", 13, 0, 0},
        {"FFFF", 4, 0, 0xFFFF},
        {"0000FFFF", 8, 0, 0xFFFF},
        {"18G", 3, -1, 0},
        {"0x180", 5, -1, 0},
        {"10000", 5, -1, 0},
        {"FFFFFFFFFFFFF", 13, -1, 0},
        {"180Z", 3, 0, 0x180},  // only the cell's width is read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A marker that no row expects as its value: after a refusal it must still be there, which
        // shows that the parser leaves the caller's variable alone on failure.
        uint16_t value = 0xABCD;
        EXPECT_EQ(parse_board_address(c.text, c.width, &value), c.result);
        EXPECT_EQ(value, c.result == 0 ? c.value : 0xABCD);
    }
}

// A board of a validation case: model position, address, interrupt, and
// for PCI boards whether the driver reported it.
struct CaseBoard {
    int pos;
    uint16_t address;
    int irq;
    // Has an effect only for PCI models; for an ISA position the test sets pci_match to -1
    // whatever this says.
    bool found;
};

struct CheckCase {
    const char *name;
    CaseBoard boards[MAX_BOARDS];
    const char *message;  // null: the configuration may be left
};

// ISA Q7A8, PCI Q7A8 found and not found, empty slot.
CaseBoard isa(uint16_t address, int irq)
{
    return {1, address, irq, true};
}
CaseBoard pci(uint16_t address, int irq)
{
    return {3, address, irq, true};
}
CaseBoard lost(int irq)
{
    // The address is 0 as well, yet this must not raise the "address is not set" message that an
    // ISA board with address 0 gets.
    return {3, 0, irq, false};
}
const CaseBoard none = {0, 0, 0, false};

// Boards in messages are numbered from 1 by slot, empty slots included. Two ISA addresses conflict
// when they differ by less than 0x40, in either order: 0x1BF - 0x180 = 0x3F is refused, 0x1C0 -
// 0x180 = 0x40 passes. Interrupts 2 and 9 count as the same one. Two PCI boards may share an
// interrupt, but an ISA and a found PCI board may not.
const CheckCase check_cases[] = {
    {"Empty", {none, none, none, none}, nullptr},
    {"OneIsaBoard", {isa(0x180, 5), none, none, none}, nullptr},
    {"IsaWithoutAddress", {isa(0, 2), none, none, none}, "Board 1 I/O address is not set!"},
    {"IsaWithoutAddressBehindEmptySlots", {none, none, isa(0, 2), none}, "Board 3 I/O address is not set!"},
    {"TooClose", {isa(0x180, 5), isa(0x1A0, 7), none, none}, "The board #1 I/O address conflicts with the board #2 !"},
    {"TooCloseBelow",
     {isa(0x1BF, 5), isa(0x180, 7), none, none},
     "The board #1 I/O address conflicts with the board #2 !"},
    {"FarEnough", {isa(0x180, 5), isa(0x1C0, 7), none, none}, nullptr},
    {"TooCloseBoardsTwoAndFour",
     {none, isa(0x300, 5), none, isa(0x310, 7)},
     "The board #2 I/O address conflicts with the board #4 !"},
    {"SameIrq", {isa(0x180, 5), isa(0x1C0, 5), none, none}, "The board #1 IRQ must be not equal to the board #2 !"},
    {"IrqTwoAndNine",
     {isa(0x180, 2), pci(0xE000, 9), none, none},
     "The board #1 IRQ must be not equal to the board #2 !"},
    {"IrqNineAndTwo",
     {pci(0xE000, 9), none, isa(0x180, 2), none},
     "The board #1 IRQ must be not equal to the board #3 !"},
    {"PciBoardsShareAnIrq", {pci(0xE000, 11), pci(0xE400, 11), isa(0x180, 5), none}, nullptr},
    {"LostPciBoardIrqIsUnknown", {isa(0x180, 5), lost(5), none, none}, nullptr},
    {"LostPciBoardsHaveNoAddress", {lost(11), lost(11), none, none}, nullptr},
    {"IsaBoardBehindEmptySlots", {none, none, isa(0x180, 5), isa(0x1C0, 7)}, nullptr},
};

// Names the case in the test's output.
void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case is a test of its own, so HostTest::SetUp gives it default settings, an empty screen
// and a new key pipe.
class BasicCheck : public HostTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(BasicCheck, ShowsTheFirstFault)
{
    const CheckCase &c = GetParam();
    for (int b = 0; b < MAX_BOARDS; b++) {
        model_pos[b] = static_cast<uint8_t>(c.boards[b].pos);
        BoardConfig.baseAddr[b] = c.boards[b].address;
        BoardConfig.irq[b] = c.boards[b].irq;
        // A found board gets its own slot number as its match; -1 stands for no match.
        pci_match[b] = (is_pci_model(c.boards[b].pos) && c.boards[b].found) ? b : -1;
    }
    if (c.message) {
        // The typist must be started before the check, which runs on this thread while the message
        // waits for its key.
        type_when({{c.message, 'x'}});
        EXPECT_EQ(check_basic_config(), 1);
        // Joins the typist, so that step_timed_out is read only after the thread that sets it has
        // ended.
        screen_at(0);
        EXPECT_FALSE(step_timed_out);
        // Reads the live screen, not the typist's copy: the message must be gone once its key was
        // typed.
        EXPECT_FALSE(rows_have(screen_rows(), c.message));
    } else {
        // No key is queued here, so a box waiting for one would hang until the fixture's alarm
        // ends the test.
        EXPECT_EQ(check_basic_config(), 0);
    }
}

// The case name becomes part of the test name, for which GoogleTest accepts only unique names of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Configurations, BasicCheck, ::testing::ValuesIn(check_cases),
                         [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

class BasicChanged : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_config_defaults();
        BoardConfig.boardType[0] = 1;
        BoardConfig.baseAddr[0] = 0x180;
        BoardConfig.irq[0] = 5;
        BoardConfig.boardType[1] = 7;
        BoardConfig.baseAddr[1] = 0xE000;
        BoardConfig.irq[1] = 11;
        BoardConfig.PciInfo[1] = {0, 14};
        // Copied after the last assignment to the record, so that the state on entry and the
        // current state start out equal.
        basic_backup.config = BoardConfig;
        // The model is compared by list position, not by type code, so both position arrays are
        // derived from the same types.
        for (int b = 0; b < MAX_BOARDS; b++)
            model_pos[b] = basic_backup.model_pos[b] = static_cast<uint8_t>(type_to_pos(BoardConfig.boardType[b]));
    }
};

TEST_F(BasicChanged, NoticesEveryKeptSetting)
{
    EXPECT_EQ(basic_config_changed(), 0);
    struct Case {
        const char *name;
        void (*change)();
    } cases[] = {
        {"model", [] { model_pos[2] = 2; }},
        {"ISA address", [] { BoardConfig.baseAddr[0] = 0x1C0; }},
        {"ISA interrupt", [] { BoardConfig.irq[0] = 7; }},
        {"PCI bus", [] { BoardConfig.PciInfo[1].BusNum = 1; }},
        {"PCI device", [] { BoardConfig.PciInfo[1].DevNum = 16; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row's change. Without it, the first difference would remain and
        // every later row would pass on its account.
        SetUp();
        c.change();
        EXPECT_EQ(basic_config_changed(), 1);
    }
}

TEST_F(BasicChanged, PciBoardNotReportedNowKeepsItsKnownAddress)
{
    // Zero address and interrupt on a PCI board whose backup holds 0xE000 and 11: the comparison
    // reports no change and itself writes the address back into BoardConfig.
    BoardConfig.baseAddr[1] = 0;
    BoardConfig.irq[1] = 0;
    EXPECT_EQ(basic_config_changed(), 0);
    EXPECT_EQ(BoardConfig.baseAddr[1], 0xE000);
    // A PCI board's address and interrupt are the driver's: no change.
    BoardConfig.baseAddr[1] = 0xE800;
    BoardConfig.irq[1] = 10;
    EXPECT_EQ(basic_config_changed(), 0);
}

}  // namespace

namespace {

// The installer runs the screen before the driver is loaded: a PCI model
// cannot be chosen there.
class BasicInstaller : public HostTest {};

TEST_F(BasicInstaller, PciModelWithoutTheDriverTurnsTheBoardToNone)
{
    installer_mode = 1;
    // Each space moves the model on by one, and each step waits for the text brought up by the key
    // before it. The third space reaches a PCI model and raises the box, which 'x' closes. The
    // last step has no text to wait for, so Escape is queued at once.
    type_when({{"Velmora Family Basic Configuration", ' '},
               {" Q7A8 ISA Series ", ' '},
               {" Q7A4 ISA Series ", ' '},
               {"!!!Fail to get PCI Information!!!", 'x'},
               {"", KEY_ESC}});
    EXPECT_EQ(basic_config_screen(), 0);
    // Step 3 is the one that waited for the failure box; its copy was taken before 'x' was typed.
    const auto &box = screen_at(3);
    EXPECT_FALSE(step_timed_out);
    for (const char *line :
         {" Since it is the first time installation and the OS", " cannot auto search PCI Information. Please leave ",
          " the settings blank and complete the installation.", " Then try to configure board again after it reboot"})
        EXPECT_TRUE(rows_have(box, line)) << line;
    EXPECT_FALSE(rows_have(box, "Open /dev/q7a8 failure!"));
    EXPECT_EQ(ctrl_device_ok, 0);
    EXPECT_EQ(BoardConfig.boardType[0], 0);
    EXPECT_EQ(config_saved, 0);
    EXPECT_EQ(work_mark(), 0u);
}

}  // namespace

namespace {

// A board of a type the model list does not offer (QN-7C2V) shows as None.
class BasicUnofferedType : public HostTest {
protected:
    // The record before the screen runs, for comparison afterwards.
    BoardConfigRecord entry;

    void SetUp() override
    {
        // Must come first: it sets installer_mode to 0 and the configuration to its defaults,
        // which would wipe out the assignments below.
        HostTest::SetUp();
        installer_mode = 1;  // no control device here, and no box about it
        BoardConfig.boardType[1] = 15;
        BoardConfig.baseAddr[1] = 0x200;
        BoardConfig.irq[1] = 7;
        entry = BoardConfig;
    }
};

TEST_F(BasicUnofferedType, NoKeepsTheRecordAsItWasOnEntry)
{
    // No setting is edited, yet the question comes up: showing the unoffered type as None already
    // counts as a difference from the state on entry.
    type_when({{"Velmora Family Basic Configuration", KEY_ESC}, {"Save configuration changes? (Y/N)", 'n'}});
    basic_config_screen();
    screen_at(1);
    EXPECT_FALSE(step_timed_out);
    EXPECT_EQ(config_saved, 0);
    // Compares the whole record, so whatever the screen altered for display must have been put
    // back after 'n'.
    EXPECT_EQ(memcmp(&BoardConfig, &entry, sizeof entry), 0);
    EXPECT_EQ(BoardConfig.boardType[1], 15);
}

TEST_F(BasicUnofferedType, YesKeepsTheBoardAsShown)
{
    // Done before the screen starts, as the answer 'Y' leads to a save; the test that answers 'n'
    // does without it.
    own_host_as_super_user();
    type_when({{"Velmora Family Basic Configuration", KEY_ESC}, {"Save configuration changes? (Y/N)", 'Y'}});
    basic_config_screen();
    screen_at(1);
    EXPECT_FALSE(step_timed_out);
    EXPECT_EQ(config_saved, 1);
    // None is what gets stored: type 15 becomes 0 and the address 0x200 is cleared with it.
    EXPECT_EQ(BoardConfig.boardType[1], 0);
    EXPECT_EQ(BoardConfig.baseAddr[1], 0);
}

}  // namespace
