// End-to-end tests of the port test's choices and runs beyond one board's
// data: the signal-pin phase, the speed, frame and load chosen on the
// screen, the latency and pins view, a sweep of every speed and frame, and
// a run of every board at once paged through board by board, which ends
// as well as a run of one board does (the ports put back however the
// program ends, a driver that goes away).
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/monitor_host.h"
#include "tests/e2e/porttest_host.h"

namespace {

// The settings line of the port test (the window's row 2).
constexpr int SETTINGS_ROW = 6;

// The columns of the latency and pins view: the grid's own.
constexpr int LAT_MIN_COL = TEST_HEARD_COL;
constexpr int LAT_MEDIAN_COL = TEST_SENT_COL;
constexpr int LAT_P99_COL = TEST_RECV_COL;
constexpr int LAT_MAX_COL = TEST_LOST_COL;
constexpr int LAT_RATE_COL = TEST_CORR_COL;
constexpr int LAT_LINE_COL = TEST_ERR_COL;
constexpr int LAT_SHARE_COL = TEST_RTT_COL;
constexpr int LAT_PINS_COL = TEST_RESULT_COL;

// What the latency and pins view shows of one port.
struct LatencyRow {
    std::string device, min, median, p99, max, rate, line, share, pins;
};

LatencyRow latency_row(const Console &c, int p)
{
    int r = PORT_ROW + p - 1;
    return {cell_text(c, r, TEST_DEVICE_COL, 10), cell_text(c, r, LAT_MIN_COL, 6),   cell_text(c, r, LAT_MEDIAN_COL, 6),
            cell_text(c, r, LAT_P99_COL, 6),      cell_text(c, r, LAT_MAX_COL, 5),   cell_text(c, r, LAT_RATE_COL, 5),
            cell_text(c, r, LAT_LINE_COL, 6),     cell_text(c, r, LAT_SHARE_COL, 9), cell_text(c, r, LAT_PINS_COL, 14)};
}

// The line of a report that starts with text, "" when none does.
std::string report_line(const std::string &report, const std::string &text, size_t from = 0)
{
    size_t at = report.find("\n" + text, from);
    if (at == std::string::npos)
        return "";
    size_t end = report.find('\n', at + 1);
    return report.substr(at + 1, end - at - 1);
}

// Sets the band of board 1 (0 Low, 1 High) in the host's space.c, as the
// advanced configuration saves it; ruvaadm reads it when it starts.
void set_band(const E2eHost &host, int band)
{
    std::string space = host_read(host, "/etc/conf/pack.d/q7a8/space.c");
    ASSERT_TRUE(replace_line(space, "unsigned char\tq7a8_HighBaudrate",
                             "unsigned char\tq7a8_HighBaudrate[MaxCard]={" + std::to_string(band) + ",1,1,1};"));
    std::ofstream(host_file(host, "/etc/conf/pack.d/q7a8/space.c"), std::ios::trunc) << space;
}

}  // namespace

class PortTestOptions : public PortTest {
protected:
    // The settings line now.
    std::string settings() { return console_text(app.console, SETTINGS_ROW, 2, 75); }

    // Presses key until the settings line holds text (at most tries times).
    void press_until(const char *key, const std::string &text, int tries)
    {
        for (int i = 0; i < tries && console_find(app.console, text) < 0; i++) {
            type_key(app, key);
            wait_quiet(app, 100);
        }
        ASSERT_NE(settings().find(text), std::string::npos) << text << "\n" << session_report(app);
    }
};

