// The port test (T in the port monitor) as its end-to-end tests see it:
// the screen positions of its grid, a port's row read back, the reports in
// the host's /tmp, a port's settings as another program sees them, and a
// fixture that opens the test on board 1 and runs it to its end.
//
// The port test's window is columns 1 to 77, rows 4 to 20: the state line on
// row 5, the settings of the next run on row 6, the headings on rows 7 and
// 8, ports 1 to 8 on rows 10 to 17.
#pragma once

#include <dirent.h>
#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/monitor_host.h"

// Screen columns of the port test's grid (the monitor's rows, a window of
// columns 1 to 77).
inline constexpr int TEST_DEVICE_COL = 2;
inline constexpr int TEST_HEARD_COL = 13;
inline constexpr int TEST_SENT_COL = 20;
inline constexpr int TEST_RECV_COL = 27;
inline constexpr int TEST_LOST_COL = 34;
inline constexpr int TEST_CORR_COL = 40;
inline constexpr int TEST_ERR_COL = 46;
inline constexpr int TEST_RTT_COL = 53;
inline constexpr int TEST_RESULT_COL = 63;

// Where the reports go: one file per run in a directory only the host's
// super-user can write, named after the board and the time the run started
// (UTC).
inline constexpr char REPORT_DIR_PATH[] = "/var/log/ruva";
inline constexpr char REPORT_PREFIX[] = "/var/log/ruva/porttest-";

// The host path of the report of a run of board started at t, "" when t is 0.
inline std::string report_name(int board, time_t t)
{
    struct tm tmv;
    gmtime_r(&t, &tmv);
    char name[64];
    snprintf(name, sizeof name, "%s%d-%04d%02d%02d-%02d%02d%02d.ruva", REPORT_PREFIX, board, tmv.tm_year + 1900,
             tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return name;
}

// The host paths of the reports in the host's report directory, sorted.
inline std::vector<std::string> reports_in(const E2eHost &host)
{
    std::vector<std::string> found;
    DIR *d = opendir(host_file(host, REPORT_DIR_PATH).c_str());
    if (d == nullptr)
        return found;
    while (struct dirent *e = readdir(d))
        if (strncmp(e->d_name, "porttest-", 9) == 0)
            found.push_back(std::string(REPORT_DIR_PATH) + "/" + e->d_name);
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

// Four 8-port boards of real lines, nothing unplugged: their slots and the
// machine (more lines may follow it).
inline const std::vector<Slot> FOUR_BOARDS = {
    {1, 0x180, 5, 0, 0, 8},
    {7, 0xE000, 11, 0, 14, 8},
    {7, 0xE400, 10, 0, 16, 8},
    {7, 0xE800, 12, 0, 18, 8},
};
inline const char FOUR_BOARD_MACHINE[] =
    "lines real\n"
    "board 1 isa 1 0x180 5\n"
    "board 2 pci 0 14 7 0xE000 11\n"
    "board 3 pci 0 16 7 0xE400 10\n"
    "board 4 pci 0 18 7 0xE800 12\n";

// The node names of the test machine's ports: board 1's eight, then board
// 2's four.
inline std::vector<std::string> test_machine_ports()
{
    std::vector<std::string> names;
    for (int p = 1; p <= 8; p++)
        names.push_back("ttye1" + std::to_string(p));
    for (int p = 1; p <= 4; p++)
        names.push_back("ttyf1" + std::to_string(p));
    return names;
}

// What the port test shows of one port.
struct TestRow {
    std::string device, heard, sent, received, lost, corrupted, errors, rtt, result;
};

// The row of port p (1 to 8) of the port test.
inline TestRow test_row(const Console &c, int p)
{
    int r = PORT_ROW + p - 1;
    return {
        cell_text(c, r, TEST_DEVICE_COL, 10), cell_text(c, r, TEST_HEARD_COL, 6), cell_text(c, r, TEST_SENT_COL, 6),
        cell_text(c, r, TEST_RECV_COL, 6),    cell_text(c, r, TEST_LOST_COL, 5),  cell_text(c, r, TEST_CORR_COL, 5),
        cell_text(c, r, TEST_ERR_COL, 6),     cell_text(c, r, TEST_RTT_COL, 9),   cell_text(c, r, TEST_RESULT_COL, 14)};
}

// The termio settings of a port as another program of this machine sees them.
struct PortModes {
    tcflag_t iflag, oflag, cflag, lflag;
    speed_t speed;
    bool operator==(const PortModes &) const = default;
};

class PortTest : public MonitorHost {
protected:
    // Opens the monitor and the port test of board 1 with the given time.
    void open_test(int seconds)
    {
        start_menu();
        open_monitor();
        type_key(app, "T");
        ASSERT_TRUE(wait_screen_text(app, "Port test Board #1  Time 10 sec <+/->  Enter:Start  Esc:Exit"))
            << session_report(app);
        for (int s = 10; s > seconds; s -= 5)
            type_key(app, "-");
        ASSERT_TRUE(wait_screen_text(app, "Time " + std::to_string(seconds) + " sec <+/->"));
    }

    // Starts the run and waits for its end; returns the state line.
    std::string run_to_end(int seconds)
    {
        type_key(app, keys::enter);
        EXPECT_TRUE(wait_screen_text(app, "Testing")) << session_report(app);
        bool ended = wait_for(
            app,
            [](const Console &c) {
                return console_find(c, "Done.") >= 0 || console_find(c, "No report: ") >= 0 ||
                       console_find(c, "Report write error") >= 0;
            },
            seconds + 6.0);
        EXPECT_TRUE(ended) << session_report(app);
        EXPECT_TRUE(wait_quiet(app, 200));
        return console_text(app.console, TIME_ROW, 2, 75);
    }

    // The report the state line names, "" when it names none.
    std::string shown_report()
    {
        std::string state = console_text(app.console, TIME_ROW, 2, 75);
        size_t at = state.find("Report: ");
        if (at == std::string::npos)
            return "";
        std::string path = state.substr(at + 8);
        path = path.substr(0, path.find(' '));
        // A name alone (a long line) is one in the reports' directory.
        if (path.rfind("porttest-", 0) == 0)
            path = std::string(REPORT_DIR_PATH) + "/" + path;
        return host_read(host, path);
    }

    // The settings of a port now.
    PortModes modes_of(const std::string &name)
    {
        int fd = open_port(host, name);
        EXPECT_GE(fd, 0) << name;
        struct termios t {};
        if (fd >= 0)
            tcgetattr(fd, &t);
        if (fd >= 0)
            close(fd);
        return {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, cfgetospeed(&t)};
    }
};
