// The port test's line settings, its 7-bit pattern, the distribution of
// round trips, the verdict of the pin phase and the sweep's plan and report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/boards.h"
#include "platform/termio.h"
#include "porttest/latency.h"
#include "porttest/pins.h"
#include "porttest/porttest.h"
#include "porttest/sweep.h"

TEST(PortTestLine, FramesSpeedsBandsAndRates)
{
    EXPECT_EQ(porttest_frame_find("8N1"), PORTTEST_FRAME_DEFAULT);
    EXPECT_EQ(porttest_frames[porttest_frame_find("7e1")].data_bits, 7);
    EXPECT_EQ(porttest_frames[porttest_frame_find("7o1")].parity, 'O');
    for (const char *bad : {"", "8N", "8N1x", "9N1", "8X1"})
        EXPECT_EQ(porttest_frame_find(bad), -1) << bad;
    EXPECT_EQ(porttest_speed_code(300), TIO_B300);
    EXPECT_EQ(porttest_speed_code(921600), TIO_B921600);
    EXPECT_EQ(porttest_speed_code(1234), 0u);
    BoardConfig.HighBaudrate[0] = 0;
    BoardConfig.HighBaudrate[1] = 1;
    EXPECT_EQ(porttest_speeds[porttest_band_speeds(0) - 1], 38400);
    EXPECT_EQ(porttest_speeds[porttest_band_speeds(1) - 1], 921600);
    EXPECT_EQ(porttest_speeds[0], 300);
    // Start, data, parity and stop bits, as the line carries them.
    EXPECT_EQ(porttest_line_rate(9600, porttest_frame_find("8N1")), 960);
    EXPECT_EQ(porttest_line_rate(9600, porttest_frame_find("8N2")), 872);
    EXPECT_EQ(porttest_line_rate(38400, porttest_frame_find("8E1")), 3490);
    EXPECT_EQ(porttest_settings_text(38400, PORTTEST_FRAME_DEFAULT, 90), PORTTEST_SETTINGS);
    EXPECT_EQ(porttest_settings_text(1200, porttest_frame_find("7O1"), 100),
              "1200 baud, 7 data bits, odd parity, 1 stop bit, no flow control, 100 % load");
    EXPECT_EQ(porttest_settings_text(1200, porttest_frame_find("8N2"), 90),
              "1200 baud, 8 data bits, no parity, 2 stop bits, no flow control");
}

TEST(PortTestLine, ASevenBitLineCarriesThePatternCutAndEachPortIsToldApart)
{
    for (int port = 0; port < MAX_PORTS; port++) {
        PatternCheck c;
        check_start(c, true, 7);
        int probes = 0;
        for (int64_t i = 0; i < 1000; i++)
            probes += check_byte(c, pattern_byte(pattern_step(port), i) & 0177);
        check_finish(c);
        EXPECT_EQ(check_sender(c), port);
        EXPECT_EQ(c.received, 1000);
        EXPECT_EQ(c.corrupted, 0) << port;
        // The byte 0 once in every 128, those in the first window untimed.
        EXPECT_GE(probes, 6) << port;
    }
    // An eighth bit the line should have cut is no fault of the pattern.
    PatternCheck c;
    check_start(c, false, 7);
    for (int64_t i = 0; i < 300; i++)
        check_byte(c, static_cast<uint8_t>(pattern_byte(pattern_step(3), i) | 0200) == 0377
                          ? 0177
                          : static_cast<uint8_t>(pattern_byte(pattern_step(3), i) | 0200));
    check_finish(c);
    EXPECT_EQ(check_sender(c), 3);
    EXPECT_EQ(c.corrupted, 0);
}

TEST(PortTestLatency, MinimumMedianPercentileAndMaximum)
{
    RttDistribution d;
    rtt_clear(d);
    EXPECT_EQ(rtt_quantile(d, 500), -1);
    for (int ms = 100; ms >= 1; ms--)
        rtt_add(d, ms);
    EXPECT_EQ(d.min, 1);
    EXPECT_EQ(d.max, 100);
    EXPECT_EQ(rtt_quantile(d, 500), 50);
    EXPECT_EQ(rtt_quantile(d, 990), 99);
    EXPECT_EQ(rtt_quantile(d, 1000), 100);
    // One slow probe among many fast ones moves the maximum, not the median.
    rtt_clear(d);
    for (int i = 0; i < 199; i++)
        rtt_add(d, 2);
    rtt_add(d, 5000);
    EXPECT_EQ(rtt_quantile(d, 500), 2);
    EXPECT_EQ(rtt_quantile(d, 990), 2);
    EXPECT_EQ(d.max, 5000);
    // Beyond the last whole millisecond kept, the maximum stands for them.
    rtt_clear(d);
    rtt_add(d, 9000);
    rtt_add(d, -3);
    EXPECT_EQ(rtt_quantile(d, 990), 9000);
    EXPECT_EQ(d.min, 0);
}

