// End-to-end tests of the port test (T in the port monitor) of the real
// administration utility on a booted host: verdicts on loopback plugs,
// null-modem cables and unplugged ports, line noise, what each port heard,
// ports another program holds, the driver going away, a run held behind the
// signal notice, every way out putting the ports back, and the reports.
//
// The port test's window is columns 1 to 77, rows 4 to 20: the state line on
// row 5, the headings on rows 7 and 8, ports 1 to 8 on rows 10 to 17.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/monitor_host.h"
#include "tests/e2e/porttest_host.h"

TEST_F(PortTest, LoopbackAndNullModemPassUnpluggedFailsAndTheReportHoldsTheFigures)
{
    make_host(true, TEST_SLOTS, CABLE_MACHINE);
    // Port 1.4's remote end answers nothing: it fails as unplugged.
    open_test(5);
    std::string state = run_to_end(5);
    EXPECT_NE(state.find("Done.  Report: /var/log/ruva/porttest-1-"), std::string::npos) << state;
    struct Expect {
        int port;
        const char *result;
    } cases[] = {
        {1, "PASS"}, {2, "FAIL no data"}, {3, "PASS"}, {4, "FAIL no data"},
        {5, "PASS"}, {6, "PASS"},         {7, "PASS"}, {8, "PASS"},
    };
    std::string report = shown_report();
    EXPECT_NE(report.find("Board: #1 Type: "), std::string::npos) << report;
    EXPECT_NE(report.find("Settings: 38400 baud, 8 data bits, no parity"), std::string::npos) << report;
    EXPECT_NE(report.find("6 of 8 ports passed"), std::string::npos) << report;
    for (const Expect &e : cases) {
        TestRow r = test_row(app.console, e.port);
        EXPECT_EQ(r.result, e.result) << "port " << e.port << "\n" << session_report(app);
        long sent = atol(r.sent.c_str());
        // 5 s less the drain at 90 % of 3840 characters a second.
        EXPECT_GT(sent, 12000) << e.port;
        if (std::string(e.result) == "PASS") {
            EXPECT_EQ(r.received, r.sent) << e.port;
            EXPECT_EQ(r.lost, "0");
            EXPECT_EQ(r.corrupted, "0");
            EXPECT_EQ(r.errors, "0/0");
            EXPECT_NE(r.rtt, "-") << e.port;
        } else {
            EXPECT_EQ(r.received, "0");
            EXPECT_EQ(r.rtt, "-");
        }
        // The report's line of the port holds the figures shown.
        char line[160];
        snprintf(line, sizeof line, "%-10s %8s %8s %6s %7s", r.device.c_str(), r.sent.c_str(), r.received.c_str(),
                 r.lost.c_str(), r.corrupted.c_str());
        size_t at = report.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << report;
        std::string rest = report.substr(at, report.find('\n', at) - at);
        EXPECT_NE(rest.find(" " + r.rtt + " "), std::string::npos) << rest;
        EXPECT_NE(rest.find(e.result), std::string::npos) << rest;
    }
}

// Needs the stand-in to mark a bad character as termio does (0377 0 c under
// INPCK and PARMRK); enabled once it does.
TEST_F(PortTest, LineNoiseReachesTheTestAsFramingErrorsNotAsCorruption)
{
    make_host(true, TEST_SLOTS, FAULT_MACHINE);
    open_test(5);
    run_to_end(5);
    // Every tenth character that arrives at port 1.1 is bad, and the line
    // marks it as a UART does (PARMRK): those, and only those, are framing
    // errors; nothing is out of the pattern and none is lost.
    TestRow r = test_row(app.console, 1);
    long received = atol(r.received.c_str());
    ASSERT_GT(received, 12000) << session_report(app);
    EXPECT_EQ(r.received, r.sent);
    EXPECT_EQ(r.errors, "0/" + std::to_string(received / 10)) << session_report(app);
    EXPECT_EQ(r.corrupted, "0");
    EXPECT_EQ(r.lost, "0");
    // The result cell has no room for "FAIL " with the number; the reason
    // and its number stay.
    EXPECT_EQ(r.result, "framing " + std::to_string(received / 10));
    EXPECT_NE(shown_report().find(" FAIL framing " + std::to_string(received / 10) + "\n"), std::string::npos);
    // The ports without noise pass, the overrun's reader keeping up; the
    // flapping modem line carries the data but fails on its changes.
    for (int p : {3, 4, 6, 7, 8})
        EXPECT_EQ(test_row(app.console, p).result, "PASS") << p;
    std::string five = test_row(app.console, 5).result;
    EXPECT_TRUE(five.rfind("flapping ", 0) == 0 || five == "FAIL pins DSR") << five;
    // The line error counts of the monitor count the same characters.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->")) << session_report(app);
    type_key(app, "E");
    ASSERT_TRUE(wait_for(
        app, [&](const Console &c) { return atol(cell_text(c, PORT_ROW, FRAMING_COL, 10).c_str()) == received / 10; },
        6.0))
        << session_report(app);
}

