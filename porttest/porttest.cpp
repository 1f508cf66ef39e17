// The port test's run on the ports of one board or of every board:
// setting it up, starting it, its passes (sending, receiving, the probes'
// round trips), its figures, the pin phase and its end.  The ports as
// devices are in porttest/ports.cpp, the report file in porttest/file.cpp.
// It draws nothing.
#include "porttest/porttest.h"

#include <cerrno>
#include <ctime>
#include <sys/select.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/exit_undo.h"
#include "porttest/pins.h"
#include "porttest/ports.h"
#include "system/ports.h"

const char PORTTEST_SETTINGS[] = "38400 baud, 8 data bits, no parity, 1 stop bit, no flow control";

namespace {

// How long before the end the ports stop sending, so that what is on the
// way arrives within the test time.
constexpr int DRAIN_MS = 500;

// A gap between two passes beyond this means the run was held.
constexpr int HELD_MS = 500;

// The most characters a port sends ahead of its pace at the start (fewer on
// a slow line: a tenth of a second of it), so that its line always has
// something to carry.
constexpr int AHEAD_MAX = 16;

// True when a read or write failed for good (not for want of data or room).
bool failed_for_good(ssize_t n)
{
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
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
    if (run.send_end_ms > 0)
        run.send_end_ms += gap;
    run.held_ms += gap;
    for (int p = 0; p < run.ports; p++)
        run.port[p].probe_out = false;
}

// The exit's undo of a run: its ports put back.
void restore_at_exit(void *arg)
{
    porttest_close_ports(*static_cast<PortTestRun *>(arg));
}

// Sends what is due on port p at elapsed milliseconds of the run.
void send_due(PortTestRun &run, int p, int64_t elapsed, int64_t now)
{
    PortTestPort &t = run.port[p];
    int ahead = run.line_rate / 10;
    ahead = ahead < 1 ? 1 : ahead > AHEAD_MAX ? AHEAD_MAX : ahead;
    int64_t due = elapsed * run.line_rate * run.options.load / 100 / 1000 + ahead - t.sent;
    if (due <= 0)
        return;
    uint8_t buf[256];
    int n = due > static_cast<int64_t>(sizeof buf) ? static_cast<int>(sizeof buf) : static_cast<int>(due);
    int step = pattern_step(t.fig.self);
    uint8_t mask = t.check.mask;
    for (int i = 0; i < n; i++)
        buf[i] = pattern_byte(step, t.sent + i) & mask;
    ssize_t w = write(t.fd, buf, static_cast<size_t>(n));
    if (w < 0 && failed_for_good(w))
        porttest_end_port(t);
    if (w <= 0)
        return;
    // The byte 0 comes at every index divisible by the pattern's length.
    int64_t period = mask + 1;
    if ((t.sent + w - 1) / period != (t.sent - 1) / period || t.sent == 0) {
        t.probe_out = true;
        t.probe_ms = now;
    }
    t.sent += w;
}

// The port under test with port index g, or null.
PortTestPort *tested_port(PortTestRun &run, int g)
{
    if (g < 0 || g >= MAX_PORTS)
        return nullptr;
    int i = porttest_position(run, g / PORTS_PER_BOARD, g % PORTS_PER_BOARD);
    return i < 0 ? nullptr : &run.port[i];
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
                porttest_end_port(t);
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
            rtt_add(t.rtt, now - from->probe_ms);
        }
        if (listener) {
            PortTestPort *heard = tested_port(run, check_sender(t.check));
            if (heard != nullptr)
                heard->fig.partner = t.fig.self;
        }
    }
}

// Empties port i of the run: its name, a check for the run's frame, no
// figures.
void clear_port(PortTestRun &run, int i, int b, int p)
{
    PortTestPort &t = run.port[i];
    t = PortTestPort{};
    port_pair_name(b, p, t.name, sizeof t.name);
    t.fd = -1;
    const PortTestFrame &frame = porttest_frames[run.options.frame];
    check_start(t.check, frame.parity != 'N', frame.data_bits);
    rtt_clear(t.rtt);
    t.fig.sender = -1;
    t.fig.self = b * PORTS_PER_BOARD + p;
    t.fig.line_rate = run.line_rate;
}

// The pin phase on every port still running and every listener.
void run_pins(PortTestRun &run)
{
    int fds[PIN_PORTS_MAX];
    int count = 0;
    for (int i = 0; i < run.ports; i++)
        fds[count++] = run.port[i].fd;
    for (const PortTestPort &t : run.listener)
        fds[count++] = t.fd;
    uint8_t lines[PIN_PORTS_MAX][PIN_STEPS];
    bool probed[PIN_PORTS_MAX];
    if (pins_probe(fds, count, lines, probed) == 0)
        return;
    for (int i = 0; i < run.ports; i++) {
        if (!probed[i])
            continue;
        int pins = 0;
        for (int s = 0; s < PIN_STEPS; s++)
            pins |= lines[i][s] << (PIN_BITS_PER_STEP * s);
        run.port[i].fig.pins = pins;
    }
}

}  // namespace

// The position of a port in the run.
int porttest_position(const PortTestRun &run, int b, int p)
{
    if (b < 0 || b >= MAX_BOARDS || run.first[b] < 0 || p < 0 || p >= run.count[b])
        return -1;
    return run.first[b] + p;
}

