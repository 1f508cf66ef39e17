// The port test's run on the ports of a board: opening and setting them,
// sending, receiving, putting them back, and its report file.  It draws
// nothing.
#include "monitor/porttest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/command.h"
#include "platform/device.h"
#include "platform/exit_undo.h"
#include "platform/host.h"
#include "platform/write_all.h"
#include "system/ports.h"

const char PORTTEST_REPORT_PREFIX[] = "/tmp/porttest-";
const char PORTTEST_SETTINGS[] = "38400 baud, 8 data bits, no parity, 1 stop bit, no flow control";

namespace {

// The test's line: 38400 8N1 without flow control.
constexpr uint32_t TEST_SPEED = TIO_B38400;
constexpr int TEST_CHARS_PER_SECOND = 3840;  // start, 8 data bits, stop

// How long before the end the ports stop sending, so that what is on the
// way arrives within the test time.
constexpr int DRAIN_MS = 500;

// A gap between two passes beyond this means the run was held.
constexpr int HELD_MS = 500;

// Opens the node of port p of board and takes its settings into saved; the
// descriptor or -1.
int open_node(int board, int p, TermModes &saved)
{
    char name[8];
    port_node_name(board * 16 + p * 2, name);
    std::string path = std::string("/dev/") + name;
    int fd = device_open(host_path(path).c_str(), O_RDWR | TIO_O_NDELAY);
    if (fd < 0) {
        port_node_name(board * 16 + p * 2 + 1, name);
        path = std::string("/dev/") + name;
        fd = device_open(host_path(path).c_str(), O_RDWR | TIO_O_NDELAY);
    }
    if (fd < 0)
        return -1;
    if (term_get(fd, saved) != 0) {
        device_close(fd);
        return -1;
    }
    return fd;
}

// Sets port t, open as fd, to the test's settings; false (fd closed) when
// it cannot.
bool set_test_modes(PortTestPort &t, int fd)
{
    // From here on the exit's undo knows the port and what it had.
    t.fd = fd;
    TermModes m = t.saved;
    m.iflag = TIO_INPCK | TIO_PARMRK;
    m.oflag = 0;
    m.lflag = 0;
    m.cflag = TEST_SPEED | TIO_CS8 | TIO_CREAD | TIO_CLOCAL;
    m.cc[TIO_VMIN] = 1;
    m.cc[TIO_VTIME] = 0;
    if (term_set(t.fd, m) != 0) {
        term_set(t.fd, t.saved);
        device_close(t.fd);
        t.fd = -1;
        return false;
    }
    term_flush(t.fd, TIO_FLUSH_BOTH);
    return true;
}

// Puts every port back as it was and closes it.
void close_test_ports(PortTestRun &run)
{
    for (int i = 0; i < PORTS_PER_BOARD + MAX_PORTS; i++) {
        PortTestPort &t = i < PORTS_PER_BOARD ? run.port[i] : run.listener[i - PORTS_PER_BOARD];
        if (t.fd < 0 || (i < PORTS_PER_BOARD && i >= run.ports))
            continue;
        term_flush(t.fd, TIO_FLUSH_BOTH);
        term_set(t.fd, t.saved);
        device_close(t.fd);
        t.fd = -1;
    }
}

// True when the driver still answers on its control node.
bool driver_answers()
{
    std::string path = std::string("/dev/") + DRIVER_NAME;
    int fd = device_open(host_path(path).c_str(), O_RDWR);
    if (fd < 0)
        return false;
    device_close(fd);
    return true;
}

// True when a read or write failed for good (not for want of data or room).
bool failed_for_good(ssize_t n)
{
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Ends port p's part of the run after a read or write failed for good: put
// back as far as it still can be and closed, with the reason.
void end_port(PortTestPort &t)
{
    t.fig.ended = driver_answers() ? PORT_END_HANGUP : PORT_END_DRIVER_GONE;
    int fd = t.fd;
    t.fd = -1;
    term_set(fd, t.saved);
    device_close(fd);
}

// Takes the time of now into the run; a gap since the time taken before
// beyond what the program meant to wait (waited) and HELD_MS is a hold.
void take_time(PortTestRun &run, int64_t now, int waited)
{
    int64_t gap = now - run.last_ms;
    run.last_ms = now;
    if (gap <= waited + HELD_MS)
        return;
    run.start_ms += gap;
    run.end_ms += gap;
    run.held_ms += gap;
    for (int p = 0; p < run.ports; p++)
        run.port[p].probe_out = false;
}

// The exit's undo of a run: its ports put back.
void restore_at_exit(void *arg)
{
    close_test_ports(*static_cast<PortTestRun *>(arg));
}

// Sends what is due on port p at elapsed milliseconds of the run.
void send_due(PortTestRun &run, int p, int64_t elapsed, int64_t now)
{
    PortTestPort &t = run.port[p];
    int64_t due = elapsed * TEST_CHARS_PER_SECOND * 9 / 10 / 1000 + 16 - t.sent;
    if (due <= 0)
        return;
    uint8_t buf[256];
    int n = due > static_cast<int64_t>(sizeof buf) ? static_cast<int>(sizeof buf) : static_cast<int>(due);
    int step = pattern_step(run.board * PORTS_PER_BOARD + p);
    for (int i = 0; i < n; i++)
        buf[i] = pattern_byte(step, t.sent + i);
    ssize_t w = write(t.fd, buf, static_cast<size_t>(n));
    if (w < 0 && failed_for_good(w))
        end_port(t);
    if (w <= 0)
        return;
    // The byte 0 comes at every index divisible by 256.
    if ((t.sent + w - 1) / 256 != (t.sent - 1) / 256 || t.sent == 0) {
        t.probe_out = true;
        t.probe_ms = now;
    }
    t.sent += w;
}

// The port of the board under test with port index g, or null.
PortTestPort *tested_port(PortTestRun &run, int g)
{
    if (g < 0 || g / PORTS_PER_BOARD != run.board || g % PORTS_PER_BOARD >= run.ports)
        return nullptr;
    return &run.port[g % PORTS_PER_BOARD];
}

// Reads what waits on port t (under test, or a listener) and checks it.
void receive(PortTestRun &run, PortTestPort &t, bool listener, int64_t now)
{
    uint8_t buf[1024];
    for (;;) {
        ssize_t n = read(t.fd, buf, sizeof buf);
        if (failed_for_good(n)) {
            // A listener that fails is only closed.
            if (listener) {
                device_close(t.fd);
                t.fd = -1;
            } else {
                end_port(t);
            }
        }
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; i++) {
            if (!check_byte(t.check, buf[i]) || listener)
                continue;
            PortTestPort *from = tested_port(run, check_sender(t.check));
            if (from == nullptr || !from->probe_out)
                continue;
            from->probe_out = false;
            int64_t rtt = now - from->probe_ms;
            PortFigures &f = t.fig;
            if (f.rtt_count == 0 || rtt < f.rtt_min)
                f.rtt_min = rtt;
            if (rtt > f.rtt_max)
                f.rtt_max = rtt;
            f.rtt_sum += rtt;
            f.rtt_count++;
        }
        if (listener) {
            PortTestPort *heard = tested_port(run, check_sender(t.check));
            if (heard != nullptr)
                heard->fig.partner = t.fig.self;
        }
    }
}

// Opens the ports of the other configured boards to listen on them.
void open_listeners(PortTestRun &run)
{
    int fds[MAX_PORTS];
    bool busy[MAX_PORTS];
    for (int g = 0; g < MAX_PORTS; g++) {
        PortTestPort &t = run.listener[g];
        t = PortTestPort{};
        t.fd = -1;
        fds[g] = -1;
        check_start(t.check, false);
        t.fig.self = g;
        int b = g / PORTS_PER_BOARD, p = g % PORTS_PER_BOARD;
        int type = BoardConfig.boardType[b];
        if (b == run.board || type == 0 || p >= device_port_count(type))
            continue;
        fds[g] = open_node(b, p, t.saved);
    }
    device_users(fds, MAX_PORTS, busy);
    for (int g = 0; g < MAX_PORTS; g++) {
        if (fds[g] >= 0 && busy[g])
            device_close(fds[g]);
        else if (fds[g] >= 0)
            set_test_modes(run.listener[g], fds[g]);
    }
}

}  // namespace