namespace {

// The inputs of the three pin steps as PortFigures::pins keeps them.
int pins_of(int both, int rts_off, int dtr_off)
{
    return both | rts_off << PIN_BITS_PER_STEP | dtr_off << (2 * PIN_BITS_PER_STEP);
}

constexpr int ALL = PIN_CTS | PIN_DSR | PIN_DCD;

}  // namespace

TEST(PortTestPins, EachInputFollowsItsOutputOrIsNamed)
{
    const struct {
        const char *what;
        int pins;
        int64_t received;
        int verdict;
        const char *text;
    } cases[] = {
        {"loopback plug or null-modem cable", pins_of(ALL, PIN_DSR | PIN_DCD, PIN_CTS), 100, PIN_VERDICT_OK, "pins ok"},
        {"not probed", -1, 100, PIN_VERDICT_NONE, "-"},
        {"a plug without the lines", 0, 100, PIN_VERDICT_NONE, "no lines driven"},
        {"nothing plugged in", 0, 0, PIN_VERDICT_FAIL, "CTS stuck off"},
        {"DSR and DCD held down", pins_of(PIN_CTS, 0, PIN_CTS), 100, PIN_VERDICT_FAIL, "DSR stuck off"},
        {"DSR and DCD held up", pins_of(ALL, PIN_DSR | PIN_DCD, ALL), 100, PIN_VERDICT_FAIL, "DSR does not follow DTR"},
        {"CTS always on", pins_of(ALL, ALL, PIN_CTS), 100, PIN_VERDICT_FAIL, "CTS does not follow RTS"},
        {"CTS never on", pins_of(PIN_DSR | PIN_DCD, PIN_DSR | PIN_DCD, 0), 100, PIN_VERDICT_FAIL, "CTS stuck off"},
        {"DCD not wired", pins_of(PIN_CTS | PIN_DSR, PIN_DSR, PIN_CTS), 100, PIN_VERDICT_FAIL, "DCD stuck off"},
        {"DSR on RTS instead of DTR", pins_of(ALL, PIN_DCD, PIN_CTS | PIN_DSR), 100, PIN_VERDICT_FAIL,
         "DSR does not follow DTR"},
    };
    for (const auto &k : cases) {
        PortFigures f{};
        f.opened = true;
        f.sent = f.received = k.received;
        f.sender = k.received > 0 ? 0 : -1;
        f.pins = k.pins;
        char text[40];
        EXPECT_EQ(pin_verdict(f, text, sizeof text), k.verdict) << k.what;
        EXPECT_STREQ(text, k.text) << k.what;
        // A pin failure fails the port, the pin named; the cell keeps it short.
        char verdict[48], cell[15];
        bool pass = port_verdict(f, verdict, sizeof verdict);
        verdict_cell(f, cell, sizeof cell);
        if (k.received == 0) {
            EXPECT_STREQ(verdict, "FAIL no data") << k.what;  // the data's reason comes first
        } else if (k.verdict == PIN_VERDICT_FAIL) {
            EXPECT_FALSE(pass) << k.what;
            EXPECT_EQ(std::string(verdict), std::string("FAIL ") + k.text);
            EXPECT_EQ(std::string(cell), std::string("FAIL pins ") + std::string(k.text, 3));
        } else {
            EXPECT_TRUE(pass) << k.what;
            EXPECT_STREQ(cell, "PASS");
        }
    }
}