TEST_F(PortTest, EscAndDelStopAtOnceWithEverySettingPutBack)
{
    make_host(true);
    // A setting of its own on port 1.5, as a getty or a user left it.
    {
        int fd = open_port(host, "ttye15");
        ASSERT_GE(fd, 0);
        struct termios t {};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        cfsetospeed(&t, B2400);
        cfsetispeed(&t, B2400);
        t.c_iflag |= IXON | ICRNL;
        t.c_lflag |= ICANON | ECHO;
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        close(fd);
    }
    PortModes before[8];
    for (int p = 0; p < 8; p++)
        before[p] = modes_of("ttye1" + std::to_string(p + 1));
    open_test(10);
    // F1 shows the test's keys; a key takes the box away.
    type_key(app, keys::f1);
    ASSERT_TRUE(wait_screen_text(app, "[ Port test keys ]")) << session_report(app);
    for (const char *line :
         {"+ / -     longer, shorter test time", "Enter     start the test", "Esc, DEL  stop the test, or leave it"})
        EXPECT_TRUE(wait_screen_text(app, line, 1.0)) << line;
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "[ Port test keys ]") < 0; }));
    EXPECT_TRUE(wait_screen_text(app, "+,-:Time  Enter:Start  Esc,DEL:Stop  F1:Help"));
    for (std::string_view key : {keys::esc, keys::del}) {
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_for(
            app, [](const Console &c) { return console_find(c, "Testing 1 of 10 sec") >= 0; }, 4.0))
            << session_report(app);
        auto t0 = std::chrono::steady_clock::now();
        type_key(app, key);
        ASSERT_TRUE(wait_screen_text(app, "Stopped.  Report: /var/log/ruva/porttest-1-", 2.0)) << session_report(app);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
        // No signal notice; the report tells what the run had when it stopped.
        EXPECT_EQ(console_find(app.console, "SIGNAL"), -1);
        ASSERT_TRUE(wait_quiet(app, 200));
        std::string report = shown_report();
        EXPECT_NE(report.find("Stopped: after 1 of 10 sec"), std::string::npos) << report;
        EXPECT_NE(report.find(" stopped\n"), std::string::npos) << report;
        EXPECT_EQ(report.find("PASS"), std::string::npos) << report;
        for (int p = 0; p < 8; p++)
            EXPECT_EQ(modes_of("ttye1" + std::to_string(p + 1)), before[p]) << p;
    }
    // After the test DEL is the interrupt again, and Esc leaves for the monitor.
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program.")) << session_report(app);
    type_key(app, " ");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "SIGNAL") < 0; }));
    ASSERT_TRUE(wait_quiet(app, 400));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->")) << session_report(app);
}

