// End-to-end tests of port monitoring: the throughput monitor and the port
// status view of the real administration utility, on a booted host whose
// boards are live, with characters sent through the ports' loopback plugs
// from the test.
//
// The test machine: board 1 an ISA Q7A8 (8 ports, port 2 unplugged), board 2
// a PCI Q7A4 (4 ports).  The monitor's window is columns 5 to 74, rows 4 to
// 20: the time line on row 5, the headings on rows 6 to 8, ports 1 to 8 on
// rows 10 to 17, the hint on row 19.  The status view is columns 25 to 55,
// rows 6 to 22, its rows on rows 9 to 18 with the values from column 40.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "platform/device_wire.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"
#include "tests/e2e/live_host.h"
#include "tests/e2e/monitor_host.h"

namespace {

class Monitor : public MonitorHost {
protected:
    // Makes ttye11's node a FIFO, no terminal, and opens its status view on
    // a host whose driver runs; waits for the view's first reading.
    void open_status_of_a_fifo_node()
    {
        make_host(true);
        std::string node = host_file(host, "/dev/ttye11");
        ASSERT_EQ(unlink(node.c_str()), 0);
        ASSERT_EQ(mkfifo(node.c_str(), 0644), 0);
        start_menu();
        open_monitor();
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
        ASSERT_TRUE(wait_status(9, "0"));
    }

    // A process that keeps a port busy for the given seconds: it writes
    // whenever the port takes more and reads what comes back.
    pid_t keep_busy(const std::string &name, int seconds)
    {
        pid_t pid = fork();
        if (pid != 0)
            return pid;
        int fd = open_port(host, name);
        time_t end = time(nullptr) + seconds;
        char buf[4096];
        memset(buf, 'z', sizeof buf);
        while (fd >= 0 && time(nullptr) < end) {
            struct pollfd p = {fd, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 100) < 0)
                break;
            if (p.revents & POLLIN)
                if (read(fd, buf, sizeof buf) < 0) {
                }
            if (p.revents & POLLOUT)
                if (write(fd, buf, 256) < 0) {
                }
        }
        _exit(0);
    }

    // Opens a port for the test; fails the test when it cannot.
    int port(const std::string &name)
    {
        int fd = open_port(host, name);
        EXPECT_GE(fd, 0) << name;
        if (fd >= 0)
            ports.push_back(fd);
        return fd;
    }

    // The number shown in a cell of the monitor (width characters).
    long number_at(int row, int col, int width)
    {
        std::string text = console_text(app.console, row, col, width);
        return strtol(text.c_str(), nullptr, 10);
    }

    // The value shown in a row of the status view, without the padding.
    std::string status_value(int row)
    {
        std::string v = console_text(app.console, STATUS_FIRST_ROW + row, STATUS_VALUE_COL, 12);
        size_t a = v.find_first_not_of(' ');
        size_t b = v.find_last_not_of(' ');
        return a == std::string::npos ? "" : v.substr(a, b - a + 1);
    }

    // Waits until a status row shows value.
    bool wait_status(int row, const std::string &value, double seconds = WAIT_SECONDS)
    {
        return wait_for(
            app, [&](const Console &) { return status_value(row) == value; }, seconds);
    }

    // True when the monitor shows port p, and only it, highlighted now.
    bool cursor_now(int p) const
    {
        for (int i = 0; i < 8; i++)
            if (app.console.cells[PORT_ROW + i][DEVICE_COL + 1].reverse != (i == p - 1))
                return false;
        return true;
    }

    // Waits for the next refresh (the time line changes), then for the
    // screen to settle.
    bool next_refresh()
    {
        std::string line = console_text(app.console, TIME_ROW, 6, 14);
        return wait_for(
                   app, [&](const Console &c) { return console_text(c, TIME_ROW, 6, 14) != line; }, 6.0) &&
               wait_quiet(app, 150);
    }

    // Waits until the status view shows the three modem inputs.
    bool wait_lines(const char *cts, const char *dsr, const char *dcd, double seconds = WAIT_SECONDS)
    {
        return wait_for(
            app,
            [&](const Console &) { return status_value(5) == cts && status_value(6) == dsr && status_value(7) == dcd; },
            seconds);
    }

    // Waits until the highlighted device cell of the monitor is port p.
    bool wait_cursor(int p)
    {
        return wait_for(app, [p](const Console &c) {
            for (int i = 0; i < 8; i++)
                if (c.cells[PORT_ROW + i][DEVICE_COL + 1].reverse != (i == p - 1))
                    return false;
            return true;
        });
    }
};

// Writes all of text to a port.
void send(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w > 0)
            done += static_cast<size_t>(w);
        else
            usleep(1000);
    }
}

TEST_F(Monitor, OpensOnIdlePortsWithItsLayout)
{
    make_host(true);
    start_menu();
    open_monitor();
    ASSERT_TRUE(wait_quiet(app));
    // Frame corners of the 70 by 17 window.
    EXPECT_EQ(cell_at(app, 4, 5).ch, 0xC9);
    EXPECT_EQ(cell_at(app, 4, 74).ch, 0xBB);
    EXPECT_EQ(cell_at(app, 20, 5).ch, 0xC8);
    EXPECT_EQ(cell_at(app, 20, 74).ch, 0xBC);
    EXPECT_EQ(console_text(app.console, TIME_ROW, 6, 67),
              "Time[00:00:00]  Board #1 Type: Q7A8 ISA Series Interval 3 sec <+/->");
    EXPECT_EQ(console_text(app.console, 6, 6, 67),
              "           ----------- Rx ------------- ----------- Tx ------------");
    EXPECT_EQ(console_text(app.console, 7, 6, 67),
              " Device    Char Count  Throughput(BPS)  Char Count  Throughput(BPS)");
    EXPECT_EQ(console_text(app.console, 8, 6, 68),
              "  name       (bytes)  Interval  Average   (bytes)  Interval  Average");
    EXPECT_EQ(console_text(app.console, 19, 6, 67),
              "PgUp,PgDn:More Ports  Home:Reset Count  Esc:Exit  Enter:Port Status");
    for (int p = 1; p <= 8; p++) {
        int row = PORT_ROW + p - 1;
        std::string pair = "ttye1" + std::to_string(p) + "/E1" + std::to_string(p);
        EXPECT_EQ(console_text(app.console, row, DEVICE_COL, 10), pair);
        EXPECT_EQ(console_text(app.console, row, RX_COUNT_COL, 10), "         0") << p;
        EXPECT_EQ(console_text(app.console, row, RX_INTERVAL_COL, 8), "       0") << p;
        EXPECT_EQ(console_text(app.console, row, RX_AVERAGE_COL, 8), "       0") << p;
        EXPECT_EQ(console_text(app.console, row, TX_COUNT_COL, 10), "         0") << p;
        EXPECT_EQ(console_text(app.console, row, TX_INTERVAL_COL, 8), "       0") << p;
        EXPECT_EQ(console_text(app.console, row, TX_AVERAGE_COL, 8), "       0") << p;
        // Column separators between the cells.
        EXPECT_EQ(cell_at(app, row, 16).ch, 0xB3);
        EXPECT_EQ(cell_at(app, row, 65).ch, 0xB3);
    }
    EXPECT_TRUE(wait_cursor(1));
    // Esc goes back to the main menu, the screen under the monitor restored.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Interval") < 0; }));
    EXPECT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM));
}