// A step lasts long enough for a meaningful sample at its speed: at 300
// bits per second a share of a second or two is 17 characters and no probe.
TEST(PortTestSweep, EachStepLastsLongEnoughForItsSpeed)
{
    PortTestOptions o;
    o.board = 0;
    o.seconds = 10;
    for (int load : {90, 50, 100}) {
        o.load = load;
        int speeds[PORTTEST_SPEEDS], frames[PORTTEST_FRAMES];
        for (int i = 0; i < PORTTEST_SPEEDS; i++)
            speeds[i] = porttest_speeds[i];
        for (int k = 0; k < PORTTEST_FRAMES; k++)
            frames[k] = k;
        PortTestSweep s;
        sweep_plan(s, o, speeds, PORTTEST_SPEEDS, frames, PORTTEST_FRAMES);
        int total = 0;
        for (int i = 0; i < s.steps; i++) {
            const SweepStep &t = s.step[i];
            const PortTestFrame &f = porttest_frames[t.frame];
            // What a port sends in the step's time, the end of it left for
            // the last character to arrive.
            int64_t ms = static_cast<int64_t>(t.seconds) * 1000 - SWEEP_ARRIVAL_MS;
            int64_t chars = ms * porttest_line_rate(t.speed, t.frame) * load / 100 / 1000;
            EXPECT_GE(chars, SWEEP_STEP_CHARACTERS) << t.speed << " " << f.name << " " << load;
            EXPECT_GE(chars, characters_for_a_probe(f.data_bits)) << t.speed << " " << f.name << " " << load;
            EXPECT_GE(t.seconds, s.step_seconds);
            EXPECT_EQ(sweep_step_options(s, i).seconds, t.seconds);
            total += t.seconds;
        }
        EXPECT_EQ(sweep_seconds(s, 0), total);
        EXPECT_EQ(sweep_seconds(s, s.steps - 1), s.step[s.steps - 1].seconds);
        // Fast steps keep the sweep's share; 300 at 8N1 and 90 % load is
        // 27 characters a second: 288 characters for a timed probe.
        EXPECT_EQ(s.step[s.steps - 1].seconds, 1);
        if (load == 90) {
            EXPECT_EQ(s.step[0].seconds, 12);
        }
    }
    EXPECT_EQ(sweep_time_text(59), "0:59");
    EXPECT_EQ(sweep_time_text(145), "2:25");
    EXPECT_EQ(sweep_time_text(3725), "1:02:05");
}

TEST(PortTestSweep, EverySpeedAtEveryFrameWithOneLinePerStep)
{
    PortTestOptions o;
    o.board = 0;
    o.seconds = 30;
    const int speeds[] = {300, 1200, 9600, 38400};
    const int frames[] = {porttest_frame_find("8N1"), porttest_frame_find("7E1"), porttest_frame_find("8N2")};
    PortTestSweep s;
    sweep_plan(s, o, speeds, 4, frames, 3);
    ASSERT_EQ(s.steps, 12);
    EXPECT_EQ(s.step_seconds, 2);  // the sweep's time shared out
    EXPECT_EQ(s.step[4].speed, 1200);
    EXPECT_EQ(s.step[4].frame, frames[1]);
    PortTestOptions step = sweep_step_options(s, 11);
    EXPECT_EQ(step.speed, 38400);
    EXPECT_EQ(step.frame, frames[2]);
    EXPECT_EQ(step.seconds, 2);
    // Each step gets a second at least.
    o.seconds = 5;
    sweep_plan(s, o, speeds, 4, frames, 3);
    EXPECT_EQ(s.step_seconds, 1);
    // The band of the board: the Low Band's 8 speeds at every frame.
    BoardConfig.boardType[0] = 1;
    BoardConfig.HighBaudrate[0] = 0;
    sweep_plan_band(s, o);
    EXPECT_EQ(s.steps, 8 * PORTTEST_FRAMES);
    EXPECT_EQ(s.step[s.steps - 1].speed, 38400);
    BoardConfig.HighBaudrate[0] = 1;
    sweep_plan_band(s, o);
    EXPECT_EQ(s.step[s.steps - 1].speed, 921600);

    // Two steps recorded, the second with a port that heard nothing.
    o.seconds = 5;
    sweep_plan(s, o, speeds, 2, frames, 1);
    PortTestRun run{};
    run.ports = 2;
    run.stopped = -1;
    snprintf(run.port[0].name, sizeof run.port[0].name, "ttye11/E11");
    snprintf(run.port[1].name, sizeof run.port[1].name, "ttye12/E12");
    for (int p = 0; p < 2; p++) {
        run.port[p].fig = PortFigures{};
        run.port[p].fig.opened = true;
        run.port[p].fig.sent = run.port[p].fig.received = 100;
        run.port[p].fig.sender = p;
    }
    sweep_record(s, 0, run);
    run.port[1].fig.received = 0;
    run.port[1].fig.sender = -1;
    sweep_record(s, 1, run);
    ReportHeader h{"2026-12-19 00:30:00 UTC", 1, "Q7A8 ISA Series", "", 0};
    std::string r = sweep_report_text(s, h);
    EXPECT_NE(r.find("Board: #1 Type: Q7A8 ISA Series\nSettings: 2 steps of 2 sec or more (16 sec in all), 90 % load"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("   1    300 8N1         200       200      0       0      0       0     2/2 PASS\n"),
              std::string::npos)
        << r;
    EXPECT_NE(
        r.find("   2   1200 8N1         200       100      0       0      0       0     1/2 FAIL ttye12 no data\n"),
        std::string::npos)
        << r;
    EXPECT_NE(r.find("\n1 of 2 steps passed\n"), std::string::npos) << r;
}
