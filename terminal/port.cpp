// The port of the terminal emulation: settings, open, configure, close.
#include "terminal/port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "platform/device.h"
#include "platform/host.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"

TerminalSettings terminal_settings = {"", 13, PARITY_NONE, 3, 0, 0, 0, ENTER_CR};
int port_fd = -1;
int terminal_active = 0;
TermModes saved_console_modes;
int console_modes_saved = 0;
volatile sig_atomic_t port_del_pending = 0;

namespace {

// The speed codes are the termio CBAUD values of the same speeds.
const uint32_t speed_bits[PORT_SPEEDS] = {
    TIO_B50,   TIO_B75,   TIO_B110,  TIO_B134,  TIO_B150,  TIO_B200,   TIO_B300,   TIO_B600,
    TIO_B1200, TIO_B1800, TIO_B2400, TIO_B4800, TIO_B9600, TIO_B19200, TIO_B38400,
};
const uint32_t size_bits[4] = {TIO_CS5, TIO_CS6, TIO_CS7, TIO_CS8};

}  // namespace

// Gives the line settings their defaults.
void set_default_line_settings(TerminalSettings &s)
{
    s.speed = 13;
    s.parity = PARITY_NONE;
    s.data_bits = 3;
    s.stop_bits = 0;
    s.xon_xoff = 0;
    s.local_echo = 0;
    s.enter_as = ENTER_CR;
}

// The control modes of a port with the settings.
uint32_t port_cflag(const TerminalSettings &s)
{
    uint32_t c = TIO_CREAD | TIO_HUPCL | TIO_CLOCAL;
    if (s.speed >= 1 && s.speed <= PORT_SPEEDS)
        c |= speed_bits[s.speed - 1];
    c |= size_bits[s.data_bits & 3];
    if (s.parity == PARITY_ODD)
        c |= TIO_PARENB | TIO_PARODD;
    else if (s.parity == PARITY_EVEN)
        c |= TIO_PARENB;
    if (s.stop_bits)
        c |= TIO_CSTOPB;
    return c;
}

// Opens the port and sets its modes, or flushes the port already open.
void configure_port()
{
    if (port_fd > 0) {
        term_flush(port_fd, TIO_FLUSH_BOTH);
        return;
    }
    port_fd = device_open(host_path(terminal_settings.device).c_str(), O_RDWR | TIO_O_NDELAY);
    if (port_fd < 0) {
        port_fd = -1;
        return;
    }
    term_flush(port_fd, TIO_FLUSH_BOTH);
    TermModes m;
    if (term_get(port_fd, m) != 0) {
        // Only a terminal line can take line settings; anything else (a
        // character device such as /dev/null) is refused as it could not
        // be opened.
        device_close(port_fd);
        port_fd = -1;
        errno = ENOTTY;
        return;
    }
    m.cflag = port_cflag(terminal_settings);
    if (terminal_settings.xon_xoff)
        m.iflag |= TIO_IXON | TIO_IXOFF;
    else
        m.iflag &= ~(TIO_IXON | TIO_IXOFF);
    m.iflag &= ~(TIO_ICRNL | TIO_INLCR);
    m.lflag &= ~(TIO_ICANON | TIO_ECHO);
    m.oflag = 0;
    m.cc[TIO_VMIN] = 1;
    m.cc[TIO_VTIME] = 0;
    term_set(port_fd, m);
}

// Puts the console into its connection modes.  Every key but DEL (the
// interrupt) reaches the program as its byte: no flow control, quit,
// suspend, literal-next or line editing, and echo (with local echo) shows
// control keys as themselves.
void set_connect_console()
{
    term_flush(term_fd, TIO_FLUSH_BOTH);
    TermModes m;
    if (term_get(term_fd, m) != 0)
        return;
    if (terminal_settings.local_echo)
        m.lflag |= TIO_ECHO;
    else
        m.lflag &= ~TIO_ECHO;
    m.iflag &= ~(TIO_ICRNL | TIO_INLCR | TIO_IGNCR | TIO_IXON | TIO_IXOFF | TIO_IXANY);
    m.oflag = 0;
    m.cc[TIO_VMIN] = 1;
    m.cc[TIO_VTIME] = 0;
    m.lflag &= ~(TIO_ICANON | TIO_IEXTEN | TIO_ECHOCTL | TIO_ECHOE | TIO_ECHOK | TIO_ECHONL);
    m.cc[TIO_VINTR] = 0x7F;
    m.cc[TIO_VQUIT] = TIO_VDISABLE;
    m.cc[TIO_VSUSP] = TIO_VDISABLE;
    m.cc[TIO_VLNEXT] = TIO_VDISABLE;
    term_set(term_fd, m);
}

