// Driver stand-in: the nodes, the requests of the board family, the ports
// and their far ends, seen through the platform layer's device requests as
// the programs see them; boot, halt and the stand-in's safety nets.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/ruvahost/hostctl.h"
#include "host/tree/build_state.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/machine.h"
#include "host/tree/paths.h"
#include "host_fixture.h"
#include "platform/device.h"
#include "platform/device_wire.h"
#include "platform/host.h"
#include "platform/termio.h"
#include "tests/support/host_configure.h"

namespace {

using DriverTest = HostTest;

// Opens a host node as the programs do.
int open_node(const std::string &name)
{
    return device_open(host_path("/dev/" + name).c_str(), O_RDWR | TIO_O_NDELAY);
}

// Reads a little-endian value of size bytes.
uint32_t le(const unsigned char *p, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

// The port counters read from the control node; false when it cannot be opened.
bool counters(uint32_t rx[32], uint32_t tx[32])
{
    int fd = open_node("q7a8");
    if (fd < 0)
        return false;
    unsigned char rec[260] = {0};
    int rc = device_request(fd, REQ_PORT_COUNTERS, 0, 260, rec);
    device_close(fd);
    for (int p = 0; p < 32; p++) {
        rx[p] = le(rec + 4 + 4 * p, 4);
        tx[p] = le(rec + 132 + 4 * p, 4);
    }
    return rc >= 0;
}

// The line status of an open port (-1 when the request fails).
int lines(int fd)
{
    int32_t v = 0;
    if (device_request(fd, REQ_LINE_STATUS, 0, 4, &v) < 0)
        return -1;
    return v;
}

// Waits until the line status of an open port is want (the stand-in sees an
// open or close of the far end a moment later).
int lines_become(int fd, int want)
{
    int v = -1;
    for (int i = 0; i < 100 && (v = lines(fd)) != want; i++)
        usleep(10000);
    return v;
}

// Writes the machine file.
void set_machine(const std::string &dir, const std::string &text)
{
    ASSERT_EQ(write_file(path_join(dir, "machine"), text), 0);
}

TEST_F(DriverTest, NodesGiveEnxioUntilTheDriverRunsAndAfterHalt)
{
    create(true);
    int fd = open_node("q7a8");
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ENXIO);
    ASSERT_EQ(boot(), 0);
    int pid = driver_pid(dir);
    ASSERT_GT(pid, 0);
    fd = open_node("q7a8");
    ASSERT_GE(fd, 0) << strerror(errno);
    device_close(fd);
    // A second boot of a running host is refused and changes nothing.
    EXPECT_NE(boot(), 0);
    EXPECT_EQ(driver_pid(dir), pid);
    ASSERT_EQ(halt(), 0);
    EXPECT_TRUE(process_ends(pid, 1000));
    EXPECT_FALSE(path_exists(at(".ruvahost/dev")));  // no socket, no links
    EXPECT_FALSE(path_exists(at("dev/remote")));
    fd = open_node("q7a8");
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_TRUE(path_exists(at("dev/q7a8")));  // the node itself stays
}

TEST_F(DriverTest, PciReplyOfTheDefaultMachine)
{
    create(true);
    ASSERT_EQ(boot(), 0);
    int fd = open_node("q7a8");
    ASSERT_GE(fd, 0);
    unsigned char r[132];
    memset(r, 0xAA, sizeof r);
    ASSERT_GE(device_request(fd, REQ_PCI_INFO, 2, 132, r), 0);
    device_close(fd);
    EXPECT_EQ(le(r, 2), 2u);      // count
    EXPECT_EQ(le(r + 2, 2), 0u);  // bus, device of entry 0
    EXPECT_EQ(le(r + 4, 2), 14u);
    EXPECT_EQ(le(r + 6, 2), 0u);  // entry 1
    EXPECT_EQ(le(r + 8, 2), 16u);
    EXPECT_EQ(le(r + 34, 2), 7u);  // types
    EXPECT_EQ(le(r + 36, 2), 9u);
    EXPECT_EQ(le(r + 50, 2), 11u);  // interrupts
    EXPECT_EQ(le(r + 52, 2), 10u);
    EXPECT_EQ(le(r + 68, 4), 0xE000u);  // I/O addresses
    EXPECT_EQ(le(r + 72, 4), 0xE400u);
    for (int i = 10; i < 34; i++)  // unused entries are zero
        EXPECT_EQ(r[i], 0) << i;
}

TEST_F(DriverTest, RequestsOfTheWrongSizeOrKindAreRefused)
{
    create(true);
    configure_and_boot(isa_slot1());
    int ctl = open_node("q7a8");
    ASSERT_GE(ctl, 0);
    unsigned char buf[260];
    memset(buf, 0x55, sizeof buf);
    EXPECT_LT(device_request(ctl, REQ_PCI_INFO, 2, 100, buf), 0);
    EXPECT_LT(device_request(ctl, REQ_PORT_COUNTERS, 0, 259, buf), 0);
    EXPECT_LT(device_request(ctl, 0x999, 0, 4, buf), 0);
    EXPECT_EQ(buf[0], 0x55);  // a refused request leaves the record alone
    device_close(ctl);
    int port = open_node("ttye11");
    ASSERT_GE(port, 0);
    EXPECT_LT(device_request(port, REQ_PCI_INFO, 2, 132, buf), 0);
    device_close(port);
}

TEST_F(DriverTest, LoopbackReturnsWhatIsWrittenAndCountsBothWays)
{
    create(true);
    configure_and_boot(isa_slot1());
    int fd = open_node("ttye13");
    ASSERT_GE(fd, 0) << strerror(errno);
    // The port behaves as a terminal: 9600 8N1 to start with.
    TermModes m;
    ASSERT_EQ(term_get(fd, m), 0);
    EXPECT_EQ(m.cflag & TIO_CBAUD, TIO_B9600);
    EXPECT_EQ(m.cflag & TIO_CSIZE, TIO_CS8);
    EXPECT_EQ(m.cflag & TIO_PARENB, 0u);
    std::string text = "hello, loopback";
    write_all(fd, text);
    EXPECT_EQ(read_for(fd, text.size(), 2000), text);
    uint32_t rx[32], tx[32];
    ASSERT_TRUE(counters(rx, tx));
    EXPECT_EQ(rx[2], text.size());
    EXPECT_EQ(tx[2], text.size());
    for (int p = 0; p < 32; p++) {
        if (p != 2) {
            EXPECT_EQ(rx[p] + tx[p], 0u) << p;
        }
    }
    EXPECT_EQ(lines(fd), 7);
    device_close(fd);
    // The node with modem control is the same port.
    fd = open_node("ttyE13");
    ASSERT_GE(fd, 0);
    write_all(fd, "ab");
    EXPECT_EQ(read_for(fd, 2, 2000), "ab");
    device_close(fd);
    ASSERT_TRUE(counters(rx, tx));
    EXPECT_EQ(rx[2], text.size() + 2);
    EXPECT_EQ(tx[2], text.size() + 2);
}

TEST_F(DriverTest, QueueCountsFollowTheQueues)
{
    create(true);
    configure_and_boot(isa_slot1());
    int fd = open_node("ttye11");
    ASSERT_GE(fd, 0);
    write_all(fd, std::string(300, 'x'));
    int32_t in = 0, out = -1;
    for (int i = 0; i < 100 && in < 300; i++) {
        usleep(10000);
        ASSERT_GE(device_request(fd, REQ_INPUT_QUEUE, 0, 4, &in), 0);
    }
    EXPECT_EQ(in, 300);
    ASSERT_GE(device_request(fd, REQ_OUTPUT_QUEUE, 0, 4, &out), 0);
    EXPECT_EQ(out, 0);  // all gone out to the plug
    EXPECT_EQ(read_for(fd, 300, 2000).size(), 300u);
    ASSERT_GE(device_request(fd, REQ_INPUT_QUEUE, 0, 4, &in), 0);
    EXPECT_EQ(in, 0);
    device_close(fd);
}

TEST_F(DriverTest, FarEndsCarryDataAndLines)
{
    create(true);
    set_machine(dir,
                "board 1 isa 1 0x180 5\n"
                "port 1.1 null 1.2\n"
                "port 1.3 remote\n"
                "port 1.4 unplugged\n");
    configure_and_boot(isa_slot1());

    // Unplugged: lines off; what is sent is counted and lost.
    int u = open_node("ttye14");
    ASSERT_GE(u, 0);
    EXPECT_EQ(lines(u), 0);
    write_all(u, "lost");
    EXPECT_EQ(read_for(u, 1, 200), "");
    device_close(u);

    // Null modem: the lines follow the other port's open; data crosses.
    int a = open_node("ttye11");
    ASSERT_GE(a, 0);
    EXPECT_EQ(lines_become(a, 0), 0);
    int b = open_node("ttyE12");
    ASSERT_GE(b, 0);
    EXPECT_EQ(lines_become(a, 7), 7);
    EXPECT_EQ(lines_become(b, 7), 7);
    write_all(a, "over the cable");
    EXPECT_EQ(read_for(b, 14, 2000), "over the cable");
    write_all(b, "back");
    EXPECT_EQ(read_for(a, 4, 2000), "back");
    device_close(b);
    EXPECT_EQ(lines_become(a, 0), 0);
    device_close(a);

    // Remote end: a pseudo-terminal under /dev/remote, by machine place and
    // by the port's node name.
    int p = open_node("ttye13");
    ASSERT_GE(p, 0);
    EXPECT_EQ(lines_become(p, 0), 0);
    std::string link = path_join(dir, "dev/remote/b1p3");
    ASSERT_TRUE(path_exists(link));
    ASSERT_TRUE(path_exists(path_join(dir, "dev/remote/ttye13")));
    int r = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(r, 0);
    EXPECT_EQ(lines_become(p, 7), 7);
    write_all(p, "to the terminal");
    EXPECT_EQ(read_for(r, 15, 2000), "to the terminal");
    write_all(r, "typed");
    EXPECT_EQ(read_for(p, 5, 2000), "typed");
    close(r);
    EXPECT_EQ(lines_become(p, 0), 0);
    device_close(p);

    uint32_t rx[32], tx[32];
    ASSERT_TRUE(counters(rx, tx));
    EXPECT_EQ(tx[3], 4u);  // unplugged
    EXPECT_EQ(rx[3], 0u);
    EXPECT_EQ(tx[0], 14u);  // null modem, both sides
    EXPECT_EQ(rx[1], 14u);
    EXPECT_EQ(tx[1], 4u);
    EXPECT_EQ(rx[0], 4u);
    EXPECT_EQ(tx[2], 15u);  // remote
    EXPECT_EQ(rx[2], 5u);
}

TEST_F(DriverTest, ABoardTheMachineLacksStaysDark)
{
    create(true);
    Tunables t = isa_slot1();
    t.boardType[1] = 2;  // a Q7A4 ISA board at 0x200: not in the machine
    t.baseAddr[1] = 0x200;
    t.irq[1] = 7;
    configure_and_boot(t);
    EXPECT_TRUE(path_exists(at("dev/ttyf11")));
    int fd = open_node("ttyf11");
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ENXIO);
    fd = open_node("ttye11");
    EXPECT_GE(fd, 0);
    device_close(fd);
    std::string status;
    ASSERT_EQ(read_file(at(".ruvahost/q7a8d.status"), status), 0);
    EXPECT_NE(status.find("slot 2 (ttyf): dark"), std::string::npos) << status;
}