TEST_F(Monitor, CountsGrowByWhatPassesThroughALoopbackPort)
{
    make_host(true);
    start_menu();
    open_monitor();
    int fd = port("ttye13");
    ASSERT_GE(fd, 0);
    send(fd, std::string(300, 'x'));
    const int row = PORT_ROW + 2;
    // Sent and looped back: 300 transmitted and 300 received, nothing on the
    // other ports.
    ASSERT_TRUE(wait_text(app, row, RX_COUNT_COL, "       300", 6.0)) << session_report(app);
    ASSERT_TRUE(wait_text(app, row, TX_COUNT_COL, "       300", 1.0));
    ASSERT_TRUE(wait_quiet(app));
    // On schedule the interval throughput is the characters since the
    // previous refresh over the 3-second interval setting, and the average
    // the count over the whole seconds since the reset: 300 give 100 and 100.
    // (A refresh held a second or more late, as a machine under load might,
    // divides by the time really passed.)
    long rate = number_at(row, RX_INTERVAL_COL, 8);
    long average = number_at(row, RX_AVERAGE_COL, 8);
    EXPECT_EQ(number_at(row, TX_INTERVAL_COL, 8), rate);
    if (console_text(app.console, TIME_ROW, 6, 14) == "Time[00:00:03]") {
        EXPECT_EQ(rate, 100);
        EXPECT_EQ(average, 100);
    } else {
        EXPECT_GE(rate, 300 / 6) << rate;
        EXPECT_LE(rate, 100) << rate;
        EXPECT_GE(average, 300 / 6);
        EXPECT_LE(average, 100);
    }
    for (int other : {1, 2, 4, 8})
        EXPECT_EQ(console_text(app.console, PORT_ROW + other - 1, RX_COUNT_COL, 10), "         0") << other;
    // The next refresh: nothing new came, the counts stay, the interval
    // throughput falls to 0.
    ASSERT_TRUE(wait_text(app, row, RX_INTERVAL_COL, "       0", 6.0));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_text(app.console, row, TX_INTERVAL_COL, 8), "       0");
    EXPECT_EQ(console_text(app.console, row, RX_COUNT_COL, 10), "       300");
    // More data adds exactly.
    send(fd, std::string(1234, 'y'));
    ASSERT_TRUE(wait_text(app, row, RX_COUNT_COL, "      1534", 6.0));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_text(app.console, row, TX_COUNT_COL, 10), "      1534");
    // Home resets the counts and the clock.
    type_key(app, keys::home);
    ASSERT_TRUE(wait_text(app, row, RX_COUNT_COL, "         0"));
    EXPECT_EQ(console_text(app.console, row, TX_COUNT_COL, 10), "         0");
    EXPECT_EQ(console_text(app.console, TIME_ROW, 6, 14), "Time[00:00:00]");
}

TEST_F(Monitor, IntervalStaysBetweenThreeAndTen)
{
    make_host(true);
    start_menu();
    open_monitor();
    type_key(app, "-");
    type_key(app, "+");
    ASSERT_TRUE(wait_screen_text(app, "Interval 4 sec <+/->"));
    type_key(app, "-");
    type_key(app, "-");
    ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->"));
    for (int i = 0; i < 9; i++)
        type_key(app, "+");
    ASSERT_TRUE(wait_screen_text(app, "Interval 10 sec <+/->"));
    ASSERT_TRUE(wait_quiet(app));
    // The longer line stays centred in the window.
    EXPECT_EQ(console_text(app.console, TIME_ROW, 6, 5), "Time[");
    EXPECT_EQ(console_text(app.console, TIME_ROW, 53, 21), "Interval 10 sec <+/->");
    EXPECT_EQ(console_find(app.console, "Interval 11"), -1);
}

TEST_F(Monitor, PagesBetweenTheConfiguredBoards)
{
    make_host(true);
    start_menu();
    open_monitor();
    // Page Up on the first board changes nothing.
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_quiet(app, 400));
    EXPECT_TRUE(wait_screen_text(app, "Board #1 Type: Q7A8 ISA Series"));
    EXPECT_EQ(console_text(app.console, PORT_ROW, DEVICE_COL, 10), "ttye11/E11");
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_screen_text(app, "Board #2 Type: Q7A4 PCI Series"));
    ASSERT_TRUE(wait_text(app, PORT_ROW, DEVICE_COL, "ttyf11/F11"));
    ASSERT_TRUE(wait_quiet(app));
    for (int p = 1; p <= 4; p++)
        EXPECT_EQ(console_text(app.console, PORT_ROW + p - 1, DEVICE_COL, 10),
                  "ttyf1" + std::to_string(p) + "/F1" + std::to_string(p));
    for (int p = 5; p <= 8; p++) {
        int row = PORT_ROW + p - 1;
        EXPECT_EQ(console_text(app.console, row, DEVICE_COL, 10), " -------- ") << p;
        EXPECT_EQ(console_text(app.console, row, RX_COUNT_COL, 10), " -------- ") << p;
        EXPECT_EQ(console_text(app.console, row, RX_INTERVAL_COL, 8), " ------ ") << p;
        EXPECT_EQ(console_text(app.console, row, TX_AVERAGE_COL, 8), " ------ ") << p;
    }
    // The cursor goes round the four ports and never onto the dashes.
    EXPECT_TRUE(wait_cursor(1));
    type_key(app, keys::up);
    EXPECT_TRUE(wait_cursor(4));
    type_key(app, keys::down);
    EXPECT_TRUE(wait_cursor(1));
    // Traffic on the second board counts there; Page Down on the last board
    // neither changes the board nor resets the counts.
    int fd = port("ttyf12");
    ASSERT_GE(fd, 0);
    send(fd, std::string(50, 'z'));
    ASSERT_TRUE(wait_text(app, PORT_ROW + 1, RX_COUNT_COL, "        50", 6.0));
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_quiet(app, 500));
    EXPECT_EQ(console_text(app.console, PORT_ROW + 1, RX_COUNT_COL, 10), "        50");
    EXPECT_TRUE(wait_screen_text(app, "Board #2 Type"));
    // Page Up shows board 1 again, counted from a new reset.
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_text(app, PORT_ROW, DEVICE_COL, "ttye11/E11"));
    ASSERT_TRUE(wait_text(app, PORT_ROW + 7, DEVICE_COL, "ttye18/E18"));
    EXPECT_TRUE(wait_screen_text(app, "Time[00:00:00]  Board #1 Type: Q7A8 ISA Series"));
}

