// The ports of a port test's run as devices: opening and setting them,
// the listeners on the other boards, ending a failed port, putting them back.
#include "porttest/ports.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>

#include "platform/device.h"
#include "platform/host.h"
#include "system/ports.h"

namespace {

// The control modes of the run's line.
uint32_t line_cflag(const PortTestOptions &o)
{
    const PortTestFrame &f = porttest_frames[o.frame];
    uint32_t c = porttest_speed_code(o.speed) | (f.data_bits == 7 ? TIO_CS7 : TIO_CS8) | TIO_CREAD | TIO_CLOCAL;
    if (f.stop_bits == 2)
        c |= TIO_CSTOPB;
    if (f.parity != 'N')
        c |= TIO_PARENB;
    if (f.parity == 'O')
        c |= TIO_PARODD;
    return c;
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

}  // namespace

// Puts a port back.
bool porttest_restore_port(PortTestPort &t)
{
    if (!t.unrestored)
        term_flush(t.fd, TIO_FLUSH_BOTH);
    if (term_set(t.fd, t.saved) != 0 && errno == ETIME) {
        t.unrestored = true;
        return false;
    }
    t.unrestored = false;
    device_close(t.fd);
    t.fd = -1;
    return true;
}

// Opens a port's node.
int porttest_open_node(int board, int p, TermModes &saved)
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

// Sets a port to the test's settings.
bool porttest_set_modes(PortTestPort &t, int fd, const PortTestOptions &o)
{
    // From here on the exit's undo knows the port and what it had.
    t.fd = fd;
    TermModes m = t.saved;
    m.iflag = TIO_INPCK | TIO_PARMRK;
    m.oflag = 0;
    m.lflag = 0;
    // Hang-up on close stays as found: a modem on the line sees its DTR drop
    // at the last close exactly as it would have without the test.
    m.cflag = line_cflag(o) | (t.saved.cflag & TIO_HUPCL);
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

// Puts the ports back.
int porttest_close_ports(PortTestRun &run)
{
    int left = 0;
    for (int i = 0; i < MAX_PORTS + MAX_PORTS; i++) {
        PortTestPort &t = i < MAX_PORTS ? run.port[i] : run.listener[i - MAX_PORTS];
        if (t.fd < 0 || (i < MAX_PORTS && i >= run.ports))
            continue;
        left += !porttest_restore_port(t);
    }
    return left;
}

// Closes a port another program took during the run, leaving its settings
// to that program.
void porttest_leave_port(PortTestPort &t)
{
    device_close(t.fd);
    t.fd = -1;
}

// Ends a port whose line failed.
void porttest_end_port(PortTestPort &t)
{
    t.fig.ended = driver_answers() ? PORT_END_HANGUP : PORT_END_DRIVER_GONE;
    int fd = t.fd;
    t.fd = -1;
    term_set(fd, t.saved);
    device_close(fd);
}

// Opens the listeners.
void porttest_open_listeners(PortTestRun &run, int *held_fd, int *held_port, int *nheld)
{
    int fds[MAX_PORTS];
    DeviceHolder holders[MAX_PORTS];
    const PortTestFrame &frame = porttest_frames[run.options.frame];
    for (int g = 0; g < MAX_PORTS; g++) {
        PortTestPort &t = run.listener[g];
        t = PortTestPort{};
        t.fd = -1;
        fds[g] = -1;
        check_start(t.check, frame.parity != 'N', frame.data_bits);
        t.fig.self = g;
        int b = g / PORTS_PER_BOARD, p = g % PORTS_PER_BOARD;
        int type = BoardConfig.boardType[b];
        if ((run.boards & (1 << b)) || type == 0 || p >= device_port_count(type))
            continue;
        fds[g] = porttest_open_node(b, p, t.saved);
    }
    device_holders(fds, MAX_PORTS, holders);
    for (int g = 0; g < MAX_PORTS; g++) {
        bool busy = holders[g].pid > 0;
        if (fds[g] >= 0 && busy && held_fd != nullptr) {
            // Kept open (nothing set) for the caller to find its far end.
            held_fd[*nheld] = fds[g];
            held_port[(*nheld)++] = g;
            PortFigures &f = run.listener[g].fig;
            f.ended = PORT_END_IN_USE;
            f.holder.pid = holders[g].pid;
            snprintf(f.holder.name, sizeof f.holder.name, "%s", holders[g].name);
        } else if (fds[g] >= 0 && busy) {
            device_close(fds[g]);
        } else if (fds[g] >= 0) {
            porttest_set_modes(run.listener[g], fds[g], run.options);
        }
    }
}