// The next board under test.
int porttest_next_board(const PortTestRun &run, int b, int dir)
{
    for (int n = b + dir; n >= 0 && n < MAX_BOARDS; n += dir)
        if (run.boards & (1 << n))
            return n;
    return -1;
}

// Sets a run up.
void porttest_setup(PortTestRun &run, const PortTestOptions &options)
{
    run.options = options;
    PortTestOptions &o = run.options;
    if (porttest_speed_find(o.speed) < 0)
        o.speed = PORTTEST_SPEED_DEFAULT;
    if (o.frame < 0 || o.frame >= PORTTEST_FRAMES)
        o.frame = PORTTEST_FRAME_DEFAULT;
    if (o.load < 1 || o.load > 100)
        o.load = PORTTEST_LOAD_DEFAULT;
    run.seconds = o.seconds;
    run.line_rate = porttest_line_rate(o.speed, o.frame);
    run.boards = 0;
    run.ports = 0;
    run.board = -1;
    for (int b = 0; b < MAX_BOARDS; b++) {
        run.first[b] = -1;
        run.count[b] = 0;
        bool chosen = o.board == PORTTEST_ALL_BOARDS ? BoardConfig.boardType[b] != 0 : b == o.board;
        if (!chosen)
            continue;
        int n = device_port_count(BoardConfig.boardType[b]);
        n = n < 0 ? 0 : n > PORTS_PER_BOARD ? PORTS_PER_BOARD : n;
        run.boards |= 1 << b;
        if (run.board < 0)
            run.board = b;
        run.first[b] = run.ports;
        run.count[b] = n;
        for (int p = 0; p < n; p++) {
            clear_port(run, run.ports, b, p);
            run.port[run.ports].fig.opened = true;
            run.ports++;
        }
    }
    if (run.board < 0)
        run.board = o.board >= 0 && o.board < MAX_BOARDS ? o.board : 0;
    run.start_ms = run.end_ms = run.send_end_ms = 0;
    run.undo_slot = -1;
    run.stopped = -1;
    run.report[0] = '\0';
    for (PortTestPort &t : run.listener) {
        t = PortTestPort{};
        t.fd = -1;
    }
}

// Sets a run up for the ports of a board.
void porttest_prepare(PortTestRun &run, int board, int seconds)
{
    PortTestOptions o;
    o.board = board;
    o.seconds = seconds;
    porttest_setup(run, o);
}

// Opens and sets the ports; the time starts.
void porttest_start(PortTestRun &run)
{
    for (int b = 0; b < MAX_BOARDS; b++)
        for (int p = 0; p < run.count[b]; p++)
            clear_port(run, run.first[b] + p, b, p);
    if (run.undo_slot < 0)
        run.undo_slot = exit_undo_push(restore_at_exit, &run);
    // A port another program holds is left alone: nothing is set or sent.
    int fds[MAX_PORTS];
    bool busy[MAX_PORTS];
    for (int i = 0; i < run.ports; i++)
        fds[i] = porttest_open_node(run.port[i].fig.self / PORTS_PER_BOARD, run.port[i].fig.self % PORTS_PER_BOARD,
                                    run.port[i].saved);
    device_users(fds, run.ports, busy);
    for (int i = 0; i < run.ports; i++) {
        PortFigures &f = run.port[i].fig;
        f.opened = fds[i] >= 0;
        if (fds[i] >= 0 && busy[i]) {
            device_close(fds[i]);
            f.ended = PORT_END_IN_USE;
            continue;
        }
        f.opened = fds[i] >= 0 && porttest_set_modes(run.port[i], fds[i], run.options);
        if (!f.opened)
            f.ended = PORT_END_OPEN_ERROR;
    }
    porttest_open_listeners(run);
    run.start_ms = clock_ms();
    run.end_ms = run.start_ms + run.seconds * 1000LL;
    run.send_end_ms = 0;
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
    bool sending = now < run.end_ms - DRAIN_MS;
    if (!sending && run.send_end_ms == 0)
        run.send_end_ms = now;
    for (int p = 0; p < run.ports; p++)
        if (run.port[p].fd >= 0 && sending)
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
    // The time the ports have sent so far, for the rate that arrived.
    int64_t until = run.send_end_ms > 0 ? run.send_end_ms : run.last_ms;
    int64_t sending_ms = until - run.start_ms;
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
        f.rtt_count = t.rtt.count;
        f.rtt_min = t.rtt.min;
        f.rtt_max = t.rtt.max;
        f.rtt_sum = t.rtt.sum;
        f.rtt_median = rtt_quantile(t.rtt, 500);
        f.rtt_p99 = rtt_quantile(t.rtt, 990);
        f.line_rate = run.line_rate;
        f.bytes_per_second = sending_ms > 0 ? f.received * 1000 / sending_ms : 0;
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
    if (run.send_end_ms == 0)
        run.send_end_ms = run.last_ms;
    if (run.stopped < 0)
        run_pins(run);
    porttest_close_ports(run);
    exit_undo_pop(run.undo_slot);
    run.undo_slot = -1;
    for (int p = 0; p < run.ports; p++)
        check_finish(run.port[p].check);
    porttest_update(run);
}