TEST_F(Monitor, StatusViewShowsTheLineAndQueues)
{
    make_host(true);
    int fd = port("ttye11");
    ASSERT_GE(fd, 0);
    // 1200 bits per second, 2 stop bits (a pseudo-terminal keeps 8 data bits
    // and no parity whatever it is told); what is sent comes back into the
    // port's input queue, where nobody reads it.
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_cflag |= CSTOPB;
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    send(fd, std::string(25, 'q'));
    start_menu();
    open_monitor();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Port Status"));
    ASSERT_TRUE(wait_status(9, "0"));
    ASSERT_TRUE(wait_quiet(app));
    // Frame of the 31 by 17 list.
    EXPECT_EQ(cell_at(app, 6, 25).ch, 0xC9);
    EXPECT_EQ(cell_at(app, 22, 55).ch, 0xBC);
    const char *labels[] = {" Device Name  ", " Baud Rate    ", " Parity       ", " Data Bits    ", " Stop Bits    ",
                            " CTS          ", " DSR          ", " DCD          ", " Input Queue  ", " Output Queue "};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(console_text(app.console, STATUS_FIRST_ROW + i, STATUS_LABEL_COL, 14), labels[i]) << i;
    EXPECT_EQ(console_text(app.console, STATUS_FIRST_ROW, 41, 14), "  ttye11/E11  ");
    EXPECT_EQ(status_value(1), "1200");
    EXPECT_EQ(status_value(2), "None");
    EXPECT_EQ(status_value(3), "8");
    EXPECT_EQ(status_value(4), "2");
    EXPECT_EQ(status_value(5), "ON");
    EXPECT_EQ(status_value(6), "ON");
    EXPECT_EQ(status_value(7), "ON");
    EXPECT_EQ(status_value(8), "25");
    EXPECT_TRUE(wait_screen_text(app, "PgDn:Next  PgUp:Prev"));
    EXPECT_TRUE(wait_screen_text(app, " Esc:Exit "));
    // Without a key the view reads the port again after the interval.
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    send(fd, std::string(5, 'q'));
    EXPECT_TRUE(wait_status(1, "9600", 6.0));
    EXPECT_TRUE(wait_status(4, "1", 1.0));
    EXPECT_TRUE(wait_status(8, "30", 2.0));
    // Esc: back to the monitor, its screen restored.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "PgDn:Next") < 0; }));
    EXPECT_TRUE(wait_text(app, PORT_ROW + 5, DEVICE_COL, "ttye16/E16"));
    EXPECT_TRUE(wait_cursor(1));
}

TEST_F(Monitor, StatusViewStepsThroughThePortsOfTheBoard)
{
    make_host(true);
    start_menu();
    open_monitor();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    ASSERT_TRUE(wait_status(5, "ON"));
    // Page Up on the first port does nothing.
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_quiet(app, 400));
    EXPECT_EQ(console_text(app.console, STATUS_FIRST_ROW, 41, 14), "  ttye11/E11  ");
    // Port 2 has nothing plugged in: its lines are off.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye12/E12  "));
    EXPECT_TRUE(wait_status(5, "OFF"));
    EXPECT_EQ(status_value(6), "OFF");
    EXPECT_EQ(status_value(7), "OFF");
    EXPECT_EQ(status_value(1), "9600");
    EXPECT_EQ(status_value(2), "None");
    for (int p = 3; p <= 8; p++) {
        type_key(app, keys::page_down);
        ASSERT_TRUE(
            wait_text(app, STATUS_FIRST_ROW, 41, "  ttye1" + std::to_string(p) + "/E1" + std::to_string(p) + "  "));
    }
    // Page Down on the last port does nothing.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_quiet(app, 400));
    EXPECT_EQ(console_text(app.console, STATUS_FIRST_ROW, 41, 14), "  ttye18/E18  ");
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye17/E17  "));
    // Back in the monitor the cursor is on the port shown last.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "PgDn:Next") < 0; }));
    EXPECT_TRUE(wait_cursor(7));
    // Enter on the last port of the 4-port board: Page Down does nothing there.
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, PORT_ROW, DEVICE_COL, "ttyf11/F11"));
    type_key(app, keys::up);
    ASSERT_TRUE(wait_cursor(4));
    type_key(app, keys::space);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttyf14/F14  "));
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_quiet(app, 400));
    EXPECT_EQ(console_text(app.console, STATUS_FIRST_ROW, 41, 14), "  ttyf14/F14  ");
    type_key(app, keys::esc);
    EXPECT_TRUE(wait_cursor(4));
}

TEST_F(Monitor, StatusViewFallsBackToTheModemNode)
{
    make_host(true);
    ASSERT_EQ(unlink(host_file(host, "/dev/ttye11").c_str()), 0);
    start_menu();
    open_monitor();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    EXPECT_TRUE(wait_status(1, "9600"));
    EXPECT_TRUE(wait_status(5, "ON"));
}

TEST_F(Monitor, NodeThatIsNoTerminalShowsUnknownSettings)
{
    ASSERT_NO_FATAL_FAILURE(open_status_of_a_fifo_node());
    for (int row = 1; row <= 4; row++)
        EXPECT_EQ(status_value(row), "?") << row;
    EXPECT_EQ(status_value(5), "OFF");
    EXPECT_EQ(status_value(8), "0");
}

TEST_F(Monitor, NoBoardConfigured)
{
    ASSERT_TRUE(start_host(true));
    start_menu();
    choose_monitoring();
    ASSERT_TRUE(wait_screen_text(app, "Not any RUVA serial board is installed !"));
    EXPECT_EQ(console_find(app.console, "Interval"), -1);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Not any RUVA") < 0; }));
    // Back in the main menu: Esc ends the program.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
}

TEST_F(Monitor, DriverNotLoaded)
{
    make_host(false);
    start_menu();
    choose_monitoring();
    // The monitor says the driver cannot be reached and shows zeros.
    ASSERT_TRUE(wait_screen_text(app, "Open /dev/q7a8 failure!"));
    ASSERT_TRUE(wait_text(app, PORT_ROW, DEVICE_COL, "ttye11/E11"));
    EXPECT_EQ(console_text(app.console, PORT_ROW, RX_COUNT_COL, 10), "         0");
    EXPECT_EQ(console_text(app.console, PORT_ROW + 7, TX_AVERAGE_COL, 8), "       0");
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Open /dev/q7a8") < 0; }));
    // The status view cannot open the port: the notice, then the monitor again.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Device ttye11/E11 open fail"));
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "open fail") < 0; }));
    EXPECT_EQ(console_find(app.console, "PgDn:Next"), -1);
    EXPECT_TRUE(wait_cursor(1));
    type_key(app, keys::esc);
    EXPECT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM));
}

