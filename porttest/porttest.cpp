// The port test's run on the ports of one board or of every board:
// setting it up, starting it, its passes (sending, receiving, the probes'
// round trips), its figures, the pin phase and its end.  The ports as
// devices are in porttest/ports.cpp, the report file in porttest/file.cpp.
// It draws nothing.
#include "porttest/porttest.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/select.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/exit_undo.h"
#include "porttest/pins.h"
#include "porttest/ports.h"
#include "system/driver_counts.h"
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

// The exit's undo of a run: its ports put back, and the report of a run
// the program's end cut short written, saying how it ended.
void restore_at_exit(void *arg)
{
    PortTestRun &run = *static_cast<PortTestRun *>(arg);
    bool cut_short = !run.finished;
    if (cut_short) {
        porttest_stop(run);
        run.ended = exit_undo_why();
        if (run.send_end_ms == 0)
            run.send_end_ms = run.last_ms;
    }
    porttest_close_ports(run);
    if (!cut_short)
        return;
    run.finished = true;
    for (int p = 0; p < run.ports; p++)
        check_finish(run.port[p].check);
    porttest_update(run);
    porttest_write_report(run);
}

// The fault path's undo of a run: every open port's terminal modes put
// back with async-signal-safe calls (the driver's frame is not asked: no
// request is safe there).
void restore_at_fault(void *arg)
{
    PortTestRun &run = *static_cast<PortTestRun *>(arg);
    for (int i = 0; i < MAX_PORTS + MAX_PORTS; i++) {
        const PortTestPort &t = i < MAX_PORTS ? run.port[i] : run.listener[i - MAX_PORTS];
        if (t.fd >= 0 && (i >= MAX_PORTS || i < run.ports))
            term_set_plain(t.fd, t.saved);
    }
}

// Takes the run's registrations with the exit away.
void drop_undo(PortTestRun &run)
{
    exit_undo_pop(run.undo_slot);
    run.undo_slot = -1;
    exit_undo_pop_fault(run.fault_slot);
    run.fault_slot = -1;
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
    t.driver_framing = t.driver_parity = -1;
}

