// The pure parts of port monitoring: the throughput arithmetic over the
// driver's 32-bit counts, the time line, the texts of a port's line settings
// and its node paths, and the counters request without a driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "monitor/cell_text.h"
#include "monitor/port_figures.h"
#include "monitor/status.h"
#include "monitor/throughput.h"
#include "platform/termio.h"

namespace {

// One refresh as port_rates sees it: the characters since the reset, those since the previous
// refresh, the time that divides the latter and the time since the reset.
struct RateCase {
    const char *name;
    int64_t total, delta, divisor_ms, elapsed_ms;
    PortRates want;
};

// The interval throughput divides by what the refresh's timing gives (the
// interval setting on schedule), the average by the whole seconds since the
// reset.
TEST(PortRates, IntervalOverItsDivisorAverageOverWholeSeconds)
{
    // With 3700 ms passed, 600 characters give 600 * 1000 / 3700 = 162 for the interval, but 600 /
    // 3 = 200 for the average, which counts 3 whole seconds. Below one second both figures are the
    // plain count, so 42 in 400 ms stays 42 rather than becoming 105, and a zero time divides
    // nothing.
    const RateCase cases[] = {
        {"idle", 0, 0, 3000, 3000, {0, 0, 0}},
        {"300 in a 3 s interval", 300, 300, 3000, 3010, {300, 100, 100}},
        {"7 in 3 s truncates", 7, 7, 3000, 3000, {7, 2, 2}},
        {"interval from the previous refresh, average from the reset", 600, 300, 3000, 6000, {600, 100, 100}},
        {"3000 over 6 s and a little average 500", 3000, 1500, 3000, 6020, {3000, 500, 500}},
        {"300 over 9 s and a little average 33", 300, 0, 3000, 9040, {300, 0, 33}},
        {"a late refresh divides by the time really passed", 600, 600, 3700, 3700, {600, 162, 200}},
        {"right after the reset the figures are the count", 42, 42, 0, 0, {42, 42, 42}},
        {"within the first second too", 42, 42, 400, 400, {42, 42, 42}},
        {"an early refresh later on is real time", 1000, 500, 250, 4000, {1000, 2000, 250}},
        {"beyond 2^31 characters the count stays positive",
         3000000000LL,
         1000000000LL,
         10000,
         60000,
         {3000000000LL, 100000000, 50000000}},
    };
    for (const RateCase &c : cases) {
        PortRates r = port_rates(c.total, c.delta, c.divisor_ms, c.elapsed_ms);
        EXPECT_EQ(r.count, c.want.count) << c.name;
        EXPECT_EQ(r.interval, c.want.interval) << c.name;
        EXPECT_EQ(r.average, c.want.average) << c.name;
    }
}

// The times are milliseconds on one clock, while interval is in seconds. previous_ms is when the
// last refresh really ran, schedule_ms when it was due; the two part as soon as a refresh runs a
// little late.
struct TimingCase {
    const char *name;
    int64_t now, previous_ms, schedule_ms;
    int interval;
    RefreshTiming want;
};

// Refreshes on schedule divide by the interval setting and keep the schedule
// from drifting; a late or an early one divides by the time really passed
// and starts the schedule again from itself.
TEST(RefreshTiming, OnScheduleTheIntervalElseTheRealSpan)
{
    // A refresh is due at schedule_ms plus the interval. At 13040 with 13000 due, the divisor
    // stays 3000 and the schedule moves to 13000, not 13040, so small delays do not add up. 40 ms
    // late still counts as on schedule, 1000 ms late does not: 14000 gives the real span of 4000
    // and a schedule starting at 14000.
    const TimingCase cases[] = {
        {"due to the millisecond", 13000, 10000, 10000, 3, {3000, 13000}},
        {"a little late: the schedule keeps its own time", 13040, 10000, 10000, 3, {3000, 13000}},
        {"after a late start the span is the interval", 16000, 13040, 13000, 3, {3000, 16000}},
        {"a longer interval set meanwhile", 15010, 10000, 10000, 5, {5000, 15000}},
        {"held by a notice for 20 s", 33000, 10000, 10000, 3, {23000, 33000}},
        {"a second late is late", 14000, 10000, 10000, 3, {4000, 14000}},
        {"early, asked for by a key", 11500, 10000, 10000, 3, {1500, 11500}},
        {"right after a reset", 10002, 10000, 10000, 3, {2, 10002}},
    };
    for (const TimingCase &c : cases) {
        RefreshTiming t = refresh_timing(c.now, c.previous_ms, c.schedule_ms, c.interval);
        EXPECT_EQ(t.divisor_ms, c.want.divisor_ms) << c.name;
        EXPECT_EQ(t.schedule_ms, c.want.schedule_ms) << c.name;
    }
}

TEST(PortRates, TotalsGrowAcrossWrapsAndRefuseACountGoingBack)
{
    int64_t total = 100;
    // The count wraps between the two readings: 256 up to 2^32 and 256 after it make 512. The
    // 64-bit total takes the sum and does not wrap with the driver's count.
    EXPECT_TRUE(counter_advance(total, 0xFFFFFF00u, 0x100u));
    EXPECT_EQ(total, 100 + 512);
    // An unchanged count is an advance by 0 and is accepted; only a step backwards is refused.
    EXPECT_TRUE(counter_advance(total, 5, 5));
    EXPECT_EQ(total, 612);
    // The driver started again: its count fell from 300 to 20.
    EXPECT_FALSE(counter_advance(total, 300, 20));
    // A refused step leaves the total as it was, so the 280 lost by the restart is not subtracted.
    EXPECT_EQ(total, 612);
}

TEST(PortRates, DeltaIsSigned32Bit)
{
    // The newer count comes first here, whereas counter_advance takes the older one first. 5 is
    // ten steps past 0xFFFFFFFB, across the wrap.
    EXPECT_EQ(counter_delta(5, 0xFFFFFFFBu), 10);
    EXPECT_EQ(counter_delta(0, 1), -1);
    // A step of 2^31 is the first that reads as negative, so two readings must lie closer together
    // than that to count as progress.
    EXPECT_EQ(counter_delta(0x80000000u, 0), INT32_MIN);
}

TEST(TimeLine, Formats)
{
    // The board index starts at 0 and is shown from 1. Hours are not cut at two digits, a negative
    // elapsed time shows as zero, and an unknown type shows as NONE, padded like the other short
    // names.
    struct Case {
        long elapsed;
        int board, type, interval;
        const char *want;
    } cases[] = {
        {0, 0, 1, 3, "Time[00:00:00]  Board #1 Type: Q7A8 ISA Series Interval 3 sec <+/->"},
        {3661, 1, 9, 10, "Time[01:01:01]  Board #2 Type: QN-7A2         Interval 10 sec <+/->"},
        {100L * 3600 + 59, 3, 8, 4, "Time[100:00:59]  Board #4 Type: Q7A4 PCI Series Interval 4 sec <+/->"},
        {-20, 0, 7, 3, "Time[00:00:00]  Board #1 Type: Q7A8 PCI Series Interval 3 sec <+/->"},
        {59, 0, 99, 3, "Time[00:00:59]  Board #1 Type: NONE           Interval 3 sec <+/->"},
    };
    for (const Case &c : cases) {
        char line[128];
        int n = format_time_line(line, sizeof line, c.elapsed, c.board, c.type, c.interval);
        EXPECT_STREQ(line, c.want) << c.elapsed;
        EXPECT_EQ(n, (int)strlen(c.want));
    }
    // Ten bytes hold nine characters and the terminator. The result is the length really stored,
    // not the length the whole line would have had.
    char tiny[10];
    EXPECT_EQ(format_time_line(tiny, sizeof tiny, 0, 0, 1, 3), 9);
    EXPECT_STREQ(tiny, "Time[00:0");
}

TEST(LineSettings, Texts)
{
    // TIO_PARODD without TIO_PARENB still reads None, as the 1200 case shows: the odd bit counts
    // only while parity is enabled. The blanks around the texts are part of what is expected.
    struct Case {
        uint32_t cflag;
        const char *speed, *parity, *data, *stop;
    } cases[] = {
        {TIO_B9600 | TIO_CS8 | TIO_CREAD, "9600", " None ", " 8 ", " 1 "},
        {TIO_B50 | TIO_CS5 | TIO_PARENB | TIO_PARODD, "50", " Odd  ", " 5 ", " 1 "},
        {TIO_B38400 | TIO_CS7 | TIO_PARENB | TIO_CSTOPB, "38400", " Even ", " 7 ", " 2 "},
        {TIO_B1200 | TIO_CS6 | TIO_PARODD, "1200", " None ", " 6 ", " 1 "},
        {TIO_B0 | TIO_CS8, "0", " None ", " 8 ", " 1 "},
        {TIO_B115200 | TIO_CS8, "115200", " None ", " 8 ", " 1 "},
    };
    for (const Case &c : cases) {
        PortStatusTexts t;
        describe_line_settings(c.cflag, t);
        EXPECT_STREQ(t.speed, c.speed) << std::hex << c.cflag;
        EXPECT_STREQ(t.parity, c.parity) << std::hex << c.cflag;
        EXPECT_STREQ(t.data_bits, c.data) << std::hex << c.cflag;
        EXPECT_STREQ(t.stop_bits, c.stop) << std::hex << c.cflag;
    }
    // Every standard code shows its speed_list entry.
    const uint32_t codes[SPEED_COUNT] = {TIO_B50,   TIO_B75,   TIO_B110,  TIO_B134,   TIO_B150,
                                         TIO_B200,  TIO_B300,  TIO_B600,  TIO_B1200,  TIO_B1800,
                                         TIO_B2400, TIO_B4800, TIO_B9600, TIO_B19200, TIO_B38400};
    // The codes stand in the order of speed_list, so one index serves both; a speed added to or
    // moved in one must follow in the other.
    for (int i = 0; i < SPEED_COUNT; i++) {
        PortStatusTexts t;
        describe_line_settings(codes[i] | TIO_CS8, t);
        EXPECT_STREQ(t.speed, speed_list[i]) << i;
    }
}

TEST(StatusCell, IsFourteenColumns)
{
    // The text is set right-aligned in the first 11 columns, with 3 blanks after it: 7 + 4 + 3 for
    // 9600. The blank that ends "ON " counts as text, which moves the word one column left.
    char cell[STATUS_CELL_WIDTH + 1];
    format_status_cell(cell, "9600");
    EXPECT_STREQ(cell, "       9600   ");
    format_status_cell(cell, "ON ");
    EXPECT_STREQ(cell, "        ON    ");
    format_status_cell(cell, "a text far too long for the cell");
    EXPECT_EQ(strlen(cell), (size_t)STATUS_CELL_WIDTH);
}

TEST(PortNodePath, FromTheDevicePair)
{
    // The pair names two nodes of one port. The flag false takes the part before the slash; true
    // puts the part after it behind "tty", so H18 becomes ttyH18.
    char path[32];
    ASSERT_TRUE(port_node_path("ttye11/E11", false, path, sizeof path));
    EXPECT_STREQ(path, "/dev/ttye11");
    ASSERT_TRUE(port_node_path("ttyh18/H18", true, path, sizeof path));
    EXPECT_STREQ(path, "/dev/ttyH18");
    // Text that is not a whole device pair gives no path, which keeps an empty slot's dashes or a
    // "../" from being turned into a file name.
    for (const char *bad : {"", "tty", " -------- ", "tty/../", "../etc/x", "ttye1"})
        EXPECT_FALSE(port_node_path(bad, false, path, sizeof path)) << bad;
    // "/dev/ttye11" needs 12 bytes with its terminator. A path that does not fit is refused, since
    // a cut one could name another node.
    char small[8];
    EXPECT_FALSE(port_node_path("ttye11/E11", false, small, sizeof small));
}

TEST(ReadPortCounters, WithoutDriverLeavesTheRecord)
{
    std::string tmpl = testing::TempDir() + "ruva-monitor-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The new directory is empty, so the request finds no port node under this root. The variable
    // holds for the whole process and has to be unset before other tests run.
    setenv("RUVA_ROOT", tmpl.c_str(), 1);
    PortCounters record;
    // The fill pattern makes a partly written or zeroed record show up in the comparison below.
    memset(&record, 0x5A, sizeof record);
    PortCounters before = record;
    EXPECT_EQ(read_port_counters(record), -1);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
    unsetenv("RUVA_ROOT");
    rmdir(tmpl.c_str());
}

}  // namespace

