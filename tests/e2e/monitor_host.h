// The host and the program the end-to-end tests of port monitoring share:
// an installed host whose driver slots are configured and built for a test
// machine (board 1 an ISA Q7A8 with 8 ports, port 2 unplugged; board 2 a PCI
// Q7A4 with 4 ports), booted on request, ruvaadm on it, and the screen
// positions of the monitor.
//
// The monitor's window is columns 5 to 74, rows 4 to 20: the time line on
// row 5, the headings on rows 6 to 8, ports 1 to 8 on rows 10 to 17, the hint
// on row 19.  The status view is columns 25 to 55, rows 6 to 22, its rows on
// rows 9 to 18 with the values from column 40.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"
#include "tests/e2e/live_host.h"

// Screen rows and columns of the monitor.
inline constexpr int TIME_ROW = 5;
inline constexpr int PORT_ROW = 10;  // port 1; port p is on PORT_ROW + p - 1
inline constexpr int DEVICE_COL = 6;
inline constexpr int RX_COUNT_COL = 17;
inline constexpr int RX_INTERVAL_COL = 28;
inline constexpr int RX_AVERAGE_COL = 37;
inline constexpr int TX_COUNT_COL = 46;
inline constexpr int TX_INTERVAL_COL = 57;
inline constexpr int TX_AVERAGE_COL = 66;

// Screen rows and the value column of the status view.
inline constexpr int STATUS_FIRST_ROW = 9;  // " Device Name  "
inline constexpr int STATUS_LABEL_COL = 26;
inline constexpr int STATUS_VALUE_COL = 41;

inline const char MAIN_MENU_ITEM[] = " Basic configuration    ";

// What a driver slot of the test host is configured with.
struct Slot {
    int type;
    unsigned addr;
    int irq;
    int bus, device;  // PCI boards
    int ports;
};

// The machine file of the test host.
inline const char TEST_MACHINE[] =
    "board 1 isa 1 0x180 5\n"
    "board 2 pci 0 14 8 0xE000 11\n"
    "port 1.2 unplugged\n";

inline const std::vector<Slot> TEST_SLOTS = {
    {1, 0x180, 5, 0, 0, 8},
    {8, 0xE000, 11, 0, 14, 4},
};