// Sets a run up for the ports of a board.
void porttest_prepare(PortTestRun &run, int board, int seconds)
{
    run.board = board;
    run.seconds = seconds;
    run.ports = device_port_count(BoardConfig.boardType[board]);
    if (run.ports > PORTS_PER_BOARD)
        run.ports = PORTS_PER_BOARD;
    if (run.ports < 0)
        run.ports = 0;
    run.start_ms = run.end_ms = 0;
    run.undo_slot = -1;
    run.stopped = -1;
    run.report[0] = '\0';
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        PortTestPort &t = run.port[p];
        t = PortTestPort{};
        port_pair_name(board, p, t.name, sizeof t.name);
        t.fd = -1;
        check_start(t.check, false);
        t.fig.sender = -1;
        t.fig.self = board * PORTS_PER_BOARD + p;
        t.fig.opened = true;
    }
    for (PortTestPort &t : run.listener) {
        t = PortTestPort{};
        t.fd = -1;
    }
}

// Opens and sets the ports; the time starts.
void porttest_start(PortTestRun &run)
{
    for (int p = 0; p < run.ports; p++) {
        PortTestPort &t = run.port[p];
        t = PortTestPort{};
        port_pair_name(run.board, p, t.name, sizeof t.name);
        t.fd = -1;
        check_start(t.check, false);
        t.fig.sender = -1;
        t.fig.self = run.board * PORTS_PER_BOARD + p;
    }
    if (run.undo_slot < 0)
        run.undo_slot = exit_undo_push(restore_at_exit, &run);
    // A port another program holds is left alone: nothing is set or sent.
    int fds[PORTS_PER_BOARD];
    bool busy[PORTS_PER_BOARD];
    for (int p = 0; p < run.ports; p++)
        fds[p] = open_node(run.board, p, run.port[p].saved);
    device_users(fds, run.ports, busy);
    for (int p = 0; p < run.ports; p++) {
        PortFigures &f = run.port[p].fig;
        f.opened = fds[p] >= 0;
        if (fds[p] >= 0 && busy[p]) {
            device_close(fds[p]);
            f.ended = PORT_END_IN_USE;
            continue;
        }
        f.opened = fds[p] >= 0 && set_test_modes(run.port[p], fds[p]);
        if (!f.opened)
            f.ended = PORT_END_OPEN_ERROR;
    }
    open_listeners(run);
    run.start_ms = clock_ms();
    run.end_ms = run.start_ms + run.seconds * 1000LL;
    run.last_ms = run.start_ms;
    run.held_ms = 0;
    run.started = static_cast<int64_t>(time(nullptr));
    run.stopped = -1;
    run.report[0] = '\0';
}