TEST_F(PortTest, LinksAndFifosPlantedAtTheReportNamesAreLeftAlone)
{
    make_host(true);
    std::string target = host.dir + "/victim";
    std::ofstream(target) << "keep\n";
    // Every name the run may take in the next 40 seconds is taken already:
    // a link to another file, or a FIFO.
    time_t now = time(nullptr);
    std::vector<std::string> planted;
    for (time_t t = now; t < now + 40; t++) {
        std::string name = report_name(1, t);
        planted.push_back(name);
        ASSERT_EQ(symlink(target.c_str(), host_file(host, name).c_str()), 0);
        std::string second = name.substr(0, name.size() - 5) + "-2.ruva";
        planted.push_back(second);
        ASSERT_EQ(mkfifo(host_file(host, second).c_str(), 0644), 0);
    }
    open_test(5);
    std::string state = run_to_end(5);
    EXPECT_NE(state.find("Done.  Report: /var/log/ruva/porttest-1-"), std::string::npos) << state;
    EXPECT_NE(state.find("-3.ruva"), std::string::npos) << state;
    EXPECT_NE(shown_report().find("Board: #1"), std::string::npos);
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep\n");
    for (const std::string &name : planted) {
        struct stat st {};
        ASSERT_EQ(lstat(host_file(host, name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode)) << name;
    }
    // The figures stay on the screen all the same.
    EXPECT_EQ(test_row(app.console, 1).result, "PASS");
    EXPECT_EQ(test_row(app.console, 2).result, "FAIL no data");
}

TEST_F(PortTest, FourBoardsOfRealLinesEachFinishWithinTheirTimeAndOneSecond)
{
    make_host(true, FOUR_BOARDS, FOUR_BOARD_MACHINE);
    start_menu();
    open_monitor();
    for (int b = 1; b <= 4; b++) {
        if (b > 1) {
            type_key(app, keys::page_down);
            ASSERT_TRUE(wait_screen_text(app, "Board #" + std::to_string(b) + " Type:")) << session_report(app);
        }
        type_key(app, "T");
        // The time chosen stays for the next board's test.
        ASSERT_TRUE(wait_screen_text(app, "Port test Board #" + std::to_string(b) + "  Time " + (b == 1 ? "10" : "5") +
                                              " sec <+/->"))
            << session_report(app);
        if (b == 1)
            type_key(app, "-");
        ASSERT_TRUE(wait_screen_text(app, "Time 5 sec <+/->"));
        ASSERT_TRUE(wait_quiet(app, 100));
        auto t0 = std::chrono::steady_clock::now();
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, "Done.  Report: /var/log/ruva/porttest-" + std::to_string(b) + "-", 8.0))
            << session_report(app);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(took, 6.0) << "board " << b;
        for (int p = 1; p <= 8; p++) {
            TestRow r = test_row(app.console, p);
            EXPECT_EQ(r.result, "PASS") << "board " << b << " port " << p << "\n" << session_report(app);
            // At the line's own pace: 90 % of 3840 characters a second.
            EXPECT_GT(atol(r.sent.c_str()), 14000) << b << "." << p;
        }
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->")) << session_report(app);
    }
    // Each run left its own report.
    std::vector<std::string> found = reports_in(host);
    ASSERT_EQ(found.size(), 4u);
    for (int b = 1; b <= 4; b++) {
        EXPECT_EQ(found[b - 1].rfind(REPORT_PREFIX + std::to_string(b) + "-", 0), 0u) << found[b - 1];
        EXPECT_NE(host_read(host, found[b - 1]).find("Board: #" + std::to_string(b)), std::string::npos);
    }
}

namespace {

// Gives a port settings of its own, as a getty or a printer spooler leaves
// them: speed, and canonical input with echo when cooked.
void set_own_modes(const E2eHost &host, const std::string &name, speed_t speed, bool cooked)
{
    int fd = open_port(host, name);
    ASSERT_GE(fd, 0) << name;
    struct termios t {};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfsetospeed(&t, speed);
    cfsetispeed(&t, speed);
    if (cooked) {
        t.c_iflag |= IXON | ICRNL;
        t.c_lflag |= ICANON | ECHO;
    }
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    close(fd);
}

// Sends sig to the program and waits for the interrupt notice.
void signal_and_wait_notice(Session &s, int sig)
{
    ASSERT_EQ(kill(s.pid, sig), 0);
    ASSERT_TRUE(wait_screen_text(s, "SIGNAL: any key to continue, DEL to abort program.")) << session_report(s);
}

}  // namespace