TEST_F(Monitor, RealLinesShowTheLineRateAndAFullQueue)
{
    make_host(true, TEST_SLOTS, std::string("lines real\n") + TEST_MACHINE);
    start_menu();
    open_monitor();
    // Port 1 at 9600 8N1, kept busy through its loopback plug: 960
    // characters a second each way.
    pid_t busy = keep_busy("ttye11", 20);
    ASSERT_GT(busy, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{busy};
    // Two refreshes later the interval is all busy.  Its throughput is the
    // characters since the previous refresh over the interval setting, the
    // refreshes keeping their schedule: about 960.  The average is over the
    // whole seconds since the reset.  At fast lines the port would show
    // millions.
    ASSERT_TRUE(wait_for(
        app, [](const Console &c) { return atoi(console_text(c, TIME_ROW, 17, 2).c_str()) >= 6; }, 10.0))
        << session_report(app);
    ASSERT_TRUE(wait_quiet(app, 300));
    for (int col : {RX_INTERVAL_COL, TX_INTERVAL_COL}) {
        long rate = number_at(PORT_ROW, col, 8);
        EXPECT_GE(rate, 800) << col;
        EXPECT_LE(rate, 1120) << col;
    }
    for (int col : {RX_AVERAGE_COL, TX_AVERAGE_COL}) {
        long average = number_at(PORT_ROW, col, 8);
        EXPECT_GE(average, 750) << col;
        EXPECT_LE(average, 1200) << col;
    }
    // The status view shows the characters waiting for the line.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    ASSERT_TRUE(wait_for(
        app, [&](const Console &) { return atoi(status_value(9).c_str()) > 100; }, 6.0))
        << session_report(app);
    type_key(app, keys::esc);
}

TEST_F(Monitor, DriverStoppingMeanwhileIsToldOnce)
{
    make_host(true);
    start_menu();
    open_monitor();
    int fd = port("ttye15");
    ASSERT_GE(fd, 0);
    send(fd, std::string(40, 'k'));
    ASSERT_TRUE(wait_text(app, PORT_ROW + 4, RX_COUNT_COL, "        40", 6.0));
    close(fd);
    ports.clear();
    ASSERT_TRUE(host_halt(host)) << host.log;
    ASSERT_TRUE(wait_screen_text(app, "Open /dev/q7a8 failure!", 6.0));
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Open /dev/q7a8") < 0; }));
    // The counts stay as last read; the next refreshes tell nothing more.
    std::string time_line = console_text(app.console, TIME_ROW, 6, 14);
    ASSERT_TRUE(wait_for(
        app, [&](const Console &c) { return console_text(c, TIME_ROW, 6, 14) != time_line; }, 6.0));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_find(app.console, "Open /dev/q7a8"), -1);
    EXPECT_EQ(console_text(app.console, PORT_ROW + 4, RX_COUNT_COL, 10), "        40");
}

TEST_F(Monitor, InterruptNoticeReturnsToTheRunningMonitor)
{
    make_host(true);
    start_menu();
    open_monitor();
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program."));
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "SIGNAL:") < 0; }));
    // Still live: traffic shows up and the keys work.
    int fd = port("ttye18");
    ASSERT_GE(fd, 0);
    send(fd, std::string(9, 'd'));
    EXPECT_TRUE(wait_text(app, PORT_ROW + 7, TX_COUNT_COL, "         9", 6.0));
    type_key(app, "+");
    EXPECT_TRUE(wait_screen_text(app, "Interval 4 sec <+/->"));
    type_key(app, keys::esc);
    EXPECT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM));
}

TEST_F(Monitor, ADarkBoardShowsWhyWhereItsFiguresWouldBe)
{
    // Slot 2 configured as a PCI Q7A4 at a device number the machine lacks.
    std::vector<Slot> slots = TEST_SLOTS;
    slots[1].device = 20;
    make_host(true, slots);
    start_menu();
    open_monitor();
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_find(app.console, "Open /dev/q7a8 failure!"), -1);
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, PORT_ROW, DEVICE_COL, "ttyf11/F11"));
    // No count of 0: the driver's reason, over the figures of the board's rows.
    const std::string reason = "Board dark: type 8, no PCI board at bus 0 device 20";
    ASSERT_TRUE(wait_text(app, PORT_ROW, RX_COUNT_COL, reason));
    EXPECT_EQ(console_text(app.console, PORT_ROW, RX_COUNT_COL, 57), reason + std::string(57 - reason.size(), ' '));
    for (int p = 2; p <= 4; p++)
        EXPECT_EQ(console_text(app.console, PORT_ROW + p - 1, RX_COUNT_COL, 57), std::string(57, ' ')) << p;
    // The line error view the same.
    type_key(app, "e");
    ASSERT_TRUE(wait_screen_text(app, "Framing"));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_text(app.console, PORT_ROW, RX_COUNT_COL, reason.size()), reason);
    EXPECT_EQ(console_find(app.console, "n/a"), -1);
    type_key(app, "e");
    ASSERT_TRUE(wait_screen_text(app, "Throughput(BPS)"));
    // The status view of one of its ports, down its value cells.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, STATUS_VALUE_COL, "  ttyf11/F11  "));
    const char *const cells[] = {"  Board dark: ", "  type 8, no  ", "  PCI board at",
                                 "  bus 0 device", "  20          ", "              "};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(console_text(app.console, STATUS_FIRST_ROW + 1 + i, STATUS_VALUE_COL, 14), cells[i]) << i;
    EXPECT_EQ(console_find(app.console, "open fail"), -1);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_text(app, PORT_ROW, RX_COUNT_COL, reason));
    EXPECT_TRUE(wait_cursor(1));
    // A board that answers shows its figures again.
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_text(app, PORT_ROW, RX_COUNT_COL, "         0"));
}