TEST_F(DriverTest, ADriverNotInTheKernelIsNotLoaded)
{
    create(true);
    std::string out;
    ASSERT_EQ(tool("idinstall", {"-d", "q7a8"}, at("tmp/ruva/q7a8"), out), 0) << out;
    ASSERT_EQ(boot(), 0);  // the pending rebuild runs first
    EXPECT_FALSE(rebuild_flag_set(dir));
    EXPECT_EQ(driver_pid(dir), 0);
    int fd = open_node("q7a8");
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_FALSE(host_reboot_pending(dir));
}

TEST_F(DriverTest, BootCarriesOutAPendingRebuild)
{
    create(true);
    ASSERT_EQ(boot(), 0);
    EXPECT_FALSE(host_reboot_pending(dir));
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    // The running driver still has no board; the new kernel waits for a reboot.
    EXPECT_LT(open_node("ttye11"), 0);
    EXPECT_TRUE(host_reboot_pending(dir));
    ASSERT_EQ(halt(), 0);
    // A change without a build is built at boot.
    Tunables t = isa_slot1();
    t.boardType[0] = 0;
    t.boardType[1] = 1;
    t.baseAddr[1] = 0x180;
    t.irq[1] = 5;
    ASSERT_EQ(host_configure(dir, t, err), 0) << err;
    ASSERT_EQ(write_file(at("etc/conf/pack.d/q7a8/space.c"), space_c_text(isa_slot1())), 0);
    mark_rebuild(dir);
    ASSERT_EQ(boot(), 0);
    int fd = open_node("ttye11");
    EXPECT_GE(fd, 0) << strerror(errno);
    device_close(fd);
    EXPECT_FALSE(host_reboot_pending(dir));
}