// Lets go of the ports an earlier run in run could not put back: tried once
// more, then closed as they are.
void let_go(PortTestRun &run)
{
    bool any = false;
    for (int i = 0; i < MAX_PORTS + MAX_PORTS; i++) {
        const PortTestPort &t = i < MAX_PORTS ? run.port[i] : run.listener[i - MAX_PORTS];
        any = any || (t.fd >= 0 && t.unrestored);
    }
    if (!any || porttest_put_back(run) == 0)
        return;
    for (int i = 0; i < MAX_PORTS + MAX_PORTS; i++) {
        PortTestPort &t = i < MAX_PORTS ? run.port[i] : run.listener[i - MAX_PORTS];
        if (t.fd >= 0 && t.unrestored)
            porttest_leave_port(t);
        t.unrestored = false;
    }
    drop_undo(run);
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

// How often the running ports are looked at for a program that opened one.
constexpr int USERS_EVERY_MS = 1000;

// Takes the driver's counts of the ports' openings into run; false when
// it does not give them.
bool take_opens(PortTestRun &run)
{
    PortStateRecord states;
    if (read_port_states(states) != 0)
        return false;
    for (int g = 0; g < MAX_PORTS; g++)
        run.opens[g] = states.port[g].opens;
    return true;
}

// Ends the part of every running port that another program has opened
// since the start: its settings are that program's now.  The driver tells
// which ports were opened since the last look; the holder is looked for
// among those alone (every running port, with a driver that does not tell).
void look_for_openers(PortTestRun &run)
{
    int fds[MAX_PORTS];
    DeviceHolder holders[MAX_PORTS];
    uint32_t before[MAX_PORTS];
    for (int g = 0; g < MAX_PORTS; g++)
        before[g] = run.opens[g];
    bool told = run.opens_known && take_opens(run);
    if (run.opens_known && !told && errno == ETIME) {
        // A driver that does not answer is asked no more in this run (the
        // end of the run tells its verdict); the ports are looked at on
        // this system from the next look on.
        run.opens_known = false;
        return;
    }
    bool any = false;
    for (int p = 0; p < run.ports; p++) {
        int g = run.port[p].fig.self;
        bool opened = !told || (g >= 0 && g < MAX_PORTS && run.opens[g] != before[g]);
        fds[p] = opened ? run.port[p].fd : -1;
        any = any || fds[p] >= 0;
    }
    if (!any)
        return;
    device_holders(fds, run.ports, holders);
    for (int p = 0; p < run.ports; p++) {
        PortTestPort &t = run.port[p];
        if (t.fd < 0 || holders[p].pid <= 0)
            continue;
        t.fig.ended = PORT_END_OPENED;
        t.fig.holder.pid = holders[p].pid;
        snprintf(t.fig.holder.name, sizeof t.fig.holder.name, "%s", holders[p].name);
        porttest_leave_port(t);
    }
}

// The ports under test whose far end is one of the held ports (open in
// held_fd[j], its figures held[j]: the holder and the port's index): they
// send nothing, are put back and closed.  The held ports are closed.
void find_held_partners(PortTestRun &run, const int held_fd[], const PortFigures *const held[], int nheld)
{
    if (nheld <= 0)
        return;
    int fds[MAX_PORTS], partner[MAX_PORTS];
    for (int i = 0; i < run.ports; i++)
        fds[i] = run.port[i].fd;
    pins_find_partners(fds, run.ports, held_fd, nheld, partner);
    for (int j = 0; j < nheld; j++) {
        device_close(held_fd[j]);
        if (partner[j] < 0)
            continue;
        PortTestPort &t = run.port[partner[j]];
        const PortFigures &h = *held[j];
        t.fig.ended = PORT_END_PARTNER_IN_USE;
        t.fig.holder = h.holder;
        t.fig.held_partner = h.self;
        porttest_restore_port(t);
    }
}

// Takes the driver's counts of the data phase: the framing and parity
// errors and the DSR and DCD changes of every port since the start.  False
// when the driver did not answer in time.
bool take_driver_counts(PortTestRun &run)
{
    LineErrorRecord end;
    if (read_line_errors(end) != 0)
        return errno != ETIME;
    if (!run.counts_known)
        return true;
    for (int p = 0; p < run.ports; p++) {
        PortTestPort &t = run.port[p];
        int g = t.fig.self;
        if (g < 0 || g >= MAX_PORTS || !(end.known & run.counts_start.known & (1u << g)))
            continue;
        const uint32_t *a = run.counts_start.counts[g], *b = end.counts[g];
        t.driver_framing = static_cast<uint32_t>(b[ERR_FRAMING] - a[ERR_FRAMING]);
        t.driver_parity = static_cast<uint32_t>(b[ERR_PARITY] - a[ERR_PARITY]);
        const uint32_t *c = run.counts_start.changes[g], *d = end.changes[g];
        t.fig.line_changes =
            static_cast<uint32_t>(d[CHG_DSR] - c[CHG_DSR]) + static_cast<uint32_t>(d[CHG_DCD] - c[CHG_DCD]);
    }
    return true;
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
    let_go(run);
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
    run.fault_slot = -1;
    run.stopped = -1;
    run.report[0] = '\0';
    run.finished = true;
    run.ended = nullptr;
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
    if (run.fault_slot < 0)
        run.fault_slot = exit_undo_push_fault(restore_at_fault, &run);
    // A port another program holds is left alone: nothing is set or sent;
    // so is a port whose far end it is.
    // The driver tells which ports a program has open before ours are; the
    // holder is looked for only among those.
    int fds[MAX_PORTS], held_fd[2 * MAX_PORTS], nheld = 0;
    const PortFigures *held[2 * MAX_PORTS];
    DeviceHolder holders[MAX_PORTS];
    PortStateRecord states;
    bool states_known = read_port_states(states) == 0;
    int asked[MAX_PORTS];
    for (int i = 0; i < run.ports; i++) {
        int g = run.port[i].fig.self;
        fds[i] = porttest_open_node(g / PORTS_PER_BOARD, g % PORTS_PER_BOARD, run.port[i].saved);
        bool open_elsewhere = !states_known || !(states.known >> g & 1u) || states.port[g].open != 0;
        asked[i] = open_elsewhere ? fds[i] : -1;
    }
    device_holders(asked, run.ports, holders);
    for (int i = 0; i < run.ports; i++) {
        PortFigures &f = run.port[i].fig;
        f.opened = fds[i] >= 0;
        if (fds[i] >= 0 && holders[i].pid > 0) {
            f.ended = PORT_END_IN_USE;
            f.holder.pid = holders[i].pid;
            snprintf(f.holder.name, sizeof f.holder.name, "%s", holders[i].name);
            held_fd[nheld] = fds[i];
            held[nheld++] = &f;
            continue;
        }
        f.opened = fds[i] >= 0 && porttest_set_modes(run.port[i], fds[i], run.options);
        if (!f.opened)
            f.ended = PORT_END_OPEN_ERROR;
    }
    // The held ports of the other boards too: a port under test whose far
    // end one of them is sends nothing either.
    int listeners = 0, held_port[MAX_PORTS];
    porttest_open_listeners(run, held_fd + nheld, held_port, &listeners);
    for (int j = 0; j < listeners; j++)
        held[nheld + j] = &run.listener[held_port[j]].fig;
    nheld += listeners;
    find_held_partners(run, held_fd, held, nheld);
    // What the driver counted before the data phase, once every line is up.
    run.counts_known = read_line_errors(run.counts_start) == 0;
    run.opens_known = take_opens(run);
    run.driver_silent = false;
    run.start_ms = clock_ms();
    run.end_ms = run.start_ms + run.seconds * 1000LL;
    run.send_end_ms = 0;
    run.last_ms = run.start_ms;
    run.held_ms = 0;
    run.started = static_cast<int64_t>(time(nullptr));
    run.stopped = -1;
    run.report[0] = '\0';
    run.users_ms = run.start_ms;
    run.finished = false;
    run.ended = nullptr;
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
    if (now - run.users_ms >= USERS_EVERY_MS) {
        run.users_ms = now;
        look_for_openers(run);
        // Waiting for the driver here is no hold of the program.
        run.last_ms = clock_ms();
    }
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
        // The marked characters are named as the driver counted them.
        int64_t marked = t.check.parity + t.check.framing;
        if (t.driver_framing >= 0 && t.driver_parity >= 0 && t.driver_framing + t.driver_parity > 0) {
            f.parity = t.driver_parity < marked ? t.driver_parity : marked;
            f.framing = marked - f.parity;
        } else {
            f.parity = t.check.parity;
            f.framing = t.check.framing;
        }
        f.heard = check_sender(t.check);
        PortTestPort *from = tested_port(run, f.heard);
        f.sender = from != nullptr ? f.heard % PORTS_PER_BOARD : -1;
        f.lost = from != nullptr ? lost_characters(from->sent, f.received) : 0;
        f.extra = from != nullptr && f.received > from->sent ? f.received - from->sent : 0;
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
    run.finished = true;
    if (run.send_end_ms == 0)
        run.send_end_ms = run.last_ms;
    if (run.stopped < 0 && !take_driver_counts(run)) {
        // A driver that does not answer is the verdict of every port, never
        // a fault of its line.
        run.driver_silent = true;
        for (int p = 0; p < run.ports; p++) {
            PortFigures &f = run.port[p].fig;
            if (f.opened && (f.ended == PORT_END_NONE || f.ended == PORT_END_HANGUP))
                f.ended = PORT_END_DRIVER_SILENT;
        }
    }
    if (run.stopped < 0 && !run.driver_silent)
        run_pins(run);
    if (porttest_close_ports(run) == 0) {
        drop_undo(run);
    }
    for (int p = 0; p < run.ports; p++)
        check_finish(run.port[p].check);
    porttest_update(run);
}

// Puts back the ports the driver did not take back.
int porttest_put_back(PortTestRun &run)
{
    int left = 0;
    for (int i = 0; i < MAX_PORTS + MAX_PORTS; i++) {
        PortTestPort &t = i < MAX_PORTS ? run.port[i] : run.listener[i - MAX_PORTS];
        if (t.fd >= 0 && t.unrestored)
            left += !porttest_restore_port(t);
    }
    if (left == 0) {
        drop_undo(run);
    }
    return left;
}

// The names of the ports not yet put back.
void porttest_unrestored_names(const PortTestRun &run, char *text, int capacity)
{
    int at = 0;
    text[0] = '\0';
    for (int i = 0; i < MAX_PORTS + MAX_PORTS; i++) {
        const PortTestPort &t = i < MAX_PORTS ? run.port[i] : run.listener[i - MAX_PORTS];
        if (t.fd < 0 || !t.unrestored)
            continue;
        char node[8];
        port_node_name(2 * t.fig.self, node);
        int n = snprintf(text + at, static_cast<size_t>(capacity - at), "%s%s", at > 0 ? " " : "", node);
        if (n < 0 || n >= capacity - at)
            break;
        at += n;
    }
}