TEST_F(PortTest, EveryWayOutDuringARunPutsEveryPortBackExactly)
{
    make_host(true);
    set_own_modes(host, "ttye11", B1200, false);
    set_own_modes(host, "ttye12", B2400, true);
    set_own_modes(host, "ttye15", B9600, true);
    // The ports under test and those of board 2, which the run listens on.
    std::vector<std::string> names = test_machine_ports();
    set_own_modes(host, "ttyf12", B1200, true);
    std::vector<PortModes> before;
    for (const std::string &n : names)
        before.push_back(modes_of(n));
    const struct {
        const char *way;
        void (*end)(Session &);
    } ways[] = {
        {"terminal lost", [](Session &s) { hang_up(s); }},
        {"SIGHUP, then DEL at the notice",
         [](Session &s) {
             signal_and_wait_notice(s, SIGHUP);
             type_key(s, keys::del);
         }},
        {"SIGTERM, then DEL at the notice",
         [](Session &s) {
             signal_and_wait_notice(s, SIGTERM);
             type_key(s, keys::del);
         }},
        {"SIGQUIT, then DEL at the notice",
         [](Session &s) {
             signal_and_wait_notice(s, SIGQUIT);
             type_key(s, keys::del);
         }},
    };
    for (const auto &w : ways) {
        open_test(10);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, "Testing 1 of 10 sec", 4.0)) << w.way << "\n" << session_report(app);
        w.end(app);
        ASSERT_TRUE(wait_exit(app, 5.0)) << w.way << "\n" << session_report(app);
        for (size_t i = 0; i < names.size(); i++)
            EXPECT_EQ(modes_of(names[i]), before[i]) << w.way << ": " << names[i];
    }
}

namespace {

// Three 8-port boards whose ports have line noise: every K-th character that
// arrives at a port is bad.  Each port's phase (the characters that arrived
// at it before the run) puts the first bad one of the run at another place:
// phase K - 1 makes the run's first character bad, K - 2 its second.
struct NoisyPort {
    int board, port, k, phase;
};

const NoisyPort NOISY_PORTS[] = {
    {1, 1, 2, 0},  {1, 2, 2, 1},  {1, 3, 3, 0},  {1, 4, 3, 1},  {1, 5, 3, 2},  {1, 6, 5, 0},  {1, 7, 5, 1},
    {1, 8, 5, 2},  {2, 1, 5, 3},  {2, 2, 5, 4},  {2, 3, 10, 0}, {2, 4, 10, 1}, {2, 5, 10, 2}, {2, 6, 10, 3},
    {2, 7, 10, 4}, {2, 8, 10, 5}, {3, 1, 10, 6}, {3, 2, 10, 7}, {3, 3, 10, 8}, {3, 4, 10, 9},
};

const std::vector<Slot> THREE_BOARDS = {
    {1, 0x180, 5, 0, 0, 8},
    {7, 0xE000, 11, 0, 14, 8},
    {7, 0xE400, 10, 0, 16, 8},
};

// The machine of the three boards with their noise.
std::string noisy_machine()
{
    std::string m =
        "board 1 isa 1 0x180 5\n"
        "board 2 pci 0 14 7 0xE000 11\n"
        "board 3 pci 0 16 7 0xE400 10\n";
    for (const NoisyPort &n : NOISY_PORTS)
        m += "fault " + std::to_string(n.board) + "." + std::to_string(n.port) + " noise " + std::to_string(n.k) + "\n";
    return m;
}

// The node name of port p of board b (1-based).
std::string node_of(int b, int p)
{
    return std::string("tty") + static_cast<char>('e' + b - 1) + "1" + std::to_string(p);
}

// Sends count characters through a port's loopback plug and takes them
// back, so that they have arrived at the port.
void pass_through(const E2eHost &host, const std::string &name, int count)
{
    int fd = open_port(host, name);
    ASSERT_GE(fd, 0) << name;
    struct termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    std::string data(static_cast<size_t>(count), 'a');
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    int got = 0;
    for (int tries = 0; got < count && tries < 200; tries++) {
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 20);
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            got += static_cast<int>(n);
    }
    close(fd);
    ASSERT_EQ(got, count) << name;
}