TEST_F(DriverTest, DriverEndsWhenTheHostDisappears)
{
    create(true);
    ASSERT_EQ(boot(), 0);
    int pid = driver_pid(dir);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(remove_tree(dir), 0);
    EXPECT_TRUE(process_ends(pid, 3000));
}

TEST_F(DriverTest, DriverEndsWithTheProcessItWatches)
{
    create(true);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        pause();
        _exit(0);
    }
    // The watched process never outlives the test, whatever fails.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};
    HostOptions h;
    h.watch_pid = child;
    h.programs = RUVAHOST_DIR;
    ASSERT_EQ(host_boot(dir, h), 0);
    int pid = driver_pid(dir);
    ASSERT_GT(pid, 0);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    reaper.pid = -1;
    EXPECT_TRUE(process_ends(pid, 3000));
}

TEST_F(DriverTest, LongHostPathsReachTheControlSocket)
{
    dir = base + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    create(true);
    ASSERT_EQ(boot(), 0);
    int fd = open_node("q7a8");
    ASSERT_GE(fd, 0) << strerror(errno);
    unsigned char r[132];
    EXPECT_GE(device_request(fd, REQ_PCI_INFO, 2, 132, r), 0);
    device_close(fd);
}

TEST(DeviceNode, ParsesOnlyWellFormedNodes)
{
    struct Case {
        const char *text;
        int ok, major, minor;
    };
    const Case cases[] = {
        {"ruva-node c 45 255\n", 1, 45, 255}, {"ruva-node c 45 0", 1, 45, 0},
        {"ruva-node b 45 0\n", 0, 0, 0},      {"ruva-node c 45 256\n", 0, 0, 0},
        {"ruva-node c -1 3\n", 0, 0, 0},      {"ruva-node c 45 3 junk\n", 0, 0, 0},
        {"other c 45 3\n", 0, 0, 0},          {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        int ma = -1, mi = -1;
        int rc = device_parse_node(c.text, static_cast<int>(strlen(c.text)), ma, mi);
        EXPECT_EQ(rc == 0, c.ok == 1) << c.text;
        if (c.ok) {
            EXPECT_EQ(ma, c.major);
            EXPECT_EQ(mi, c.minor);
        }
    }
}

TEST_F(DriverTest, PlainFilesAndMissingNodesAreNoDevices)
{
    create(false);
    EXPECT_LT(device_open(host_path("/etc/inittab").c_str(), O_RDWR), 0);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_LT(device_open(host_path("/dev/ttye11").c_str(), O_RDWR), 0);
    EXPECT_EQ(errno, ENOENT);
    int32_t v;
    EXPECT_LT(device_request(-1, REQ_LINE_STATUS, 0, 4, &v), 0);
}

}  // namespace