// Opens the port for a connection; the open error notice when it cannot.
int open_port()
{
    configure_port();
    if (port_fd < 0) {
        static char text[PORT_DEVICE_MAX + 40];
        snprintf(text, sizeof text, "%s open error(errno = %d) !", terminal_settings.device, errno);
        notice(text);
        return -1;
    }
    set_connect_console();
    return 0;
}

// Gives the console its saved modes back and closes the port.
void close_port()
{
    if (console_modes_saved)
        term_set(term_fd, saved_console_modes);
    if (port_fd > 0) {
        term_flush(port_fd, TIO_FLUSH_BOTH);
        device_close(port_fd);
        port_fd = -1;
    }
    port_del_pending = 0;
}

// Clears the terminal.
void clear_console()
{
    static const char seq[] = "\033[H\033[2J";
    ssize_t r = write(1, seq, sizeof seq - 1);
    (void)r;
}

// Clears the terminal while the dumb terminal runs.
void clear_if_terminal()
{
    if (terminal_active)
        clear_console();
}

// Writes the device and its line settings as one text.
void format_port_settings(char *buffer)
{
    const TerminalSettings &s = terminal_settings;
    const char *speed = s.speed >= 1 && s.speed <= PORT_SPEEDS ? speed_list[s.speed - 1] : "?";
    char parity = s.parity == PARITY_ODD ? 'O' : s.parity == PARITY_EVEN ? 'E' : 'N';
    snprintf(buffer, PORT_SETTINGS_TEXT, "Device=%s, Set=%s,%c,%d,%d", s.device, speed, parity, 5 + (s.data_bits & 3),
             s.stop_bits ? 2 : 1);
}

// Waits for a key, port input or room in the port.
bool wait_ready(bool keys, bool writing, int ms, PortReady &ready)
{
    ready = {false, false, false};
    fd_set rd, wr;
    FD_ZERO(&rd);
    FD_ZERO(&wr);
    if (keys)
        FD_SET(key_fd, &rd);
    FD_SET(port_fd, &rd);
    if (writing)
        FD_SET(port_fd, &wr);
    struct timeval wait = {ms / 1000, (ms % 1000) * 1000};
    int count = (keys && key_fd > port_fd ? key_fd : port_fd) + 1;
    int n = select(count, &rd, writing ? &wr : nullptr, nullptr, &wait);
    if (n < 0)
        return errno == EINTR;
    if (n > 0) {
        ready.key = keys && FD_ISSET(key_fd, &rd);
        ready.readable = FD_ISSET(port_fd, &rd);
        ready.writable = writing && FD_ISSET(port_fd, &wr);
    }
    return true;
}

// Tells the user that the connected port stopped working.
void port_failed(const char *what, int error)
{
    static char text[PORT_DEVICE_MAX + 40];
    snprintf(text, sizeof text, "%s %s error(errno = %d) !", terminal_settings.device, what, error);
    notice(text);
}

// One write to the port.
int port_write(const uint8_t *bytes, int count)
{
    ssize_t n = write(port_fd, bytes, static_cast<size_t>(count));
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    port_failed("write", errno);
    return -1;
}

// Writes until everything is taken or the port takes nothing more now.
int port_write_some(const uint8_t *bytes, int count)
{
    int done = 0;
    while (done < count) {
        int n = port_write(bytes + done, count - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Room left in the hold.
int port_hold_room(const PortHold &hold)
{
    return PORT_HOLD - hold.count;
}

// Appends bytes to the hold when they fit.
bool port_hold_put(PortHold &hold, const uint8_t *bytes, int count)
{
    if (count > port_hold_room(hold))
        return false;
    memcpy(hold.bytes + hold.count, bytes, static_cast<size_t>(count));
    hold.count += count;
    return true;
}

// Writes what the port takes of the hold.
int port_hold_send(PortHold &hold)
{
    if (hold.count == 0)
        return 0;
    int n = port_write_some(hold.bytes, hold.count);
    if (n < 0)
        return -1;
    memmove(hold.bytes, hold.bytes + n, static_cast<size_t>(hold.count - n));
    hold.count -= n;
    return 0;
}

// Sends DEL to the open port, behind what the dumb terminal holds.
void port_send_del()
{
    if (port_fd <= 0)
        return;
    if (terminal_active) {
        port_del_pending = 1;
        return;
    }
    static const char del = 0x7F;
    if (write(port_fd, &del, 1) != 1)
        port_del_pending = 1;
}

// Writes the pending DEL when the port takes it.
int port_write_pending_del()
{
    if (!port_del_pending)
        return 0;
    static const uint8_t del = 0x7F;
    int n = port_write(&del, 1);
    if (n < 0)
        return -1;
    if (n == 1)
        port_del_pending = 0;
    return port_del_pending ? 1 : 0;
}