TEST_F(PortTestOptions, LoopbackAndCablePassThePinsAFlapOrAnUnpluggedPortFailsWithThePinNamed)
{
    make_host(true, TEST_SLOTS,
              "board 1 isa 1 0x180 5\n"
              "board 2 pci 0 14 8 0xE000 11\n"
              "port 1.2 unplugged\n"
              "port 1.1 null 1.3\n"
              "fault 1.5 flap 5\n");
    open_test(5);
    EXPECT_NE(settings().find("Speed 38400 <S>  Frame 8N1 <F>  Load 90 % <L>  W:Sweep  A:All  V:View"),
              std::string::npos)
        << settings();
    run_to_end(5);
    const struct {
        int port;
        const char *result;
    } cases[] = {{1, "PASS"}, {2, "FAIL no data"}, {3, "PASS"}, {4, "PASS"}, {8, "PASS"}};
    for (const auto &k : cases)
        EXPECT_EQ(test_row(app.console, k.port).result, k.result) << k.port << "\n" << session_report(app);
    // A line that changes every 5 s changes during the data phase (or, at
    // worst, only in the pin phase).
    std::string five = test_row(app.console, 5).result;
    EXPECT_TRUE(five.rfind("flapping ", 0) == 0 || five == "FAIL pins DSR") << five;
    std::string report = shown_report();
    // The report names the pin in full; the flapping port fails on nothing else.
    EXPECT_NE(report_line(report, "ttye11/E11      ").find("pins ok"), std::string::npos) << report;
    EXPECT_NE(report_line(report, "ttye12/E12      ").find("CTS stuck off"), std::string::npos) << report;
    std::string flap = report_line(report, "ttye15/E15    ");
    EXPECT_TRUE(flap.find("FAIL DSR/DCD flapping, ") != std::string::npos ||
                flap.find("FAIL DSR stuck off") != std::string::npos ||
                flap.find("FAIL DSR does not follow DTR") != std::string::npos)
        << report;
    EXPECT_NE(report.find("6 of 8 ports passed"), std::string::npos) << report;
    // V shows the round trips, the rates and the pins of each port.
    type_key(app, "V");
    ASSERT_TRUE(wait_text(app, 7, LAT_PINS_COL, " Pins")) << session_report(app);
    LatencyRow one = latency_row(app.console, 1), four = latency_row(app.console, 4);
    EXPECT_EQ(one.pins, "pins ok") << session_report(app);
    EXPECT_EQ(four.pins, "pins ok");
    EXPECT_EQ(latency_row(app.console, 2).pins, "CTS stuck off");
    EXPECT_EQ(latency_row(app.console, 5).pins.rfind("DSR ", 0), 0u) << session_report(app);
    EXPECT_EQ(four.line, "3840");
    // 90 % of the line, the one at the start ahead of it counted.
    EXPECT_TRUE(four.share == "90 %" || four.share == "91 %") << four.share;
    long rate = atol(four.rate.c_str());
    EXPECT_GE(rate, 3400);
    EXPECT_LE(rate, 3500);
    EXPECT_LE(atol(four.min.c_str()), atol(four.median.c_str()));
    EXPECT_LE(atol(four.median.c_str()), atol(four.p99.c_str()));
    EXPECT_LE(atol(four.p99.c_str()), atol(four.max.c_str()));
    // The view's figures are the report's.
    std::string line = report_line(report, "ttye14/E14      ");
    std::istringstream in(line);
    std::string name, lo, med, p99, hi, bps, rate_of_line;
    in >> name >> lo >> med >> p99 >> hi >> bps >> rate_of_line;
    EXPECT_EQ(lo, four.min) << line;
    EXPECT_EQ(med, four.median) << line;
    EXPECT_EQ(p99, four.p99) << line;
    EXPECT_EQ(hi, four.max) << line;
    EXPECT_EQ(bps, four.rate) << line;
    EXPECT_EQ(rate_of_line, four.line) << line;
    // V again: the figures.
    type_key(app, "V");
    ASSERT_TRUE(wait_text(app, 7, TEST_RESULT_COL, " Result")) << session_report(app);
    EXPECT_EQ(test_row(app.console, 5).result, five);
}

TEST_F(PortTestOptions, SpeedFrameAndLoadChosenOnTheScreenAreTheLinesOfTheRun)
{
    make_host(true, TEST_SLOTS, std::string("lines real\n") + TEST_MACHINE);
    open_test(5);
    // F1 tells the keys of the choices.
    type_key(app, keys::f1);
    ASSERT_TRUE(wait_screen_text(app, "[ Port test keys ]")) << session_report(app);
    for (const char *line : {" S         speed, 300 up to the band's ", " F         frame: 8N1, 8E1, 7E1 ... ",
                             " L         load: 90 % or the full rate ", " A         test every board at once ",
                             " W         sweep every speed and frame ", " V         figures, or latency and pins ",
                             " PgUp,PgDn the boards of the run "})
        EXPECT_TRUE(wait_screen_text(app, line, 1.0)) << line << "\n" << session_report(app);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "[ Port test keys ]") < 0; }));
    // The High Band goes on past 38400 to 921600, then back to 300.
    press_until("S", "Speed 921600 <S>", 6);
    press_until("S", "Speed 9600 <S>", 7);
    press_until("F", "Frame 7E1 <F>", 6);
    press_until("L", "Load 100 % <L>", 1);
    // The time line is as it was.
    EXPECT_TRUE(wait_screen_text(app, "Port test Board #1  Time 5 sec <+/->  Enter:Start  Esc:Exit"));
    run_to_end(5);
    std::string report = shown_report();
    EXPECT_NE(report.find("Settings: 9600 baud, 7 data bits, even parity, 1 stop bit, no flow control, 100 % load\n"),
              std::string::npos)
        << report;
    for (int p : {1, 3, 8}) {
        TestRow r = test_row(app.console, p);
        EXPECT_EQ(r.result, "PASS") << p << "\n" << session_report(app);
        // The full rate of 9600 7E1 (960 characters a second) for the 4.5
        // seconds the ports send, no more than the line carries.
        long sent = atol(r.sent.c_str());
        EXPECT_GT(sent, 4000) << p;
        EXPECT_LT(sent, 4500) << p;
    }
    type_key(app, "V");
    ASSERT_TRUE(wait_text(app, 7, LAT_PINS_COL, " Pins")) << session_report(app);
    LatencyRow r = latency_row(app.console, 1);
    EXPECT_EQ(r.line, "960");
    long share = atol(r.share.c_str());
    EXPECT_GE(share, 95) << r.share;
    // A character of 10 bits takes about a millisecond: no round trip
    // through the plug is shorter.
    EXPECT_GE(atol(r.min.c_str()), 1) << session_report(app);
    // The choice stays for the next opening; the ports are back at 9600 8N1.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->")) << session_report(app);
    type_key(app, "T");
    ASSERT_TRUE(wait_screen_text(app, "Speed 9600 <S>  Frame 7E1 <F>  Load 100 % <L>")) << session_report(app);
    EXPECT_EQ(modes_of("ttye11").speed, static_cast<speed_t>(B9600));
}

