// Ports that behave like serial lines: the nodes any program opens, line
// timing and framing at "lines real", a real terminal device behind a port.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host_fixture.h"
#include "platform/command.h"
#include "platform/device.h"
#include "platform/device_wire.h"
#include "platform/host.h"
#include "platform/termio.h"
#include "tests/support/host_configure.h"

namespace {

// Hosts booted on a machine file of the test's own.
using LinesTest = HostTest;

// Runs a command of this machine, its output into out; the exit status.
int run(const std::vector<std::string> &argv, const std::string &outfile, std::string &out)
{
    CommandSpec c;
    c.argv = argv;
    c.out = outfile;
    c.err = "&1";
    int rc = run_command(c);
    read_file(c.out, out);
    return rc;
}

// Seconds of the monotonic clock.
double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Opens a host node as the programs do.
int open_node(const std::string &name)
{
    return device_open(host_path("/dev/" + name).c_str(), O_RDWR | TIO_O_NDELAY);
}

// Sets a port's speed, character size and parity as the programs do.
void set_line(int fd, uint32_t speed, uint32_t frame)
{
    TermModes m;
    ASSERT_EQ(term_get(fd, m), 0);
    m.cflag = (m.cflag & ~(TIO_CBAUD | TIO_CSIZE | TIO_PARENB | TIO_PARODD)) | speed | frame;
    ASSERT_EQ(term_set(fd, m), 0);
}

// The port counters: received and transmitted by port index.
void counters(uint32_t rx[DRIVER_PORTS], uint32_t tx[DRIVER_PORTS])
{
    int fd = open_node("q7a8");
    ASSERT_GE(fd, 0);
    PortCounters rec{};
    ASSERT_GE(device_request(fd, REQ_PORT_COUNTERS, 0, PORT_COUNTERS_SIZE, &rec), 0);
    device_close(fd);
    memcpy(rx, rec.received, sizeof rec.received);
    memcpy(tx, rec.transmitted, sizeof rec.transmitted);
}

TEST_F(LinesTest, PortNodesOpenAsTerminalsWhileTheDriverRuns)
{
    create(true);
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    // A node deeper down is linked as well, with the "../" its depth needs.
    ASSERT_EQ(make_dirs(at("dev/sub")), 0);
    ASSERT_EQ(write_file(at("dev/sub/port2"), "ruva-node c 45 129\n"), 0);
    ASSERT_EQ(boot(), 0);
    char target[256] = {0};
    ASSERT_GT(readlink(at("dev/sub/port2").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../../.ruvahost/dev/45/129");
    int deep = open(at("dev/sub/port2").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(deep, 0) << strerror(errno);
    EXPECT_TRUE(isatty(deep));
    close(deep);
    // The control node stays a node file.
    struct stat st;
    ASSERT_EQ(lstat(at("dev/q7a8").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::string node = at("dev/ttye11"), out;
    ASSERT_EQ(run({"/bin/stty", "-F", node, "1200"}, base + "/stty.out", out), 0) << out;
    int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_TRUE(isatty(fd));
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), (speed_t)B1200);
    write_all(fd, "plain open");
    EXPECT_EQ(read_for(fd, 10, 2000), "plain open");  // the loopback plug
    close(fd);
    // The programs' own way still leads to the same port.
    int p = device_open(host_path("/dev/ttye11").c_str(), O_RDWR | TIO_O_NDELAY);
    ASSERT_GE(p, 0) << strerror(errno);
    TermModes m;
    ASSERT_EQ(term_get(p, m), 0);
    EXPECT_EQ(m.cflag & TIO_CBAUD, TIO_B1200);
    device_close(p);
    // After the halt the node keeps its form, a link whose target is gone:
    // every program's open fails (ENOENT), the programs' with ENXIO, until
    // the next boot leads it to the port again.
    ASSERT_EQ(halt(), 0);
    for (const char *name : {"dev/ttye11", "dev/sub/port2"}) {
        ASSERT_EQ(lstat(at(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        EXPECT_LT(open(at(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0) << name;
        EXPECT_EQ(errno, ENOENT) << name;
    }
    EXPECT_LT(device_open(host_path("/dev/ttye11").c_str(), O_RDWR | TIO_O_NDELAY), 0);
    EXPECT_EQ(errno, ENXIO);
    ASSERT_EQ(boot(), 0);
    fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_TRUE(isatty(fd));
    close(fd);
}

TEST_F(LinesTest, NodeLinksLeftByADeadDriverAreNoDevices)
{
    create(true);
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    ASSERT_EQ(boot(), 0);
    int pid = driver_pid(dir);
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    ASSERT_TRUE(process_ends(pid, 2000));
    // The link stays behind, but leads to no driver.
    struct stat st;
    ASSERT_EQ(lstat(at("dev/ttye11").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_LT(open_node("ttye11"), 0);
    EXPECT_EQ(errno, ENXIO);
    // The next boot leads the link to the port again.
    ASSERT_EQ(boot(), 0);
    int fd = open_node("ttye11");
    EXPECT_GE(fd, 0) << strerror(errno);
    device_close(fd);
    // A link of another form is not taken for a node.
    ASSERT_EQ(symlink("../.ruvahost/dev/45/0/../1", at("dev/odd").c_str()), 0);
    EXPECT_LT(open_node("odd"), 0);
    ASSERT_EQ(halt(), 0);
    ASSERT_EQ(lstat(at("dev/ttye11").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_LT(open_node("ttye11"), 0);
    EXPECT_EQ(errno, ENXIO);
}

TEST_F(LinesTest, NodesRemadeWhileTheDriverRunsLeadToThePorts)
{
    create(true);
    std::string err, out;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    ASSERT_EQ(boot(), 0);
    // As the registration does: the nodes removed, then made again.
    ASSERT_EQ(unlink(at("dev/ttye11").c_str()), 0);
    ASSERT_EQ(tool("idmknod", {}, dir, out), 0) << out;
    char target[256] = {0};
    ASSERT_GT(readlink(at("dev/ttye11").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../.ruvahost/dev/45/0");
    ASSERT_GT(readlink(at("dev/ttyE12").c_str(), target, sizeof target - 1), 0);  // left as it was
    EXPECT_STREQ(target, "../.ruvahost/dev/45/129");
    int fd = open(at("dev/ttye11").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << strerror(errno);
    close(fd);
}

TEST(NodeLink, ParsesOnlyTheDriversForm)
{
    struct Case {
        const char *target;
        int ok, major, minor;
    };
    const Case cases[] = {
        {"../.ruvahost/dev/45/0", 1, 45, 0},     {"../../../.ruvahost/dev/45/159", 1, 45, 159},
        {".ruvahost/dev/45/0", 0, 0, 0},         {"/.ruvahost/dev/45/0", 0, 0, 0},
        {"../.ruvahost/dev/45/256", 0, 0, 0},    {"../.ruvahost/dev/45/0/", 0, 0, 0},
        {"../.ruvahost/dev/45", 0, 0, 0},        {"../.ruvahost/dev//0", 0, 0, 0},
        {"../x/../.ruvahost/dev/45/0", 0, 0, 0}, {"/dev/pts/3", 0, 0, 0},
    };
    for (const Case &c : cases) {
        int ma = -1, mi = -1;
        EXPECT_EQ(device_parse_node_link(c.target, ma, mi) == 0, c.ok == 1) << c.target;
        if (c.ok) {
            EXPECT_EQ(ma, c.major);
            EXPECT_EQ(mi, c.minor);
        }
    }
}

// Reads total characters from fd and returns the seconds the last four
// fifths of them took to come (the first fifth lets the line settle).
double time_of_last_four_fifths(int fd, size_t total)
{
    size_t got = 0;
    double mark = 0, end = 0;
    while (got < total) {
        std::string part = read_for(fd, 1, 2000);
        if (part.empty()) {
            ADD_FAILURE() << "nothing more after " << got;
            return 0;
        }
        got += part.size();
        if (mark == 0 && got >= total / 5)
            mark = now_s();
        end = now_s();
    }
    return end - mark;
}

TEST_F(LinesTest, RealLineCarriesWhatItsSpeedAllows)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\nport 1.2 remote\n");
    int fd = open_node("ttye11");
    ASSERT_GE(fd, 0);
    set_line(fd, TIO_B9600, TIO_CS8);
    const size_t total = 2400;
    write_all(fd, std::string(total, 'u'));
    // The output queue holds what the line has not yet taken (the kernel
    // hands the written bytes on a moment later).
    int32_t queued = 0;
    for (int i = 0; i < 20 && queued <= 2000; i++) {
        usleep(5000);
        ASSERT_GE(device_request(fd, REQ_OUTPUT_QUEUE, 0, 4, &queued), 0);
    }
    EXPECT_GT(queued, 2000);
    // Out and back through the loopback plug: 1920 characters at 960 a
    // second take 2 seconds, within 2 %.
    EXPECT_NEAR(time_of_last_four_fifths(fd, total), 1920.0 / 960.0, 0.04);
    uint32_t rx[32], tx[32];
    counters(rx, tx);
    EXPECT_EQ(rx[0], total);
    EXPECT_EQ(tx[0], total);
    device_close(fd);

    // Towards a port the line is as slow: what a terminal program sends from
    // the remote end arrives at the port's speed and frame, here 4800 7E2
    // (start, 7 data bits, parity, 2 stop bits: 436 characters a second).
    int port = open_node("ttye12");
    ASSERT_GE(port, 0);
    set_line(port, TIO_B4800, TIO_CS7 | TIO_PARENB | TIO_CSTOPB);
    int remote = open(at("dev/remote/b1p2").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(remote, 0);
    struct termios raw;
    ASSERT_EQ(tcgetattr(remote, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(remote, TCSANOW, &raw), 0);
    usleep(150000);  // the stand-in sees the remote end open
    write_all(remote, std::string(1090, 'r'));
    EXPECT_NEAR(time_of_last_four_fifths(port, 1090), 872.0 / (4800.0 / 11.0), 0.04);
    close(remote);
    device_close(port);
}

TEST_F(LinesTest, RealLineCutsToTheCharacterSizeAndKeepsTheFrame)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\n");
    struct Case {
        uint32_t frame;
        unsigned char sent, got;
    };
    const Case cases[] = {
        {TIO_CS7 | TIO_PARENB, 0xC1, 0x41},
        {TIO_CS7, 0xFF, 0x7F},
        {TIO_CS6, 0xFF, 0x3F},
        {TIO_CS5, 0xE3, 0x03},
        {TIO_CS8, 0xC1, 0xC1},
    };
    int fd = open_node("ttye12");
    ASSERT_GE(fd, 0);
    for (const Case &c : cases) {
        set_line(fd, TIO_B38400, c.frame);
        // The port keeps the frame it was given, though the pseudo-terminal
        // behind it knows only 8 bits without parity.
        TermModes m;
        ASSERT_EQ(term_get(fd, m), 0);
        EXPECT_EQ(m.cflag & (TIO_CSIZE | TIO_PARENB), c.frame);
        write_all(fd, std::string(1, static_cast<char>(c.sent)));
        std::string back = read_for(fd, 1, 2000);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(static_cast<unsigned char>(back[0]), c.got) << std::hex << static_cast<int>(c.sent);
    }
    device_close(fd);
}

TEST_F(LinesTest, NullModemBetweenPortsSetDifferentlyGarbles)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\nport 1.1 null 1.3\n");
    int a = open_node("ttye11");
    int b = open_node("ttye13");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    usleep(150000);  // the stand-in sees both ends open
    struct Case {
        uint32_t speed_b, frame_b;
        std::string got;  // "AB" sent from port 1.1 at 38400 8N1
    };
    const Case cases[] = {
        {TIO_B38400, TIO_CS8, "AB"},
        {TIO_B9600, TIO_CS8, "\xBE\xBD"},                // another speed
        {TIO_B38400, TIO_CS7 | TIO_PARENB, "\x3E\x3D"},  // another frame, cut to 7 bits
        {TIO_B38400, TIO_CS7, "\x3E\x3D"},               // another size
    };
    set_line(a, TIO_B38400, TIO_CS8);
    uint32_t rx0[32], tx0[32];
    counters(rx0, tx0);
    for (const Case &c : cases) {
        set_line(b, c.speed_b, c.frame_b);
        write_all(a, "AB");
        EXPECT_EQ(read_for(b, 2, 2000), c.got);
    }
    uint32_t rx[32], tx[32];
    counters(rx, tx);
    EXPECT_EQ(rx[2] - rx0[2], 8u);  // garbled characters are received characters
    EXPECT_EQ(tx[0] - tx0[0], 8u);
    // ... and the status (ruvahost status) counts them.
    std::string status;
    for (int i = 0; i < 50 && status.find("garbled") == std::string::npos; i++) {
        usleep(20000);
        read_file(at(".ruvahost/q7a8d.status"), status);
    }
    EXPECT_NE(status.find("port 1.3 (ttye13): 6 characters received garbled"), std::string::npos) << status;
    device_close(a);
    device_close(b);
}

TEST_F(LinesTest, DeviceFarEndCarriesBothWaysAndItsLines)
{
    // The "real device": a pseudo-terminal pair of this machine; the port is
    // relayed to its slave side, the test plays the far end on its master.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The device is named by a link that goes with it (once gone, its
    // pseudo-terminal's number may soon be another program's).
    std::string slave = base + "/serial";
    ASSERT_EQ(symlink(ptsname(master), slave.c_str()), 0);
    struct termios raw;
    ASSERT_EQ(tcgetattr(master, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(master, TCSANOW, &raw), 0);
    boot_with_machine("board 1 isa 1 0x180 5\nport 1.3 device " + slave + "\n");
    int port = open_node("ttye13");
    ASSERT_GE(port, 0);
    // A pseudo-terminal answers no TIOCMGET: its lines are on while it is there.
    int32_t lines = -1;
    ASSERT_GE(device_request(port, REQ_LINE_STATUS, 0, 4, &lines), 0);
    EXPECT_EQ(lines, 7);
    // The device takes the port's speed.
    set_line(port, TIO_B1200, TIO_CS8);
    speed_t speed = 0;
    for (int i = 0; i < 100 && speed != B1200; i++) {
        usleep(10000);
        struct termios t;
        ASSERT_EQ(tcgetattr(master, &t), 0);
        speed = cfgetospeed(&t);
    }
    EXPECT_EQ(speed, (speed_t)B1200);
    write_all(port, "to the device");
    EXPECT_EQ(read_for(master, 13, 2000), "to the device");
    write_all(master, "from the device");
    EXPECT_EQ(read_for(port, 15, 2000), "from the device");
    // The device hangs up: the lines go off.
    unlink(slave.c_str());
    close(master);
    for (int i = 0; i < 100 && lines != 0; i++) {
        usleep(10000);
        ASSERT_GE(device_request(port, REQ_LINE_STATUS, 0, 4, &lines), 0);
    }
    EXPECT_EQ(lines, 0);
    uint32_t rx[32], tx[32];
    counters(rx, tx);
    EXPECT_EQ(tx[2], 13u);
    EXPECT_EQ(rx[2], 15u);
    device_close(port);
}

// A pseudo-terminal pair of this machine, raw, standing for a real device:
// the master descriptor; the slave's name into slave.
int device_pair(std::string &slave)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return -1;
    slave = ptsname(master);
    return master;
}

// The line status of port 1.3 while open: 7 when the device far end is
// there, 0 when the port stayed unplugged.
int port13_lines()
{
    int port = open_node("ttye13");
    if (port < 0)
        return -1;
    int32_t lines = -1;
    if (device_request(port, REQ_LINE_STATUS, 0, 4, &lines) < 0)
        lines = -1;
    device_close(port);
    return lines;
}

TEST_F(LinesTest, DeviceFromAMachineFileOthersCouldHaveChangedIsRefused)
{
    struct Case {
        const char *what;
        const char *path;  // relative to the test's directory: "host/machine", "host" or ""
        mode_t mode;
    };
    const Case cases[] = {
        {"the file writable by all", "host/machine", 0666}, {"the file writable by its group", "host/machine", 0664},
        {"its directory writable by all", "host", 0777},    {"its directory writable by its group", "host", 0775},
        {"a directory above writable by all", "", 0777},
    };
    std::string slave;
    int master = device_pair(slave);
    ASSERT_GE(master, 0);
    create(true);
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    ASSERT_EQ(write_file(at("machine"), "board 1 isa 1 0x180 5\nport 1.3 device " + slave + "\n", 0644), 0);
    // The same file in a private directory is taken.
    ASSERT_EQ(boot(), 0);
    EXPECT_EQ(port13_lines(), 7);
    ASSERT_EQ(halt(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = base + "/" + c.path;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (geteuid() == 0 && std::string(c.path) != "host/machine") {
            // Root boots no kernel image below a directory others can
            // write: the host does not come up at all.
            EXPECT_NE(boot(), 0);
            ASSERT_EQ(chmod(path.c_str(), st.st_mode & 07777), 0);
            continue;
        }
        ASSERT_EQ(boot(), 0);
        EXPECT_EQ(port13_lines(), 0);  // unplugged
        std::string log;
        read_file(at(".ruvahost/q7a8d.log"), log);
        EXPECT_NE(log.find("refused"), std::string::npos) << log;
        ASSERT_EQ(halt(), 0);
        ASSERT_EQ(chmod(path.c_str(), st.st_mode & 07777), 0);
    }
    EXPECT_EQ(read_for(master, 1, 100), "");
    close(master);
}

TEST_F(LinesTest, MachineFileSwappedWhileBootingRelaysNothing)
{
    // Another user who can write the host's directory exchanges the machine
    // file with one of their own naming their terminal, over and over, while
    // the host boots 40 times.  Their file is writable by others (as a file
    // of another user is, for this check), the host's own is private.
    std::string slave;
    int master = device_pair(slave);
    ASSERT_GE(master, 0);
    create(true);
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    ASSERT_EQ(write_file(at("machine"), "board 1 isa 1 0x180 5\nport 1.3 unplugged\n", 0644), 0);
    ASSERT_EQ(write_file(at("machine.theirs"), "board 1 isa 1 0x180 5\nport 1.3 device " + slave + "\n", 0666), 0);
    ASSERT_EQ(chmod(at("machine.theirs").c_str(), 0666), 0);
    pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        std::string a = at("machine"), b = at("machine.theirs");
        for (;;)
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
    int relayed = 0, booted = 0;
    for (int i = 0; i < 40; i++) {
        if (boot() != 0)
            continue;
        booted++;
        if (port13_lines() == 7)
            relayed++;
        halt();
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_GT(booted, 30);
    EXPECT_EQ(relayed, 0) << "relayed to the other user's terminal in " << relayed << " of " << booted << " boots";
    EXPECT_EQ(read_for(master, 1, 100), "");
    close(master);
}

TEST_F(LinesTest, PicocomOnAPortNodeTalksToTheRemoteEnd)
{
    if (access("/usr/bin/picocom", X_OK) != 0)
        GTEST_SKIP() << "picocom is not installed (Debian package picocom)";
    boot_with_machine("board 1 isa 1 0x180 5\nport 1.2 remote\n");
    int remote = open(at("dev/remote/b1p2").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(remote, 0);
    struct termios raw;
    ASSERT_EQ(tcgetattr(remote, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(remote, TCSANOW, &raw), 0);
    int term = -1;
    pid_t pid = forkpty(&term, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string node = at("dev/ttye12");
        execl("/usr/bin/picocom", "picocom", "-q", "-b", "9600", "--exit-after", "3000", node.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    // picocom's terminal: what it shows is read, what is typed is written.
    fcntl(term, F_SETFL, O_NONBLOCK);
    usleep(500000);
    write_all(term, "typed");
    EXPECT_EQ(read_for(remote, 5, 3000), "typed");
    write_all(remote, "answer");
    std::string shown;
    for (int i = 0; i < 30 && shown.find("answer") == std::string::npos; i++)
        shown += read_for(term, 1, 100);
    EXPECT_NE(shown.find("answer"), std::string::npos) << shown;
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; i++)
        usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status)) << "picocom did not end";
    close(term);
    close(remote);
}

// tio, left on a port node across a halt and a boot, waits while the host is
// down (the node's open fails) and reconnects once the driver is back.
TEST_F(LinesTest, TioOnAPortNodeReconnectsAfterABoot)
{
    if (access("/usr/bin/tio", X_OK) != 0)
        GTEST_SKIP() << "tio is not installed (Debian package tio)";
    boot_with_machine("board 1 isa 1 0x180 5\n");
    int term = -1;
    pid_t pid = forkpty(&term, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string node = at("dev/ttye11");
        execl("/usr/bin/tio", "tio", "-b", "9600", node.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    fcntl(term, F_SETFL, O_NONBLOCK);
    std::string shown;
    // Reads what tio shows until it holds text (from the offset) or ms passed.
    auto wait_for = [&](const std::string &text, size_t from, int ms) {
        for (int i = 0; i < ms / 100 && shown.find(text, from) == std::string::npos; i++)
            shown += read_for(term, 1 << 16, 100);
        return shown.find(text, from);
    };
    ASSERT_NE(wait_for("Connected", 0, 5000), std::string::npos) << shown;
    write_all(term, "one");  // the loopback plug brings it back to tio's screen
    EXPECT_NE(wait_for("one", 0, 3000), std::string::npos) << shown;
    ASSERT_EQ(halt(), 0);
    size_t down = shown.size();
    EXPECT_NE(wait_for("Disconnected", 0, 5000), std::string::npos) << shown;
    usleep(1500000);  // tio tries the node while the host is down
    shown += read_for(term, 1 << 16, 100);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "tio ended while the host was down: " << shown.substr(down);
    ASSERT_EQ(boot(), 0);
    size_t up = shown.size();
    EXPECT_NE(wait_for("Connected", up, 8000), std::string::npos) << shown.substr(down);
    write_all(term, "two");
    EXPECT_NE(wait_for("two", up, 3000), std::string::npos) << shown.substr(up);
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; i++)
        usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(term);
}

}  // namespace
