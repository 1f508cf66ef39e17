// Driver stand-in: its start (kernel, machine, node directory, ports,
// control socket, node links), the one event loop over every endpoint,
// client and signal, and its end.
#include "host/q7a8d/driver.h"

#include <cerrno>
#include <csignal>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "host/q7a8d/clients.h"
#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/far_device.h"
#include "host/q7a8d/loop_slot.h"
#include "host/q7a8d/modem.h"
#include "host/q7a8d/port_life.h"
#include "host/q7a8d/publish.h"
#include "host/q7a8d/relay.h"
#include "host/q7a8d/wiring.h"
#include "host/tree/confine.h"
#include "host/tree/nodes.h"
#include "host/tree/paths.h"

namespace {

// Counts the openings of the ports' slave sides the watch reports.
void count_opens()
{
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = read(drv.inotify_fd, buf, sizeof buf);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
            const struct inotify_event *ev = reinterpret_cast<const struct inotify_event *>(buf + at);
            if (ev->mask & IN_OPEN)
                for (Endpoint &e : drv.ends)
                    if (e.wd == ev->wd && e.wd >= 0)
                        e.opens++;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
        }
    }
}

// Housekeeping interval (ms): closed pseudo-terminals, devices, the host,
// the watched process.
constexpr int TICK_MS = 100;

// Milliseconds the loop may sleep: until the next tick, or sooner when a
// real line takes characters again.
int loop_timeout(long long now, long long next_tick)
{
    long long wake = relay_next_wake(now, next_tick);
    long long ms = (wake - now + 999999) / 1000000;
    return ms < 0 ? 0 : ms > TICK_MS ? TICK_MS : static_cast<int>(ms);
}

// Housekeeping: closed endpoints, devices and their settings, the host.
bool tick(long long now)
{
    for (size_t i = 0; i < drv.ends.size(); i++) {
        if (!drv.ends[i].open)
            refresh_endpoint(static_cast<int>(i), now);
        else if (drv.ends[i].kind == EndKind::device)
            apply_device_settings(static_cast<int>(i));
    }
    end_device_breaks(now);
    watch_hangups();
    note_line_changes();
    refresh_interest(now);
    // The status file tells of garbled characters as they come.
    uint32_t garbled = 0;
    for (const PortState &p : drv.ports)
        garbled += p.garbled;
    if (garbled != drv.garbled_shown) {
        drv.garbled_shown = garbled;
        write_status();
    }
    if (!host_still_there()) {
        log_line("the host or the watched process is gone; ending");
        return false;
    }
    return true;
}

// The event loop.  Returns when the stand-in must end.
void run_loop()
{
    loop_add(drv.signal_fd, LoopSlot{SlotKind::signal, 0}, EPOLLIN);
    loop_add(drv.listen_fd, LoopSlot{SlotKind::listen, 0}, EPOLLIN);
    loop_add(drv.inotify_fd, LoopSlot{SlotKind::inotify, 0}, EPOLLIN);
    long long now = now_ns();
    long long next_tick = now;
    constexpr int MAX_EVENTS = 128;
    struct epoll_event events[MAX_EVENTS];
    for (;;) {
        now = now_ns();
        if (now >= next_tick) {
            if (!tick(now))
                break;
            next_tick = now + TICK_MS * 1000000LL;
        }
        int n = epoll_wait(drv.epoll_fd, events, MAX_EVENTS, loop_timeout(now, next_tick));
        if (n < 0 && errno != EINTR)
            break;
        now = now_ns();
        bool done = false, served = false;
        for (int k = 0; k < n && !done; k++) {
            LoopSlot s = slot_of(events[k].data);
            uint32_t rev = events[k].events;
            switch (s.kind) {
            case SlotKind::signal: {
                struct signalfd_siginfo si;
                if (read(drv.signal_fd, &si, sizeof si) > 0) {
                    log_line("ending on signal " + std::to_string(si.ssi_signo));
                    done = true;
                }
                break;
            }
            case SlotKind::listen:
                accept_client();
                break;
            case SlotKind::inotify: {
                count_opens();
                next_tick = now;  // look at the closed endpoints now
                break;
            }
            case SlotKind::client:
                served = true;
                if (drv.clients[s.index] >= 0 && ((rev & (EPOLLHUP | EPOLLERR)) || !serve_client(s.index)))
                    drop_client(s.index);
                break;
            case SlotKind::endpoint:
                if (drv.ends[s.index].open)
                    endpoint_event(s.index, rev, now);
                break;
            }
        }
        if (done)
            break;
        if (drv.lines_dirty || served) {
            note_line_changes();
            refresh_interest(now);
        }
    }
    close(drv.epoll_fd);
    drv.epoll_fd = -1;
}

}  // namespace

// Runs the driver stand-in until it is told to end.
int driver_run(const DriverOptions &opt)
{
    drv = DriverState{};
    drv.root = absolute_path(opt.root);
    enter_tree(drv.root);
    drv.listen_fd = drv.pid_fd = drv.epoll_fd = -1;
    for (int &c : drv.clients)
        c = -1;
    drv.watch_pid = opt.watch_pid;
    drv.started_ns = now_ns();
    std::string err;
    auto ready = [&](const std::string &msg) {
        if (opt.ready_fd >= 0) {
            std::string text = msg + "\n";
            if (write(opt.ready_fd, text.data(), text.size()) < 0) {
            }
            close(opt.ready_fd);
        }
    };
    signal(SIGPIPE, SIG_IGN);
    // The signals that end the stand-in are taken from here on, so that they
    // end it wherever it is: while it reads the kernel image, in the loop.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    drv.signal_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    drv.inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    drv.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (read_kernel(path_join(drv.root, "stand/unix"), drv.kernel, err, drv.signal_fd) != 0 ||
        read_machine(drv.root, drv.machine, err) != 0) {
        log_line(err);
        ready("error: " + err);
        return 1;
    }
    if (!drv.kernel.has_q7a8) {
        ready("error: the kernel holds no q7a8 driver");
        return 1;
    }
    refuse_foreign_devices();
    drv.major = drv.kernel.q7a8_major;
    drv.slots = match_slots(drv.kernel, drv.machine);
    int status = 1;
    if (take_node_dir(err) == 0 && make_ports(err) == 0) {
        drv.listen_fd = make_control_socket(path_join(drv.nodedir, std::to_string(CONTROL_MINOR)));
        if (drv.listen_fd < 0)
            err = "cannot make the control socket";
    }
    if (drv.listen_fd >= 0) {
        long long now = now_ns();
        for (size_t i = 0; i < drv.ends.size(); i++)
            if (drv.ends[i].kind == EndKind::device)
                open_device(static_cast<int>(i), now);
        bool published[DRIVER_MINORS] = {false};
        for (int p = 0; p < DRIVER_PORTS; p++)
            published[p] = published[p + MODEM_MINOR] = drv.ports[p].end >= 0;
        link_port_nodes(drv.root, drv.major, published);
        write_status();
        start_line_watch();
        for (const SlotState &s : drv.slots)
            log_line("slot " + std::to_string(s.slot + 1) + ": " + s.why);
        ready("ok");
        run_loop();
        status = 0;
    } else {
        log_line(err);
        ready("error: " + err);
    }
    unpublish();
    return status;
}