// Parity and framing errors of a "P/F" cell, added.
long line_errors(const std::string &cell)
{
    long p = 0, f = 0;
    if (sscanf(cell.c_str(), " %ld/%ld", &p, &f) != 2)
        return -1;
    return p + f;
}

}  // namespace

TEST_F(PortTest, LineNoiseAtEveryPhaseIsCountedExactly)
{
    make_host(true, THREE_BOARDS, noisy_machine());
    for (const NoisyPort &n : NOISY_PORTS) {
        if (n.phase > 0) {
            ASSERT_NO_FATAL_FAILURE(pass_through(host, node_of(n.board, n.port), n.phase));
        }
    }
    start_menu();
    open_monitor();
    for (int b = 1; b <= 3; b++) {
        if (b > 1) {
            type_key(app, keys::page_down);
            ASSERT_TRUE(wait_screen_text(app, "Board #" + std::to_string(b) + " Type:")) << session_report(app);
        }
        type_key(app, "T");
        ASSERT_TRUE(wait_screen_text(app, "Port test Board #" + std::to_string(b))) << session_report(app);
        if (b == 1)
            type_key(app, "-");
        ASSERT_TRUE(wait_screen_text(app, "Time 5 sec <+/->"));
        run_to_end(5);
        for (const NoisyPort &n : NOISY_PORTS) {
            if (n.board != b)
                continue;
            TestRow r = test_row(app.console, n.port);
            std::string what = "noise " + std::to_string(n.k) + " phase " + std::to_string(n.phase) + " on " +
                               node_of(n.board, n.port);
            long received = atol(r.received.c_str());
            ASSERT_GT(received, 10000) << what << "\n" << session_report(app);
            EXPECT_EQ(r.received, r.sent) << what;
            EXPECT_EQ(r.lost, "0") << what;
            // Whether the line marks them (parity/framing) or not (out of
            // the pattern), the bad characters are counted, all and only them.
            long bad = (n.phase + received) / n.k;
            EXPECT_EQ(atol(r.corrupted.c_str()) + line_errors(r.errors), bad) << what << "\n" << session_report(app);
        }
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->")) << session_report(app);
    }
}

namespace {

// CPU time a process has used, in clock ticks.
long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = stat.rfind(')');
    if (at == std::string::npos)
        return -1;
    long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd field, utime the 14th, stime the 15th.
    if (sscanf(stat.c_str() + at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

}  // namespace

TEST_F(PortTest, TheDriverGoingAwayEndsTheRunAtOnceAndNothingSpins)
{
    make_host(true);
    open_test(10);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Testing 3 of 10 sec", 6.0)) << session_report(app);
    ASSERT_TRUE(host_halt(host)) << host.log;
    auto halted = std::chrono::steady_clock::now();
    long ticks = cpu_ticks(app.pid);
    ASSERT_TRUE(wait_for(
        app,
        [](const Console &c) {
            for (int p = 1; p <= 8; p++)
                if (test_row(c, p).result.find("driver gone") == std::string::npos)
                    return false;
            return true;
        },
        1.0))
        << session_report(app);
    EXPECT_LT(std::chrono::steady_clock::now() - halted, std::chrono::milliseconds(1200));
    // Over the rest of the test time the program waits for a key, no more.
    session_pump(app, 6000);
    long used = cpu_ticks(app.pid) - ticks;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) * 7 * 5 / 100) << used << " ticks";
    EXPECT_EQ(console_find(app.console, "Testing"), -1);
}