// Steady streams from socat on two remote ends, 2000 and 200 characters a
// second: at every refresh after the first the interval and average rates
// read within 2 % of the truth.
TEST_F(Monitor, RatesOfASteadyStreamAreWithinTwoPercent)
{
    make_host(false);
    std::ofstream(host_file(host, "/machine"), std::ios::app) << "port 1.3 remote\nport 1.4 remote\n";
    ASSERT_TRUE(host_boot(host)) << host.log;
    struct Stream {
        const char *end;
        const char *node;
        int row;
        long rate;
        FarEnd far;
        int port;
    };
    Stream streams[] = {{"/dev/remote/b1p3", "ttye13", PORT_ROW + 2, 2000, {}, -1},
                        {"/dev/remote/b1p4", "ttye14", PORT_ROW + 3, 200, {}, -1}};
    for (Stream &s : streams) {
        std::string why;
        ASSERT_TRUE(far_end_start(s.far, host, s.end, &why)) << why;
        s.port = port(s.node);
        ASSERT_GE(s.port, 0);
    }
    // The pacer sends what is due by the clock and drains the ports.
    std::atomic<bool> stop{false};
    std::thread pacer([&] {
        auto start = std::chrono::steady_clock::now();
        long sent[2] = {0, 0};
        while (!stop) {
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (int i = 0; i < 2; i++) {
                long due = static_cast<long>(t * streams[i].rate) - sent[i];
                if (due > 0 && far_end_send(streams[i].far, std::string(static_cast<size_t>(due), 's')))
                    sent[i] += due;
                char buf[4096];
                while (read(streams[i].port, buf, sizeof buf) > 0) {
                }
            }
            usleep(2000);
        }
    });
    usleep(500 * 1000);
    start_menu();
    open_monitor();
    ASSERT_TRUE(wait_quiet(app));
    for (int refresh = 1; refresh <= 3; refresh++) {
        SCOPED_TRACE(refresh);
        ASSERT_TRUE(next_refresh());
        for (const Stream &s : streams) {
            SCOPED_TRACE(s.node);
            long interval = number_at(s.row, RX_INTERVAL_COL, 8);
            long average = number_at(s.row, RX_AVERAGE_COL, 8);
            EXPECT_NEAR(interval, s.rate, s.rate / 50) << session_report(app);
            EXPECT_NEAR(average, s.rate, s.rate / 50);
        }
    }
    stop = true;
    pacer.join();
    for (Stream &s : streams)
        far_end_stop(s.far);
}

// The driver goes down and comes back: the monitor opened meanwhile shows no
// figures of before, and once the driver answers again it counts from there,
// never below 0.
TEST_F(Monitor, AfterTheDriverComesBackNoCountIsNegative)
{
    make_host(true);
    start_menu();
    open_monitor();
    int fd = port("ttye13");
    ASSERT_GE(fd, 0);
    send(fd, std::string(300, 'x'));
    const int row = PORT_ROW + 2;
    ASSERT_TRUE(wait_text(app, row, RX_COUNT_COL, "       300", 6.0));
    close(fd);
    ports.clear();
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM));
    ASSERT_TRUE(host_halt(host)) << host.log;

    // Reopened without the driver: the notice, then zeros.
    choose_monitoring();
    ASSERT_TRUE(wait_screen_text(app, "Open /dev/q7a8 failure!"));
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Open /dev/q7a8") < 0; }));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_text(app.console, row, RX_COUNT_COL, 10), "         0");
    EXPECT_EQ(console_text(app.console, row, TX_COUNT_COL, 10), "         0");

    // The driver is back, counting from 0 again.
    ASSERT_TRUE(host_boot(host)) << host.log;
    ASSERT_TRUE(next_refresh());
    fd = port("ttye13");
    ASSERT_GE(fd, 0);
    send(fd, std::string(100, 'y'));
    ASSERT_TRUE(wait_text(app, row, RX_COUNT_COL, "       100", 8.0)) << session_report(app);
    ASSERT_TRUE(next_refresh());
    for (int p = 0; p < 8; p++)
        EXPECT_EQ(console_text(app.console, PORT_ROW + p, RX_COUNT_COL, 58).find('-'), std::string::npos)
            << console_text(app.console, PORT_ROW + p, RX_COUNT_COL, 58);
    EXPECT_EQ(console_text(app.console, row, TX_COUNT_COL, 10), "       100");
}

// The current port is marked at every moment the screen rests: after each
// refresh and after a key the grid does not handle.
TEST_F(Monitor, TheCurrentPortStaysHighlightedAcrossRefreshes)
{
    make_host(true);
    start_menu();
    open_monitor();
    type_keys(app, {keys::down, keys::down});
    ASSERT_TRUE(wait_cursor(3));
    for (int refresh = 1; refresh <= 2; refresh++) {
        ASSERT_TRUE(next_refresh());
        EXPECT_TRUE(cursor_now(3)) << "after refresh " << refresh;
    }
    type_key(app, "+");
    ASSERT_TRUE(wait_screen_text(app, "Interval 4 sec <+/->"));
    ASSERT_TRUE(wait_quiet(app, 150));
    EXPECT_TRUE(cursor_now(3)) << "after a key";
}

}  // namespace

namespace {

// Asks the running driver of the host a request about a port (index 0 to
// 31) over its control socket, as the programs' device layer does: argument
// is the request's 4-byte input; the answer's data goes to data.  The
// driver's result, or -1 when it refused or cannot be reached.
int ask_driver(const E2eHost &host, int command, int port, int32_t argument, void *data, int length)
{
    std::string dir = host_file(host, DEVICE_NODE_DIR);
    std::string major;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
                major = e->d_name;
        closedir(d);
    }
    int dfd = open((dir + "/" + major).c_str(), O_PATH | O_DIRECTORY);
    int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/255", dfd);
    int result = -1;
    if (dfd >= 0 && s >= 0 && connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        DeviceWireRequest req{command, port, length, argument};
        char buf[sizeof(DeviceWireReply) + 64];
        if (send(s, &req, sizeof req, 0) == static_cast<ssize_t>(sizeof req)) {
            struct pollfd p = {s, POLLIN, 0};
            ssize_t n = poll(&p, 1, 2000) == 1 ? recv(s, buf, sizeof buf, 0) : -1;
            DeviceWireReply rep{};
            if (n >= static_cast<ssize_t>(sizeof rep)) {
                memcpy(&rep, buf, sizeof rep);
                if (rep.result >= 0 && rep.length <= length && n == static_cast<ssize_t>(sizeof rep) + rep.length) {
                    memcpy(data, buf + sizeof rep, static_cast<size_t>(rep.length));
                    result = rep.result;
                }
            }
        }
    }
    if (s >= 0)
        close(s);
    if (dfd >= 0)
        close(dfd);
    return result;
}

// The break count of a port's line errors, -1 when the driver does not say.
long break_count(const E2eHost &host, int port)
{
    uint32_t counts[LINE_ERROR_KINDS] = {};
    if (ask_driver(host, REQ_LINE_ERRORS, port, 0, counts, sizeof counts) < 0)
        return -1;
    return counts[ERR_BREAK];
}

// Sets a terminal descriptor raw (breaks read as a NUL: neither ignored nor
// an interrupt).
void make_raw(int fd)
{
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

// The text of the status view's result line, without the padding.
std::string result_line(const Console &c)
{
    std::string v = console_text(c, 23, 25, 31);
    size_t a = v.find_first_not_of(' ');
    size_t b = v.find_last_not_of(' ');
    return a == std::string::npos ? "" : v.substr(a, b - a + 1);
}

}  // namespace