namespace {

// A number wider than its cell keeps its magnitude: thousands, millions,
// billions, never cut digits.
TEST(NumberCell, ANumberWiderThanItsCellIsShortenedKeepingItsMagnitude)
{
    // The smallest unit that fits is taken, and the value is rounded: 1617341 is 1617k in 5
    // columns, but in 4 only 1.6M fits. Rounding can add a digit, so 999999 becomes 1000k.
    const struct {
        int64_t value;
        int width;
        const char *cell;
    } cases[] = {
        {0, 6, "     0"},
        {161734, 6, "161734"},
        {1617341, 6, " 1617k"},
        {1617341, 5, "1617k"},
        {1617341, 4, "1.6M"},
        {808670, 5, " 809k"},
        {999999, 5, "1000k"},
        {9999999, 4, " 10M"},
        {12345678901LL, 6, "12346M"},
        {12345678901LL, 5, "  12G"},
        {4294967295LL, 10, "4294967295"},
    };
    for (const auto &k : cases) {
        char cell[16];
        set_number_cell(cell, k.width, k.value);
        EXPECT_STREQ(cell, k.cell) << k.value << " in " << k.width;
    }
    // Two counts in one cell ("parity/framing") share it the same way.
    char cell[16];
    // The width covers both counts and the slash: "0/" leaves 4 of the 6 columns, so 808670 is
    // shortened to 809k.
    set_pair_cell(cell, 6, 0, 808670);
    EXPECT_STREQ(cell, "0/809k");
    set_pair_cell(cell, 6, 3, 12);
    EXPECT_STREQ(cell, "  3/12");
}

}  // namespace