TEST_F(PortTest, APortAnotherProgramHoldsIsNotTestedAndGetsNothing)
{
    if (access("/usr/bin/picocom", X_OK) != 0)
        GTEST_SKIP() << "picocom is not installed (Debian package picocom)";
    make_host(true);
    int term = -1;
    pid_t pid = forkpty(&term, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string node = host_file(host, "/dev/ttye18");
        execl("/usr/bin/picocom", "picocom", "-q", "-b", "9600", "--exit-after", "30000", node.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    fcntl(term, F_SETFL, O_NONBLOCK);
    // picocom has set the port up when its speed shows 9600.
    bool ready = false;
    for (int i = 0; i < 100 && !ready; i++) {
        usleep(20000);
        ready = modes_of("ttye18").speed == B9600;
    }
    PortModes held = modes_of("ttye18");
    open_test(5);
    run_to_end(5);
    TestRow r = test_row(app.console, 8);
    EXPECT_NE(r.result.find("in use"), std::string::npos) << session_report(app);
    EXPECT_EQ(r.sent, "0");
    EXPECT_EQ(test_row(app.console, 7).result, "PASS");
    // picocom saw nothing arrive and still has its own settings.
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = read(term, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(shown.size(), 0u) << "picocom received characters";
    EXPECT_EQ(modes_of("ttye18"), held);
    EXPECT_NE(shown_report().find("in use"), std::string::npos);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(term);
}

TEST_F(PortTest, ARunHeldBehindTheNoticeGoesOnForTheTimeItHadLeft)
{
    make_host(true, TEST_SLOTS, CABLE_MACHINE);
    open_test(5);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Testing 2 of 5 sec", 5.0)) << session_report(app);
    ASSERT_NO_FATAL_FAILURE(signal_and_wait_notice(app, SIGTERM));
    // Held past the whole test time.
    session_pump(app, 6000);
    type_key(app, " ");
    auto resumed = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_screen_text(app, "Done.", 8.0)) << session_report(app);
    // About the three seconds that were left, not at once.
    EXPECT_GT(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(2000));
    for (int p : {1, 3, 5, 6, 7, 8})
        EXPECT_EQ(test_row(app.console, p).result, "PASS") << p << "\n" << session_report(app);
    std::string report = shown_report();
    size_t held = report.find("Held: ");
    ASSERT_NE(held, std::string::npos) << report;
    int seconds = atoi(report.c_str() + held + 6);
    EXPECT_TRUE(seconds == 6 || seconds == 7) << report;
    EXPECT_NE(report.find(" sec while the program did not run (a notice, a stop), not counted\n", held),
              std::string::npos)
        << report;
}

TEST_F(PortTest, EachPortShowsWhomItHeardAndAPartnerOnABoardNotUnderTest)
{
    // Port 1.1 cabled to 1.5 (not to 1.3 as one might expect), port 1.3 to
    // port 1 of board 2.
    make_host(true, TEST_SLOTS,
              "board 1 isa 1 0x180 5\n"
              "board 2 pci 0 14 8 0xE000 11\n"
              "port 1.2 unplugged\n"
              "port 1.1 null 1.5\n"
              "port 1.3 null 2.1\n");
    open_test(5);
    run_to_end(5);
    const struct {
        int port;
        const char *heard, *result;
    } cases[] = {
        {1, "ttye15", "PASS"}, {5, "ttye11", "PASS"},    {3, "-", "partner ttyf11"},
        {4, "self", "PASS"},   {2, "-", "FAIL no data"},
    };
    for (const auto &k : cases) {
        TestRow r = test_row(app.console, k.port);
        EXPECT_EQ(r.heard, k.heard) << k.port << "\n" << session_report(app);
        EXPECT_EQ(r.result, k.result) << k.port;
    }
    EXPECT_NE(shown_report().find("SKIP partner ttyf11 not under test"), std::string::npos) << shown_report();
    // The other way round, from board 2.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->")) << session_report(app);
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_screen_text(app, "Board #2 Type:")) << session_report(app);
    type_key(app, "T");
    ASSERT_TRUE(wait_screen_text(app, "Port test Board #2  Time 5 sec")) << session_report(app);
    run_to_end(5);
    EXPECT_EQ(test_row(app.console, 1).result, "partner ttye13") << session_report(app);
    EXPECT_EQ(test_row(app.console, 2).heard, "self");
    EXPECT_EQ(test_row(app.console, 2).result, "PASS");
}
