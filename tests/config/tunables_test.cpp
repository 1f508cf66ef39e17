// The driver's tunables file: the exact generated text, and reading it back.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "config/boards.h"
#include "config/tunables.h"
#include "platform/file_replace.h"
#include "system/textbuf.h"
#include "system/workbuf.h"

namespace fs = std::filesystem;

namespace {

// The work buffer must never run out here; the default hooks would end the
// test program quietly.
int fail_notice(const char *text)
{
    // ADD_FAILURE() marks the test as failed without ending it, so the notice text reaches the
    // test report.
    ADD_FAILURE() << "work buffer notice: " << text;
    return 0;
}

// Returns to its caller instead of ending the process, so the failure is still reported and the
// other tests still run.
void fail_exit()
{
    ADD_FAILURE() << "work buffer exit";
}

// The file written from the defaults, line by line.
const char *const default_lines[45] = {
    "#define MaxCard\t\t4",
    "#define MaxPort\t\t32",
    "#define ON\t\t1",
    "#define OFF\t\t0",
    "#define Q7A8_BOARD\t\t1",
    "#define Q7A4_BOARD\t\t2",
    "#define QJ7A4K_BOARD\t\t6",
    "#define Q7A8PCI_BOARD\t\t7",
    "#define Q7A4PCI_BOARD\t\t8",
    "#define QN7A2_BOARD\t\t9",
    "#define QN7A4V_BOARD\t\t13",
    "#define QN7A8V_BOARD\t\t14",
    "#define QN7C2V_BOARD\t\t15",
    "#define QN7C4V_BOARD\t\t16",
    "#define QN7A4KV_BOARD\t\t17",
    "#define QN7E8V_BOARD\t\t18",
    "#define QN7A2VL_BOARD\t\t19",
    "#define QN7A2V_BOARD\t\t20",
    "unsigned short\tq7a8_baseAddr[MaxCard] = {0x0, 0x0, 0x0, 0x0};",
    "int\t\tq7a8_irq[MaxCard] = {0, 0, 0, 0};",
    "char\t\tq7a8_RTSCTSflow[MaxPort] = {",
    "\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF, ",
    "\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF, ",
    "\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF, ",
    "\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF",
    "};",
    "typedef struct q7a8_pci_devinfo {",
    "\tunsigned short BusNum;",
    "\tunsigned short DevNum;",
    "}Q7A8_PCI_DevInfo;",
    "Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{0,0},{0,0},{0,0},{0,0}};",
    "unsigned short\tq7a8_boardType[MaxCard]={0,0,0,0};",
    "unsigned char\tq7a8_HighBaudrate[MaxCard]={1,1,1,1};",
    "unsigned char\t\tq7a8_RxFifo[MaxPort] = {",
    "\t\t\t3, 3, 3, 3, 3, 3, 3, 3, ",
    "\t\t\t3, 3, 3, 3, 3, 3, 3, 3, ",
    "\t\t\t3, 3, 3, 3, 3, 3, 3, 3, ",
    "\t\t\t3, 3, 3, 3, 3, 3, 3, 3",
    "};",
    "unsigned char\t\tq7a8_TxFifo[MaxPort] = {",
    "\t\t\t16, 16, 16, 16, 16, 16, 16, 16, ",
    "\t\t\t16, 16, 16, 16, 16, 16, 16, 16, ",
    "\t\t\t16, 16, 16, 16, 16, 16, 16, 16, ",
    "\t\t\t16, 16, 16, 16, 16, 16, 16, 16",
    "};",
};

// Joins the lines with a newline after each, the last included, so entry n - 1 of default_lines is
// line n of the file.
std::string default_text()
{
    std::string s;
    for (const char *line : default_lines)
        s += std::string(line) + "\n";
    return s;
}

// Comparing bytes covers every field without a list that must be kept in step with the record. It
// compares padding too, so a record that gains padding could differ here while all its fields
// agree.
bool same_record(const BoardConfigRecord &a, const BoardConfigRecord &b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// A simulated host with the driver package directory and the work buffer.
class Tunables : public ::testing::Test {
protected:
    fs::path root;
    fs::path space_c;

    void SetUp() override
    {
        // mkdtemp() writes the chosen name over the X's, so the pattern must be a writable array
        // and not a string literal. Each test gets its own directory.
        char pattern[] = "/tmp/tunables.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The package directory has to be made here, because write_driver_config() does not create
        // it; FailedWriteLeavesTheOldFile depends on that.
        fs::create_directories(root / "etc/conf/pack.d/q7a8");
        space_c = root / "etc/conf/pack.d/q7a8/space.c";
        // From here on the code under test finds its files below root, so this must come before
        // the first read or write.
        setenv("RUVA_ROOT", root.c_str(), 1);
        // The hooks are set before work_buffer_init(), so a notice raised while the buffer is
        // being set up would reach them as well.
        work_notice = fail_notice;
        work_exit = fail_exit;
        work_buffer_init();
        file_replace_fault = {FILE_STEP_NONE, 0};
        set_config_defaults();
    }

    void TearDown() override
    {
        // The fault setting and the environment variable outlive the fixture object, so both are
        // reset here; otherwise they would reach the next test in the same process.
        work_buffer_free();
        file_replace_fault = {FILE_STEP_NONE, 0};
        unsetenv("RUVA_ROOT");
        fs::remove_all(root);
    }

    std::string file_text()
    {
        std::ifstream in(space_c, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void put_file(const std::string &text)
    {
        std::ofstream out(space_c, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Reads the file over the defaults and returns the result.
    BoardConfigRecord read_over_defaults()
    {
        // Starting from the defaults makes every value that the file does not supply show up as
        // its default. This overwrites BoardConfig, so a caller that wants to compare with what it
        // wrote must copy the record first.
        set_config_defaults();
        uint32_t before = work_mark();
        read_driver_config();
        EXPECT_EQ(work_mark(), before);  // the text buffer was closed
        EXPECT_EQ(text_buffer.count, 0);
        return BoardConfig;
    }

    // Also resets the global record. Like read_over_defaults() it returns a copy, so both can be
    // arguments of one same_record() call, whichever of them runs first.
    static BoardConfigRecord defaults()
    {
        set_config_defaults();
        return BoardConfig;
    }
};

TEST_F(Tunables, DefaultsGiveExactlyTheFortyFiveLines)
{
    ASSERT_EQ(write_driver_config(), 0);
    EXPECT_EQ(file_text(), default_text());
    struct stat st;
    ASSERT_EQ(stat(space_c.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits, including
    // set-user-ID and the like, which must be clear.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(Tunables, ValuesLandInTheirPlaces)
{
    // The values are picked for their form or place: 0xFFFF needs upper case hex digits, -1 needs
    // a signed field, port 31 is the one entry without a comma after it, and port 8 is the first
    // of the second row.
    BoardConfig.baseAddr[0] = 0x180;
    BoardConfig.baseAddr[3] = 0xFFFF;
    BoardConfig.irq[0] = 5;
    BoardConfig.irq[2] = -1;
    BoardConfig.RTSCTSflow[0] = 1;
    BoardConfig.RTSCTSflow[31] = 1;
    BoardConfig.PciInfo[1] = {2, 17};
    BoardConfig.boardType[0] = 1;
    BoardConfig.boardType[1] = 7;
    BoardConfig.HighBaudrate[2] = 0;
    BoardConfig.RxFifo[8] = 0;
    BoardConfig.TxFifo[31] = 1;
    ASSERT_EQ(write_driver_config(), 0);

    std::string expected = default_text();
    // Replaces one line, counted from 1, by stepping over number - 1 newlines; number 3 passes two
    // of them. The newline at the end is kept, so the numbers of the other lines stay valid for
    // the next call.
    auto replace_line = [&](int number, const std::string &text) {
        size_t start = 0;
        for (int i = 1; i < number; i++)
            start = expected.find('\n', start) + 1;
        size_t end = expected.find('\n', start);
        expected.replace(start, end - start, text);
    };
    replace_line(19, "unsigned short\tq7a8_baseAddr[MaxCard] = {0x180, 0x0, 0x0, 0xFFFF};");
    replace_line(20, "int\t\tq7a8_irq[MaxCard] = {5, 0, -1, 0};");
    replace_line(22, "\t\t\tON, OFF, OFF, OFF, OFF, OFF, OFF, OFF, ");
    replace_line(25, "\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, ON");
    replace_line(31, "Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{0,0},{2,17},{0,0},{0,0}};");
    replace_line(32, "unsigned short\tq7a8_boardType[MaxCard]={1,7,0,0};");
    replace_line(33, "unsigned char\tq7a8_HighBaudrate[MaxCard]={1,1,0,1};");
    replace_line(36, "\t\t\t0, 3, 3, 3, 3, 3, 3, 3, ");
    replace_line(44, "\t\t\t16, 16, 16, 16, 16, 16, 16, 1");
    EXPECT_EQ(file_text(), expected);

    BoardConfigRecord written = BoardConfig;
    BoardConfigRecord read = read_over_defaults();
    // 0x180 is 256 + 128 = 384, so the address was read as hex and not as the digits 180.
    EXPECT_EQ(read.baseAddr[0], 384);
    EXPECT_TRUE(same_record(read, written));
}

TEST_F(Tunables, AnyRecordThatFitsReadsBackTheSame)
{
    // The fixed seed gives the same records on every run, so a round that fails can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 50; round++) {
        SCOPED_TRACE(round);
        BoardConfigRecord &c = BoardConfig;
        for (int b = 0; b < MAX_BOARDS; b++) {
            c.baseAddr[b] = static_cast<uint16_t>(rng());
            c.irq[b] = static_cast<int32_t>(rng());
            c.PciInfo[b] = {static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
            c.boardType[b] = static_cast<uint16_t>(rng());
            c.HighBaudrate[b] = static_cast<uint8_t>(rng());
        }
        for (int p = 0; p < MAX_PORTS; p++) {
            // The file holds just ON or OFF for this field, so a value other than 0 or 1 could not
            // come back unchanged.
            c.RTSCTSflow[p] = rng() & 1;
            c.RxFifo[p] = static_cast<uint8_t>(rng());
            c.TxFifo[p] = static_cast<uint8_t>(rng());
        }
        // Random draws would hardly hit the two ends of the range, so the first round sets them by
        // hand.
        if (round == 0) {
            c.irq[0] = INT32_MIN;
            c.irq[1] = INT32_MAX;
        }
        BoardConfigRecord written = c;
        ASSERT_EQ(write_driver_config(), 0);
        EXPECT_TRUE(same_record(read_over_defaults(), written));
    }
}

TEST_F(Tunables, FileForTwoBoardsLeavesTheDefaults)
{
    BoardConfig.baseAddr[0] = 0x180;
    BoardConfig.boardType[0] = 1;
    BoardConfig.TxFifo[0] = 8;
    ASSERT_EQ(write_driver_config(), 0);
    std::string text = file_text();
    // The marker is the first line of the file, so the replacement can start at offset 0. With 2
    // in place of 4 none of the values set above may be taken over, although their lines are still
    // well formed.
    text.replace(0, strlen("#define MaxCard\t\t4"), "#define MaxCard\t\t2");
    put_file(text);
    EXPECT_TRUE(same_record(read_over_defaults(), defaults()));
}

TEST_F(Tunables, FileEndingAfterTheBandLineKeepsDefaultFifos)
{
    BoardConfig.baseAddr[1] = 0x2A0;
    BoardConfig.irq[1] = 10;
    BoardConfig.RTSCTSflow[9] = 1;
    BoardConfig.PciInfo[2] = {1, 14};
    BoardConfig.boardType[1] = 2;
    BoardConfig.HighBaudrate[1] = 0;
    BoardConfig.RxFifo[3] = 1;
    BoardConfig.TxFifo[3] = 4;
    // The expected record keeps everything except the FIFO values. Port 3 was given 1 and 4, which
    // differ from the defaults 3 and 16, so values read from past the cut would be noticed.
    BoardConfigRecord expected = BoardConfig;
    for (int p = 0; p < MAX_PORTS; p++) {
        expected.RxFifo[p] = 3;
        expected.TxFifo[p] = 16;
    }
    ASSERT_EQ(write_driver_config(), 0);
    std::string text = file_text();
    // The Tx lines follow the Rx lines, so cutting at the Rx heading removes both arrays.
    put_file(text.substr(0, text.find("unsigned char\t\tq7a8_RxFifo")));
    EXPECT_TRUE(same_record(read_over_defaults(), expected));
}

TEST_F(Tunables, UnreadableFilesLeaveTheDefaults)
{
    struct Case {
        const char *name;
        std::string text;  // "" with exists false: no file
        bool exists;
    };
    ASSERT_EQ(write_driver_config(), 0);
    std::string good = file_text();
    std::string changed = good;
    // The first "{0x0," is in the address line. With 0x180 there, a file that should be refused
    // but is read would change the record and fail the comparison.
    changed.replace(changed.find("{0x0,"), 5, "{0x180,");
    const Case cases[] = {
        {"missing file", "", false},
        {"oversized file", changed + std::string(40000, ' ') + "\n", true},
        {"no MaxCard marker", "garbage\nunsigned short\tq7a8_baseAddr[4] = {0x180};\n", true},
        {"MaxCard without a digit", "#define MaxCard\n" + changed.substr(changed.find('\n') + 1), true},
        {"empty file", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps one case from reading what the case before it left behind.
        fs::remove(space_c);
        if (c.exists)
            put_file(c.text);
        EXPECT_TRUE(same_record(read_over_defaults(), defaults()));
    }
}

TEST_F(Tunables, HandEditedLinesLeaveWhatTheyDoNotSupply)
{
    ASSERT_EQ(write_driver_config(), 0);
    std::string text = file_text();
    // Replaces the first match only, so of several equal rows the one for ports 0 to 7 is edited.
    // The ASSERT leaves the lambda, not the test.
    auto edit = [&](const char *from, const char *to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, strlen(from), to);
    };
    edit("{0x0, 0x0, 0x0, 0x0}", "{0x180, 0240}");  // two addresses, the second octal
    edit("{0, 0, 0, 0}", "{ 3,\t 4}");              // two interrupts, blanks before them
    // The lone O counts as ON, so ports 0, 1 and 3 are switched on, port 2 is off, and ports 4 to
    // 7 keep their default because the row ends early.
    edit("\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF, \n", "\t\t\tON, O, OFF, ON,\n");
    // The second pair has no device number: board 1 gets bus 3 and keeps device 0.
    edit("{{0,0},{0,0},{0,0},{0,0}}", "{{1,2},{3}}");
    edit("={0,0,0,0}", "={7}");
    edit("\t\t\t3, 3, 3, 3, 3, 3, 3, 3, \n", "\t\t\t0, 1\n");
    put_file(text);

    BoardConfigRecord expected = defaults();
    expected.baseAddr[0] = 0x180;
    // A leading 0 marks octal, as in C: 0240 is 2 * 64 + 4 * 8 = 160.
    expected.baseAddr[1] = 0240;
    expected.irq[0] = 3;
    expected.irq[1] = 4;
    expected.RTSCTSflow[0] = 1;
    expected.RTSCTSflow[1] = 1;
    expected.RTSCTSflow[3] = 1;
    expected.PciInfo[0] = {1, 2};
    expected.PciInfo[1] = {3, 0};
    expected.boardType[0] = 7;
    expected.RxFifo[0] = 0;
    expected.RxFifo[1] = 1;
    BoardConfigRecord read = read_over_defaults();
    EXPECT_TRUE(same_record(read, expected));
    // The byte comparison can only tell that something differs; this loop names the port.
    for (int p = 0; p < 8; p++)
        EXPECT_EQ(read.RTSCTSflow[p], expected.RTSCTSflow[p]) << p;
}

TEST_F(Tunables, FlowControlWords)
{
    struct Case {
        const char *row;
        uint8_t values[8];  // starting from all 1: 1 where a port was left alone
    };
    // ON and O give 1, while longer or different words such as ONN, on and N give 0. As the ports
    // start at 1, a 1 here can mean either switched on or left alone.
    const Case cases[] = {
        {"\t\t\tON, OFF, O, ONN, on, OX, N, ON\n", {1, 0, 1, 0, 0, 0, 0, 1}},
        {"\t\t\tOFF,OFF OFF\n", {0, 0, 1, 1, 1, 1, 1, 1}},  // "OFF,OFF" is one field, not of three characters
        {"\t\t\tOFF, , ON \n", {0, 1, 1, 1, 1, 1, 1, 1}},   // empty fields leave the port alone
        {"\n", {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        put_file(c.row);
        ASSERT_GE(text_load(DRIVER_CONFIG_PATH), 0);
        memset(BoardConfig.RTSCTSflow, 1, sizeof BoardConfig.RTSCTSflow);
        // The 2 selects the third group of eight ports, 2 * 8 = 16 to 23. Ports 15 and 24 are
        // checked below because they are the neighbours on both sides.
        read_rtscts_row(0, 2);
        text_close(0);
        for (int p = 0; p < 8; p++)
            EXPECT_EQ(BoardConfig.RTSCTSflow[16 + p], c.values[p]) << p;
        EXPECT_EQ(BoardConfig.RTSCTSflow[15], 1);
        EXPECT_EQ(BoardConfig.RTSCTSflow[24], 1);
    }
}

TEST_F(Tunables, FailedWriteLeavesTheOldFile)
{
    put_file("old tunables\n");
    // A failure at any of these steps must return -1 and leave the old text complete, so the
    // tunables file may not be touched before the rename.
    const FileReplaceStep steps[] = {FILE_STEP_WRITE, FILE_STEP_SYNC, FILE_STEP_RENAME};
    for (FileReplaceStep step : steps) {
        SCOPED_TRACE(step);
        file_replace_fault = {step, 0};
        EXPECT_EQ(write_driver_config(), -1);
        EXPECT_EQ(file_text(), "old tunables\n");
    }
    fs::remove_all(root / "etc/conf/pack.d/q7a8");
    EXPECT_EQ(write_driver_config(), -1);
    EXPECT_FALSE(fs::exists(root / "etc/conf/pack.d/q7a8"));
}

}  // namespace