TEST_F(Monitor, F1ShowsTheKeysOfTheMonitorAndTheStatusView)
{
    make_host(true);
    start_menu();
    open_monitor();
    type_key(app, keys::f1);
    ASSERT_TRUE(wait_screen_text(app, "[ Port monitor keys ]")) << session_report(app);
    for (const char *line : {"PgUp, PgDn    previous, next board", "Home          reset the counts",
                             "+ / -         longer, shorter interval", "Enter, Space  status of the port",
                             "E             line errors, or traffic", "T             port test of the board"})
        EXPECT_TRUE(wait_screen_text(app, line, 1.0)) << line;
    // Any key takes the box away; the monitor's own hint line is as it was.
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "[ Port monitor keys ]") < 0; }));
    EXPECT_TRUE(wait_screen_text(app, "PgUp,PgDn:More Ports  Home:Reset Count  Esc:Exit  Enter:Port Status"));
    EXPECT_TRUE(wait_text(app, PORT_ROW + 7, DEVICE_COL, "ttye18/E18"));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    type_key(app, keys::f1);
    ASSERT_TRUE(wait_screen_text(app, "[ Port status keys ]")) << session_report(app);
    for (const char *line : {"B           send a break (0.25 s)", "L           send a long break (2 s)",
                             "D           drop or raise DTR", "R           drop or raise RTS"})
        EXPECT_TRUE(wait_screen_text(app, line, 1.0)) << line;
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "[ Port status keys ]") < 0; }));
    EXPECT_TRUE(wait_screen_text(app, "PgDn:Next  PgUp:Prev"));
    EXPECT_TRUE(wait_status(5, "ON"));
    // Esc still leaves the view for the monitor.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "PgDn:Next") < 0; }));
}

TEST_F(Monitor, ModemLinesOfOneEndShowAtTheOtherEndOfANullModem)
{
    make_host(true, TEST_SLOTS, CABLE_MACHINE);
    int far = port("ttye13");  // the other end is open: its lines are on
    ASSERT_GE(far, 0);
    start_menu();
    open_monitor();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    ASSERT_TRUE(wait_lines("ON", "ON", "ON"));
    // D on port 3 drops its DTR; the result shows below the list.
    type_key(app, keys::page_down);
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye13/E13  "));
    type_key(app, "d");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "DTR OFF   RTS ON"; }))
        << session_report(app);
    // Port 1 sees DSR and DCD off, CTS still on (RTS of port 3).
    type_key(app, keys::page_up);
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    EXPECT_TRUE(wait_lines("ON", "OFF", "OFF"));
    // A new view shows its own port's DTR and RTS: up while the view has
    // the port open.
    EXPECT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "DTR ON    RTS ON"; }))
        << session_report(app);
    // R on port 3 drops RTS: CTS of port 1 follows.
    type_key(app, keys::page_down);
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye13/E13  "));
    type_key(app, "R");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "DTR OFF   RTS OFF"; }));
    type_key(app, keys::page_up);
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    EXPECT_TRUE(wait_lines("OFF", "OFF", "OFF"));
    // Raised again from elsewhere while port 1's view is open: within one
    // refresh (3 s, read at least every 1.2 s) its DSR and DCD are on again.
    int32_t lines = 0;
    ASSERT_GE(ask_driver(host, REQ_SET_MODEM_OUT, 2, MODEM_DTR, &lines, sizeof lines), 0);
    EXPECT_EQ(lines, MODEM_DTR);
    EXPECT_TRUE(wait_lines("OFF", "ON", "ON", 4.5));
    // Dropping DTR on port 3 again: port 1's DSR and DCD go off within one
    // refresh of its open view.
    ASSERT_GE(ask_driver(host, REQ_SET_MODEM_OUT, 2, 0, &lines, sizeof lines), 0);
    EXPECT_TRUE(wait_lines("OFF", "OFF", "OFF", 4.5));
    // On a loopback plug a port sees its own lines: while a program has
    // port 5 open, D turns its own DSR and DCD off at once, and the result
    // line keeps showing DTR off across refreshes.
    int holder = port("ttye15");
    ASSERT_GE(holder, 0);
    for (int k = 0; k < 4; k++)
        type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye15/E15  "));
    ASSERT_TRUE(wait_lines("ON", "ON", "ON"));
    type_key(app, "D");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "DTR OFF   RTS ON"; }));
    EXPECT_TRUE(wait_lines("ON", "OFF", "OFF", 1.0));
    usleep(3500000);
    EXPECT_EQ(result_line(app.console), "DTR OFF   RTS ON");
    EXPECT_EQ(status_value(6), "OFF");
    // The program closes the port: at its last close DTR and RTS drop
    // (HUPCL), and the view, opening it again for its next reading, raises
    // them as any opening does.
    close(holder);
    ports.erase(std::find(ports.begin(), ports.end(), holder));
    EXPECT_TRUE(wait_lines("ON", "ON", "ON", 4.5));
    EXPECT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "DTR ON    RTS ON"; }))
        << session_report(app);
    // The result line goes with the view.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "PgDn:Next") < 0; }));
    EXPECT_EQ(console_find(app.console, "DTR OFF"), -1);
}

TEST_F(Monitor, BreakReachesTheFarEndAndCounts)
{
    make_host(true, TEST_SLOTS, CABLE_MACHINE);
    int far = port("ttye13");
    ASSERT_GE(far, 0);
    make_raw(far);
    int remote = open_remote_end(host, "/dev/remote/b1p4");
    ASSERT_GE(remote, 0);
    ports.push_back(remote);
    ASSERT_EQ(break_count(host, 2), 0);
    start_menu();
    open_monitor();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    // B: the other end of the cable reads the break as one NUL and counts it.
    type_key(app, "b");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "Break (0.25 s) sent"; }))
        << session_report(app);
    EXPECT_EQ(read_some(far, 2, 500), std::string(1, '\0'));
    EXPECT_EQ(break_count(host, 2), 1);
    EXPECT_EQ(break_count(host, 0), 0);  // the sender counts none
    type_key(app, "L");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "Long break (2 s) sent"; }));
    EXPECT_EQ(read_some(far, 2, 500), std::string(1, '\0'));
    EXPECT_EQ(break_count(host, 2), 2);
    // Port 4's remote end: a terminal program reads the break as a NUL, and
    // the host's status tells of it.
    for (int k = 0; k < 3; k++)
        type_key(app, keys::page_down);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye14/E14  "));
    type_key(app, "B");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "Break (0.25 s) sent"; }));
    EXPECT_EQ(read_some(remote, 2, 500), std::string(1, '\0'));
    EXPECT_NE(host_read(host, "/.ruvahost/q7a8d.status").find("port 1.4: 1 breaks sent to its remote end"),
              std::string::npos)
        << host_read(host, "/.ruvahost/q7a8d.status");
    // A port reading with IGNBRK gets nothing, yet the break is counted.
    struct termios t;
    ASSERT_EQ(tcgetattr(far, &t), 0);
    t.c_iflag |= IGNBRK;
    ASSERT_EQ(tcsetattr(far, TCSANOW, &t), 0);
    type_key(app, keys::page_up);
    type_key(app, keys::page_up);
    type_key(app, keys::page_up);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye11/E11  "));
    type_key(app, "B");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "Break (0.25 s) sent"; }));
    EXPECT_EQ(read_some(far, 2, 500), "");
    EXPECT_EQ(break_count(host, 2), 3);
}