TEST_F(PortTestOptions, ASweepRunsEverySpeedOfTheBandAtEveryFrameWithOneReportLinePerStep)
{
    make_host(true);
    // Board 1 in the Low Band: 300 to 38400.
    ASSERT_NO_FATAL_FAILURE(set_band(host, 0));
    open_test(5);
    press_until("S", "Speed 300 <S>", 1);
    type_key(app, "W");
    // Each step long enough for its speed: how long the whole sweep takes is shown.
    ASSERT_TRUE(wait_screen_text(app, "Step 1 of 48 300 8N1, 2:54 left")) << session_report(app);
    bool ended = wait_for(
        app, [](const Console &c) { return console_find(c, "steps passed  Report: porttest-1-") >= 0; }, 400.0);
    ASSERT_TRUE(ended) << session_report(app);
    std::string state = console_text(app.console, TIME_ROW, 2, 75);
    EXPECT_NE(state.find("Done. 0/48 steps passed"), std::string::npos) << state;
    std::string report = shown_report();
    EXPECT_NE(report.find("RUVA port test sweep\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Settings: 48 steps of 1 sec or more (174 sec in all), 90 % load"), std::string::npos)
        << report;
    const char *const speeds[] = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
    const char *const frames[] = {"8N1", "8N2", "8E1", "8O1", "7E1", "7O1"};
    int step = 0;
    for (const char *speed : speeds)
        for (const char *frame : frames) {
            step++;
            char head[32];
            snprintf(head, sizeof head, "%4d %6s %-5s ", step, speed, frame);
            std::string line = report_line(report, head);
            ASSERT_NE(line, "") << head << "\n" << report;
            // Port 1.2 is unplugged: each step fails on it, the others pass.
            EXPECT_NE(line.find(" 7/8 FAIL ttye12 no data"), std::string::npos) << line;
        }
    EXPECT_EQ(report_line(report, "  49 "), "");
    EXPECT_NE(report.find("\n0 of 48 steps passed\n"), std::string::npos) << report;
}

TEST_F(PortTestOptions, EveryBoardAtOnceFinishesWithinItsTimeAndPagesThroughTheBoards)
{
    // Port 1.3 is cabled to port 2.1: in one run they test as a pair.
    make_host(true, FOUR_BOARDS, std::string(FOUR_BOARD_MACHINE) + "port 1.3 null 2.1\n");
    open_test(5);
    ASSERT_TRUE(wait_quiet(app, 100));
    auto t0 = std::chrono::steady_clock::now();
    type_key(app, "A");
    ASSERT_TRUE(wait_screen_text(app, "Board #1 <PgUp/PgDn>")) << session_report(app);
    ASSERT_TRUE(wait_screen_text(app, "Done.  Report: /var/log/ruva/porttest-all-", 8.0)) << session_report(app);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(took, 6.0);
    std::string report = shown_report();
    EXPECT_NE(report.find("Boards: #1 "), std::string::npos) << report;
    EXPECT_NE(report.find(", #4 "), std::string::npos) << report;
    EXPECT_NE(report.find("32 of 32 ports passed"), std::string::npos) << report;
    for (int b = 1; b <= 4; b++) {
        if (b > 1) {
            type_key(app, keys::page_down);
            ASSERT_TRUE(wait_screen_text(app, "Board #" + std::to_string(b) + " <PgUp/PgDn>")) << session_report(app);
        }
        for (int p = 1; p <= 8; p++) {
            TestRow r = test_row(app.console, p);
            char device[16];
            snprintf(device, sizeof device, "tty%c1%d/%c1%d", 'e' + b - 1, p, 'E' + b - 1, p);
            EXPECT_EQ(r.device, device);
            EXPECT_EQ(r.result, "PASS") << b << "." << p << "\n" << session_report(app);
            EXPECT_GT(atol(r.sent.c_str()), 14000) << b << "." << p;
            std::string heard = b == 1 && p == 3 ? "ttyf11" : b == 2 && p == 1 ? "ttye13" : "self";
            EXPECT_EQ(r.heard, heard) << b << "." << p;
        }
    }
    // Page Down on the last board changes nothing; Page Up goes back.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_quiet(app, 200));
    EXPECT_NE(settings().find("Board #4 <PgUp/PgDn>"), std::string::npos);
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_screen_text(app, "Board #3 <PgUp/PgDn>")) << session_report(app);
    EXPECT_EQ(test_row(app.console, 1).device, "ttyg11/G11");
}