namespace {

// Milliseconds of the monotonic clock.
long long mono_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

TEST_F(DriverTest, StoppedDriverAnswersNothingWithinTheBoundAndNoAnswerGoesAstray)
{
    create(true);
    configure_and_boot(isa_slot1());
    int pid = driver_pid(dir);
    ASSERT_GT(pid, 1);
    int control = open_node("q7a8");
    int port = open_node("ttye13");
    ASSERT_GE(control, 0);
    ASSERT_GE(port, 0);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // The first request waits its bound, not the 15 s its time-out of 0 means.
    unsigned char rec[260];
    long long t0 = mono_ms();
    EXPECT_EQ(device_request(control, REQ_PORT_COUNTERS, 0, 260, rec), -1);
    EXPECT_EQ(errno, ETIME);
    long long waited = mono_ms() - t0;
    EXPECT_GE(waited, DEVICE_ANSWER_BOUND_MS - 50);
    EXPECT_LE(waited, DEVICE_ANSWER_BOUND_MS + 500);
    // Then a silent driver is not waited for again at length, not even once
    // its queue of connections is full (each port request connects anew).
    t0 = mono_ms();
    for (int i = 0; i < 40; i++) {
        int32_t v = -1;
        EXPECT_EQ(device_request(port, REQ_LINE_STATUS, 0, 4, &v), -1);
        EXPECT_EQ(errno, ETIME);
    }
    EXPECT_LE(mono_ms() - t0, 40 * 300);
    // Going again: the late answer of the counters is not taken for the
    // answer of the next request on the same descriptor.
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    unsigned char pci[132];
    memset(pci, 0xAA, sizeof pci);
    ASSERT_EQ(device_request(control, REQ_PCI_INFO, 0, 132, pci), 0) << strerror(errno);
    EXPECT_EQ(le(pci, 2), 2u);  // the default machine's two PCI boards
    int32_t v = -1;
    EXPECT_EQ(device_request(port, REQ_LINE_STATUS, 0, 4, &v), 0);
    device_close(control);
    device_close(port);
}

namespace {

// Connects a raw client to the control socket of the host's driver (major
// 45), as any program of the stand-in's user can.  Returns the socket or -1.
int raw_client(const std::string &dir)
{
    std::string nodedir = dir + "/.ruvahost/dev/45";
    int d = open(nodedir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d < 0)
        return -1;
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/255", d);
    int rc = s < 0 ? -1 : connect(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
    close(d);
    if (rc != 0 && s >= 0) {
        close(s);
        s = -1;
    }
    return s;
}

// The number of descriptors process pid holds.
int descriptors_of(int pid)
{
    return static_cast<int>(list_dir("/proc/" + std::to_string(pid) + "/fd").size());
}

// The resident memory of process pid in KiB (VmRSS), -1 when unknown.
long resident_kib(int pid)
{
    std::string text;
    if (read_file("/proc/" + std::to_string(pid) + "/status", text) != 0)
        return -1;
    size_t at = text.find("VmRSS:");
    return at == std::string::npos ? -1 : strtol(text.c_str() + at + 6, nullptr, 10);
}

// Asks for the PCI reply on a raw client; true when it came.
bool raw_request(int s)
{
    DeviceWireRequest req{REQ_PCI_INFO, 255, 132, 0};
    if (send(s, &req, sizeof req, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof req))
        return false;
    struct pollfd p {
        s, POLLIN, 0
    };
    if (poll(&p, 1, 3000) != 1)
        return false;
    char buf[sizeof(DeviceWireReply) + 132];
    return recv(s, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf);
}

}  // namespace

TEST_F(DriverTest, IdleClientsNeverLockOutANewOne)
{
    create(true);
    configure_and_boot(isa_slot1());
    int pid = driver_pid(dir);
    ASSERT_GT(pid, 1);
    int port = open_node("ttye13");
    ASSERT_GE(port, 0);
    uint32_t rx[32], tx[32];
    ASSERT_TRUE(counters(rx, tx));
    // Once the stand-in has let go of that client.
    int fds_before = descriptors_of(pid);
    for (int i = 0, last = -1; i < 100 && fds_before != last; i++) {
        last = fds_before;
        usleep(50000);
        fds_before = descriptors_of(pid);
    }
    long rss_before = resident_kib(pid);
    for (int idle : {64, 1000}) {
        SCOPED_TRACE(std::to_string(idle) + " idle clients");
        std::vector<int> clients;
        for (int i = 0; i < idle; i++) {
            int s = raw_client(dir);
            ASSERT_GE(s, 0) << "client " << i;
            clients.push_back(s);
        }
        // The newest idle client and a new one are served, and so are the ports.
        EXPECT_TRUE(raw_request(clients.back()));
        EXPECT_TRUE(counters(rx, tx));
        write_all(port, "still served");
        EXPECT_EQ(read_for(port, 12, 2000), "still served");
        for (int s : clients)
            close(s);
    }
    // Every descriptor of the clients is given back, and the memory with them.
    int fds_after = -1;
    for (int i = 0; i < 100 && fds_after != fds_before; i++) {
        usleep(20000);
        fds_after = descriptors_of(pid);
    }
    EXPECT_EQ(fds_after, fds_before);
    EXPECT_LE(resident_kib(pid), rss_before + 256);
    device_close(port);
}