namespace {

// Reads what a port holds until nothing more comes for ms.
std::string drain(int fd, int ms)
{
    std::string got;
    for (;;) {
        std::string more = read_some(fd, 65536, ms);
        if (more.empty())
            return got;
        got += more;
    }
}

}  // namespace

TEST_F(Monitor, LineErrorsShowTheInjectedNoiseExactly)
{
    make_host(true, TEST_SLOTS, FAULT_MACHINE);
    int fd = port("ttye11");
    ASSERT_GE(fd, 0);
    make_raw(fd);
    start_menu();
    open_monitor();
    // E flips the grid to the line error counts; the hint line stays.
    type_key(app, "E");
    ASSERT_TRUE(wait_screen_text(app, "Line errors since the reset")) << session_report(app);
    EXPECT_TRUE(wait_screen_text(app, " Device       Framing   Parity  Overrun      Break BufOverr Interval"));
    EXPECT_TRUE(wait_screen_text(app, "PgUp,PgDn:More Ports  Home:Reset Count  Esc:Exit  Enter:Port Status"));
    ASSERT_TRUE(wait_text(app, PORT_ROW, FRAMING_COL, "         0"));
    // 1000 characters through the loopback plug: every tenth comes back
    // corrupted, and exactly those count as framing errors.
    send(fd, std::string(1000, 'A'));
    std::string back = read_some(fd, 1000, 2000);
    ASSERT_EQ(back.size(), 1000u);
    size_t corrupted = 0;
    for (char c : back)
        corrupted += c != 'A';
    EXPECT_EQ(corrupted, 100u);
    EXPECT_EQ(back[9], static_cast<char>(0xBE));
    // The refresh that sees the last of them shows the count and its change
    // in the interval, which is also the interval's total of all kinds.
    ASSERT_TRUE(wait_for(
        app, [](const Console &c) { return cell_text(c, PORT_ROW, FRAMING_COL, 10).rfind("100 +", 0) == 0; }, 6.0))
        << session_report(app);
    ASSERT_TRUE(wait_quiet(app, 200));
    std::string change = cell_text(app.console, PORT_ROW, FRAMING_COL, 10).substr(5);
    EXPECT_GE(atoi(change.c_str()), 1);
    EXPECT_EQ(cell_text(app.console, PORT_ROW, ALL_COL, 8), change);
    for (int col : {PARITY_COL, OVERRUN_COL, BUFFER_COL})
        EXPECT_EQ(cell_text(app.console, PORT_ROW, col, 8), "0") << col;
    EXPECT_EQ(cell_text(app.console, PORT_ROW, BREAK_COL, 10), "0");
    // The other ports have none.
    EXPECT_EQ(cell_text(app.console, PORT_ROW + 3, FRAMING_COL, 10), "0");
    // One refresh later the count stays and the change is gone.
    ASSERT_TRUE(wait_for(
        app, [](const Console &c) { return cell_text(c, PORT_ROW, FRAMING_COL, 10) == "100"; }, 6.0));
    ASSERT_TRUE(wait_quiet(app, 200));
    EXPECT_EQ(cell_text(app.console, PORT_ROW, ALL_COL, 8), "0");
    // Home resets them; E again shows the traffic with its headings.
    type_key(app, keys::home);
    ASSERT_TRUE(wait_text(app, PORT_ROW, FRAMING_COL, "         0"));
    type_key(app, "e");
    ASSERT_TRUE(wait_screen_text(app, " Device    Char Count  Throughput(BPS)  Char Count  Throughput(BPS)"));
    EXPECT_EQ(console_find(app.console, "Line errors"), -1);
}

TEST_F(Monitor, LineErrorsOfAnOverrunAndABreak)
{
    make_host(true, TEST_SLOTS, FAULT_MACHINE);
    int fd = port("ttye13");
    ASSERT_GE(fd, 0);
    make_raw(fd);
    start_menu();
    open_monitor();
    type_key(app, "E");
    ASSERT_TRUE(wait_screen_text(app, "Line errors since the reset"));
    // Port 3's program does not read while 300000 characters come back
    // through its plug: what finds no room is lost, each one an overrun.
    size_t written = 0;
    std::string block(4096, 'o');
    for (int tries = 0; written < 300000 && tries < 20000; tries++) {
        ssize_t w = write(fd, block.data(), std::min(block.size(), 300000 - written));
        if (w > 0)
            written += static_cast<size_t>(w);
        else
            usleep(1000);
    }
    ASSERT_EQ(written, 300000u);
    usleep(500 * 1000);
    size_t received = drain(fd, 300).size();
    ASSERT_LT(received, written);
    uint32_t counts[LINE_ERROR_KINDS] = {};
    ASSERT_GE(ask_driver(host, REQ_LINE_ERRORS, 2, 0, counts, sizeof counts), 0);
    EXPECT_EQ(counts[ERR_OVERRUN], written - received);
    ASSERT_TRUE(wait_for(
        app,
        [&](const Console &c) {
            return strtol(console_text(c, PORT_ROW + 2, OVERRUN_COL, 8).c_str(), nullptr, 10) ==
                   static_cast<long>(written - received);
        },
        6.0))
        << session_report(app) << " lost " << written - received;
    // A break on port 4's plug counts there.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Line errors") < 0; }));
    start_menu();
    open_monitor();
    type_key(app, keys::down);
    type_key(app, keys::down);
    type_key(app, keys::down);
    ASSERT_TRUE(wait_cursor(4));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye14/E14  "));
    type_key(app, "B");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return result_line(c) == "Break (0.25 s) sent"; }));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "PgDn:Next") < 0; }));
    type_key(app, "E");
    ASSERT_TRUE(wait_screen_text(app, "Line errors since the reset"));
    // The monitor was opened before the break: it counts since that reset.
    EXPECT_TRUE(wait_for(
        app,
        [](const Console &c) { return strtol(console_text(c, PORT_ROW + 3, BREAK_COL, 10).c_str(), nullptr, 10) == 1; },
        6.0))
        << session_report(app);
}

TEST_F(Monitor, LineErrorsOfAStoppedDriverAreNotAvailable)
{
    make_host(true);
    start_menu();
    open_monitor();
    type_key(app, "E");
    ASSERT_TRUE(wait_text(app, PORT_ROW, FRAMING_COL, "         0"));
    ASSERT_TRUE(host_halt(host)) << host.log;
    ASSERT_TRUE(wait_screen_text(app, "Open /dev/q7a8 failure!", 6.0));
    type_key(app, "x");
    // Never a zero the driver did not give.
    ASSERT_TRUE(wait_for(
        app,
        [](const Console &c) {
            return cell_text(c, PORT_ROW, FRAMING_COL, 10) == "n/a" && cell_text(c, PORT_ROW + 7, ALL_COL, 8) == "n/a";
        },
        6.0))
        << session_report(app);
    for (int col : {PARITY_COL, OVERRUN_COL, BUFFER_COL})
        EXPECT_EQ(cell_text(app.console, PORT_ROW + 2, col, 8), "n/a") << col;
    EXPECT_EQ(cell_text(app.console, PORT_ROW + 2, BREAK_COL, 10), "n/a");
}