TEST_F(PortTestOptions, ARunOfEveryBoardPutsEveryPortBackAndTellsTheDriverGone)
{
    make_host(true);
    std::vector<std::string> names = test_machine_ports();
    struct termios t {};
    for (const char *own : {"ttye13", "ttyf12"}) {
        int fd = open_port(host, own);
        ASSERT_GE(fd, 0);
        tcgetattr(fd, &t);
        cfsetospeed(&t, B1200);
        cfsetispeed(&t, B1200);
        t.c_lflag |= ICANON | ECHO;
        tcsetattr(fd, TCSANOW, &t);
        close(fd);
    }
    std::vector<PortModes> before;
    for (const std::string &n : names)
        before.push_back(modes_of(n));
    // A signal, then DEL at its notice, in the middle of the run.
    open_test(10);
    type_key(app, "A");
    ASSERT_TRUE(wait_screen_text(app, "Testing 1 of 10 sec", 4.0)) << session_report(app);
    ASSERT_EQ(kill(app.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program.")) << session_report(app);
    type_key(app, keys::del);
    ASSERT_TRUE(wait_exit(app, 5.0)) << session_report(app);
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_EQ(modes_of(names[i]), before[i]) << names[i];
    // The driver going away ends every board's ports at once.
    open_test(10);
    type_key(app, "A");
    ASSERT_TRUE(wait_screen_text(app, "Testing 2 of 10 sec", 5.0)) << session_report(app);
    ASSERT_TRUE(host_halt(host)) << host.log;
    auto gone = [](int ports) {
        return [ports](const Console &c) {
            for (int p = 1; p <= ports; p++)
                if (test_row(c, p).result.find("driver gone") == std::string::npos)
                    return false;
            return true;
        };
    };
    ASSERT_TRUE(wait_for(app, gone(8), 1.5)) << session_report(app);
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_screen_text(app, "Board #2 <PgUp/PgDn>")) << session_report(app);
    ASSERT_TRUE(wait_for(app, gone(4), 1.0)) << session_report(app);
}

TEST_F(PortTestOptions, ARunOfEveryBoardHeldBehindTheNoticeGoesOnAndLeavesAPortInUseAlone)
{
    make_host(true);
    // The test itself holds port 2.3 open, as a getty would.
    int held_port = open_port(host, "ttyf13");
    ASSERT_GE(held_port, 0);
    ports = {held_port};
    open_test(5);
    type_key(app, "A");
    ASSERT_TRUE(wait_screen_text(app, "Testing 2 of 5 sec", 5.0)) << session_report(app);
    ASSERT_EQ(kill(app.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program.")) << session_report(app);
    // Held past the whole test time.
    session_pump(app, 6000);
    type_key(app, " ");
    auto resumed = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_screen_text(app, "Done.  Report: /var/log/ruva/porttest-all-", 8.0)) << session_report(app);
    EXPECT_GT(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(2000));
    for (int p : {1, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(test_row(app.console, p).result, "PASS") << p << "\n" << session_report(app);
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_screen_text(app, "Board #2 <PgUp/PgDn>")) << session_report(app);
    EXPECT_EQ(test_row(app.console, 3).result, "FAIL in use") << session_report(app);
    EXPECT_EQ(test_row(app.console, 3).sent, "0");
    for (int p : {1, 2, 4})
        EXPECT_EQ(test_row(app.console, p).result, "PASS") << p << "\n" << session_report(app);
    std::string report = shown_report();
    EXPECT_NE(report.find("Held: "), std::string::npos) << report;
    EXPECT_NE(report.find("10 of 12 ports passed"), std::string::npos) << report;
    // Nothing reached the port held open.
    char buf[64];
    EXPECT_LE(read(held_port, buf, sizeof buf), 0);
}