// Runs a program of the host with RUVA_ROOT set; returns its exit status.
inline int run_host_tool(const E2eHost &host, const std::string &path, const std::vector<std::string> &args,
                         std::string *output)
{
    std::string log = host.dir + "/tool.log";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("RUVA_ROOT", host.root.c_str(), 1);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    std::ifstream in(log);
    output->append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Configures the driver slots on an installed host the way the registration
// does (space.c, System and Node descriptions, nodes) and builds the kernel
// with the host's own idtools, so that the next boot makes the boards live.
inline bool configure_slots(E2eHost &host, const std::vector<Slot> &slots, std::string *log)
{
    std::string space = host_read(host, "/etc/conf/pack.d/q7a8/space.c");
    SpaceBoards boards = {{0, 0, 0, 0}, {"0x0", "0x0", "0x0", "0x0"}, {0, 0, 0, 0}};
    int bus[4] = {0, 0, 0, 0}, dev[4] = {0, 0, 0, 0};
    std::string system, node = "q7a8\tq7a8\tc\t255\n";
    char buf[160];
    for (size_t b = 0; b < slots.size() && b < 4; b++) {
        snprintf(buf, sizeof buf, "0x%X", slots[b].addr);
        boards.addresses[b] = buf;
        boards.irqs[b] = slots[b].irq;
        bus[b] = slots[b].bus;
        dev[b] = slots[b].device;
        boards.types[b] = slots[b].type;
        int itype = slots[b].type >= 7 ? 4 : 1;
        snprintf(buf, sizeof buf, "q7a8\tY\t255\t7\t%d\t%d\t0\t0\t0\t0\t-1\n", itype, slots[b].irq);
        system += buf;
        for (int p = 1; p <= slots[b].ports; p++) {
            int minor = static_cast<int>(b) * 8 + p - 1;
            snprintf(buf, sizeof buf, "q7a8\ttty%c1%d\tc\t%d\nq7a8\ttty%c1%d\tc\t%d\n", static_cast<char>('e' + b), p,
                     minor, static_cast<char>('E' + b), p, minor + 128);
            node += buf;
        }
    }
    bool ok = set_space_boards(space, boards);
    snprintf(buf, sizeof buf, "Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{%d,%d},{%d,%d},{%d,%d},{%d,%d}};", bus[0],
             dev[0], bus[1], dev[1], bus[2], dev[2], bus[3], dev[3]);
    ok = ok && replace_line(space, "Q7A8_PCI_DevInfo q7a8_PciInfo", buf);
    if (!ok) {
        *log = "space.c of the installed host has an unexpected layout";
        return false;
    }
    std::ofstream(host_file(host, "/etc/conf/pack.d/q7a8/space.c"), std::ios::trunc) << space;
    std::ofstream(host_file(host, "/etc/conf/sdevice.d/q7a8"), std::ios::trunc) << system;
    std::ofstream(host_file(host, "/etc/conf/node.d/q7a8"), std::ios::trunc) << node;
    for (const char *tool : {"idresadd", "idmknod", "idbuild"}) {
        std::vector<std::string> args;
        if (std::string(tool) == "idresadd")
            args.push_back("q7a8");
        if (run_host_tool(host, host_file(host, std::string("/etc/conf/bin/") + tool), args, log) != 0)
            return false;
    }
    return true;
}

// Opens a port as any program of this machine can while the driver runs:
// its node is a link that leads to the port's terminal.
inline int open_port(const E2eHost &host, const std::string &name)
{
    return open(host_file(host, "/dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

// Ports 1 and 3 of board 1 joined by a null-modem cable, port 4 with a
// remote end; the rest as in the test machine.
inline const char CABLE_MACHINE[] =
    "board 1 isa 1 0x180 5\n"
    "board 2 pci 0 14 8 0xE000 11\n"
    "port 1.2 unplugged\n"
    "port 1.1 null 1.3\n"
    "port 1.4 remote\n";

// The test machine with faults: noise on port 1.1, overruns on port 1.3, a
// flapping line on port 1.5.
inline const char FAULT_MACHINE[] =
    "board 1 isa 1 0x180 5\n"
    "board 2 pci 0 14 8 0xE000 11\n"
    "port 1.2 unplugged\n"
    "fault 1.1 noise 10\n"
    "fault 1.3 overrun\n"
    "fault 1.5 flap 5\n";

// Columns of the line error counts (E): the figure columns of the monitor.
inline constexpr int FRAMING_COL = RX_COUNT_COL;
inline constexpr int PARITY_COL = RX_INTERVAL_COL;
inline constexpr int OVERRUN_COL = RX_AVERAGE_COL;
inline constexpr int BREAK_COL = TX_COUNT_COL;
inline constexpr int BUFFER_COL = TX_INTERVAL_COL;
inline constexpr int ALL_COL = TX_AVERAGE_COL;

// A cell of the monitor without its padding.
inline std::string cell_text(const Console &c, int row, int col, int width)
{
    std::string v = console_text(c, row, col, width);
    size_t a = v.find_first_not_of(' ');
    size_t b = v.find_last_not_of(' ');
    return a == std::string::npos ? "" : v.substr(a, b - a + 1);
}

// A test of the monitor on the test host: the host made by make_host, the
// program started by start_menu; port descriptors the test holds are closed
// in the teardown.
class MonitorHost : public E2eTest {
protected:
protected:
    std::vector<int> ports;  // port descriptors the test holds
    int program_uid = -1;    // the user ruvaadm runs as (-1: as the harness)

    void TearDown() override
    {
        for (int fd : ports)
            close(fd);
        E2eTest::TearDown();
    }

    // An installed host with the test machine, its slots configured and built;
    // booted when boot is set.
    void make_host(bool boot, const std::vector<Slot> &slots = TEST_SLOTS, const std::string &machine = TEST_MACHINE)
    {
        ASSERT_TRUE(start_host(true));
        std::ofstream(host_file(host, "/machine"), std::ios::trunc) << machine;
        std::string log;
        ASSERT_TRUE(configure_slots(host, slots, &log)) << log;
        if (boot) {
            ASSERT_TRUE(host_boot(host)) << host.log;
        }
    }

    // Starts ruvaadm and waits for its main menu.
    void start_menu()
    {
        SessionOptions opts = ruvaadm_options();
        opts.uid = program_uid;
        ASSERT_TRUE(start_program(opts));
        ASSERT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM));
    }

    // Chooses " Port monitoring " in the main menu.
    void choose_monitoring()
    {
        type_key(app, "p");
        type_key(app, keys::enter);
    }

    // Chooses " Port monitoring " and waits for the monitor of board 1.
    void open_monitor()
    {
        choose_monitoring();
        ASSERT_TRUE(wait_screen_text(app, "Interval 3 sec <+/->")) << session_report(app);
        ASSERT_TRUE(wait_text(app, PORT_ROW, DEVICE_COL, "ttye11/E11"));
    }
};