// One pass of the running test.
int porttest_pass(PortTestRun &run, int watch_fd, int wait_ms)
{
    int64_t now = clock_ms();
    take_time(run, now, 0);
    for (int p = 0; p < run.ports; p++)
        if (run.port[p].fd >= 0 && now < run.end_ms - DRAIN_MS)
            send_due(run, p, now - run.start_ms, now);
    fd_set rd;
    FD_ZERO(&rd);
    int top = -1;
    if (watch_fd >= 0) {
        FD_SET(watch_fd, &rd);
        top = watch_fd;
    }
    for (int p = 0; p < run.ports; p++)
        if (run.port[p].fd >= 0) {
            FD_SET(run.port[p].fd, &rd);
            if (run.port[p].fd > top)
                top = run.port[p].fd;
        }
    for (const PortTestPort &t : run.listener)
        if (t.fd >= 0) {
            FD_SET(t.fd, &rd);
            if (t.fd > top)
                top = t.fd;
        }
    struct timeval wait = {0, wait_ms * 1000};
    int n = select(top + 1, &rd, nullptr, nullptr, &wait);
    // A signal's notice may have held the program inside the wait.
    now = clock_ms();
    take_time(run, now, wait_ms);
    if (n <= 0)
        return 0;
    for (int p = 0; p < run.ports; p++)
        if (run.port[p].fd >= 0 && FD_ISSET(run.port[p].fd, &rd))
            receive(run, run.port[p], false, now);
    for (PortTestPort &t : run.listener)
        if (t.fd >= 0 && FD_ISSET(t.fd, &rd))
            receive(run, t, true, now);
    return watch_fd >= 0 && FD_ISSET(watch_fd, &rd) ? 1 : 0;
}