TEST_F(Monitor, AFlappingLineShowsInTheStatusView)
{
    make_host(true, TEST_SLOTS, FAULT_MACHINE);
    start_menu();
    open_monitor();
    for (int k = 0; k < 4; k++)
        type_key(app, keys::down);
    ASSERT_TRUE(wait_cursor(5));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye15/E15  "));
    // DSR and DCD are up 5 seconds and down 5 seconds; CTS stays.  The view
    // reads the port every 3 to 4.2 seconds, so each half shows.
    EXPECT_TRUE(wait_lines("ON", "OFF", "OFF", 11.0));
    EXPECT_TRUE(wait_lines("ON", "ON", "ON", 11.0));
    EXPECT_TRUE(wait_lines("ON", "OFF", "OFF", 11.0));
}

TEST_F(Monitor, LineErrorsAreReadWithoutOpeningAPort)
{
    make_host(true);
    // The pseudo-terminal behind port 1's node: an opening of the port
    // would show on it.
    char *pty = realpath(host_file(host, "/dev/ttye11").c_str(), nullptr);
    ASSERT_NE(pty, nullptr);
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, pty, IN_OPEN), 0);
    free(pty);
    start_menu();
    open_monitor();
    type_key(app, "E");
    ASSERT_TRUE(wait_text(app, PORT_ROW, FRAMING_COL, "         0"));
    ASSERT_TRUE(next_refresh());
    ASSERT_TRUE(next_refresh());
    char buf[4096];
    EXPECT_LT(read(watch, buf, sizeof buf), 0) << "the monitor opened the port";
    close(watch);
}

TEST_F(Monitor, ARefusedBreakOrModemLineIsToldSo)
{
    // A node that is no terminal: nothing there answers a break or a modem
    // line, and the view says so instead of telling of success.
    ASSERT_NO_FATAL_FAILURE(open_status_of_a_fifo_node());
    const struct {
        const char *key;
        const char *result;
    } cases[] = {
        {"B", "Break: driver refused"},
        {"l", "Long break: driver refused"},
        {"D", "DTR: driver refused"},
        {"r", "RTS: driver refused"},
    };
    for (const auto &c : cases) {
        type_key(app, c.key);
        EXPECT_TRUE(wait_for(app, [&](const Console &con) { return console_find(con, c.result) >= 0; }))
            << c.key << "\n"
            << session_report(app);
    }
}

namespace {

// The driver stand-in of an e2e host, stopped (SIGSTOP) on request and
// always let go again, so that the host halts.
struct StoppedDriver {
    int pid = 0;
    explicit StoppedDriver(const E2eHost &host)
    {
        std::ifstream in(host_file(host, "/.ruvahost/dev/45/pid"));
        in >> pid;
    }
    ~StoppedDriver() { go(); }
    void stop()
    {
        if (pid > 1)
            kill(pid, SIGSTOP);
    }
    void go()
    {
        if (pid > 1)
            kill(pid, SIGCONT);
    }
};

// Seconds of the monotonic clock.
double monotonic_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST_F(Monitor, StoppedDriverIsToldAndEscLeavesEachScreenWithinItsBound)
{
    struct Case {
        const char *what;
        const char *open;     // keys after the monitor shows
        const char *showing;  // text of the screen once open
        const char *left;     // text that shows once Esc left it
        bool boxed;           // the notice is a box a key takes away (else the status view's result line)
    };
    const Case cases[] = {
        {"monitor", "", "Interval 3 sec <+/->", MAIN_MENU_ITEM, true},
        {"line errors", "E", "Line errors since the reset", MAIN_MENU_ITEM, true},
        {"status view", "\r", " Device Name  ", "Interval 3 sec <+/->", false},
    };
    make_host(true);
    StoppedDriver driver(host);
    ASSERT_GT(driver.pid, 1);
    const double bound = DEVICE_ANSWER_BOUND_MS / 1000.0;
    auto gone = [](const Console &s) { return console_find(s, "not answering") < 0; };
    start_menu();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open_monitor();
        if (*c.open)
            type_key(app, c.open);
        ASSERT_TRUE(wait_screen_text(app, c.showing)) << session_report(app);
        // Stopped: the screen tells so within a refresh and the bound.
        driver.stop();
        ASSERT_TRUE(wait_screen_text(app, "driver not answering", 3 + bound + 2)) << session_report(app);
        if (c.boxed)
            type_key(app, "x");
        // Going again, then stopped once more just after a refresh: Esc while
        // the next refresh waits for the driver leaves within a second of
        // the bound.
        driver.go();
        ASSERT_TRUE(wait_for(app, gone, 8.0)) << session_report(app);
        if (c.boxed) {
            ASSERT_TRUE(next_refresh());
        } else {
            // A DTR change reads the port again at once.
            type_key(app, "D");
            ASSERT_TRUE(wait_screen_text(app, "DTR OFF")) << session_report(app);
        }
        driver.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(3300));
        double pressed = monotonic_s();
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_for(
            app, [&](const Console &s) { return console_find(s, c.showing) < 0 && console_find(s, c.left) >= 0; },
            bound + 3))
            << session_report(app);
        EXPECT_LE(monotonic_s() - pressed, bound + 1.0);
        driver.go();
        if (!c.boxed) {
            // Back in the monitor, which may yet tell what it found.
            ASSERT_TRUE(wait_quiet(app, 500));
            if (console_find(app.console, "not answering") >= 0)
                type_key(app, "x");
            type_key(app, keys::esc);
            ASSERT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM)) << session_report(app);
        }
    }
}

TEST_F(Monitor, OneEscAtTheDriverNotAnsweringNoticeLeavesTheMonitorAndTheEView)
{
    make_host(true);
    StoppedDriver driver(host);
    ASSERT_GT(driver.pid, 1);
    start_menu();
    for (const char *view : {"", "E"}) {
        SCOPED_TRACE(*view ? "line errors" : "monitor");
        open_monitor();
        if (*view)
            type_key(app, view);
        driver.stop();
        ASSERT_TRUE(wait_screen_text(app, "driver not answering", 3 + DEVICE_ANSWER_BOUND_MS / 1000.0 + 2))
            << session_report(app);
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM, 2 + DEVICE_ANSWER_BOUND_MS / 1000.0)) << session_report(app);
        EXPECT_EQ(console_find(app.console, "Interval 3 sec"), -1) << session_report(app);
        driver.go();
        ASSERT_TRUE(wait_quiet(app, 300));
    }
}