// True when the test time is over.
bool porttest_time_over(const PortTestRun &run)
{
    bool running = false;
    for (int p = 0; p < run.ports; p++)
        running = running || run.port[p].fd >= 0;
    return !running || run.last_ms >= run.end_ms;
}

// Milliseconds since the start.
int64_t porttest_elapsed_ms(const PortTestRun &run)
{
    return clock_ms() - run.start_ms;
}

// Takes the figures of every port.
void porttest_update(PortTestRun &run)
{
    for (int p = 0; p < run.ports; p++) {
        PortTestPort &t = run.port[p];
        PortFigures &f = t.fig;
        f.opened = t.fd >= 0 || f.opened;
        f.sent = t.sent;
        f.received = t.check.received;
        f.corrupted = t.check.corrupted;
        f.parity = t.check.parity;
        f.framing = t.check.framing;
        f.heard = check_sender(t.check);
        PortTestPort *from = tested_port(run, f.heard);
        f.sender = from != nullptr ? f.heard % PORTS_PER_BOARD : -1;
        f.lost = from != nullptr ? lost_characters(from->sent, f.received) : 0;
    }
}

// Marks a run stopped.
void porttest_stop(PortTestRun &run)
{
    int64_t elapsed = porttest_elapsed_ms(run);
    run.stopped = static_cast<int>((elapsed < 0 ? 0 : elapsed) / 1000);
}

// Ends a run.
void porttest_finish(PortTestRun &run)
{
    close_test_ports(run);
    exit_undo_pop(run.undo_slot);
    run.undo_slot = -1;
    for (int p = 0; p < run.ports; p++)
        check_finish(run.port[p].check);
    porttest_update(run);
}

namespace {

// Creates the report file of a run under the first name not taken; the
// descriptor, or -1 with errno set.
int create_report(PortTestRun &run)
{
    time_t t = static_cast<time_t>(run.started);
    struct tm tmv;
    gmtime_r(&t, &tmv);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
    for (int n = 1; n < 100; n++) {
        char suffix[8] = "";
        if (n > 1)
            snprintf(suffix, sizeof suffix, "-%d", n);
        snprintf(run.report, sizeof run.report, "%s%d-%s%s.ruva", PORTTEST_REPORT_PREFIX, run.board + 1, stamp, suffix);
        struct stat st;
        if (host_lstat(run.report, &st) == 0)
            continue;
        if (errno != ENOENT)
            return -1;
        return create_output_file(run.report);
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// Writes the report of a run.
int porttest_write_report(PortTestRun &run)
{
    time_t started = static_cast<time_t>(run.started);
    struct tm tmv;
    char date[64];
    gmtime_r(&started, &tmv);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &tmv);
    int type = BoardConfig.boardType[run.board];
    ReportHeader h{date, run.board + 1, type >= 0 && type <= BOARD_TYPE_MAX ? board_type_names[type] : "NONE",
                   PORTTEST_SETTINGS, run.seconds};
    h.held = static_cast<int>(run.held_ms / 1000);
    h.stopped = run.stopped;
    const char *names[PORTS_PER_BOARD];
    PortFigures figs[PORTS_PER_BOARD];
    for (int p = 0; p < run.ports; p++) {
        names[p] = run.port[p].name;
        figs[p] = run.port[p].fig;
    }
    std::string text = porttest_report(h, names, figs, run.ports);
    int fd = create_report(run);
    if (fd < 0)
        return -1;
    bool ok = write_all(fd, text.data(), text.size()) == 0;
    ok = close(fd) == 0 && ok;
    return ok ? 0 : -2;
}
