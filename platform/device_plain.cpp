// Driver requests on a real device (a serial line or terminal of this
// machine), answered with the machine's own ioctls.
#include "platform/device_plain.h"

#include "platform/device_requests.h"

#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

namespace {

// The modem outputs of a real device (MODEM_DTR, MODEM_RTS), -1 when it has
// none.
int plain_modem_out(int fd)
{
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0)
        return -1;
    return ((lines & TIOCM_DTR) ? MODEM_DTR : 0) | ((lines & TIOCM_RTS) ? MODEM_RTS : 0);
}

// The line error requests of a real device: its own counts (TIOCGICOUNT).
int plain_line_errors(int fd, int length, void *data)
{
    struct serial_icounter_struct c {};
    if (length < 4 * LINE_ERROR_KINDS) {
        errno = EINVAL;
        return -1;
    }
    if (ioctl(fd, TIOCGICOUNT, &c) != 0)
        return -1;
    int32_t v[LINE_ERROR_KINDS + LINE_CHANGE_KINDS] = {c.frame, c.parity, c.overrun, c.brk, c.buf_overrun,
                                                       c.cts,   c.dsr,    c.dcd,     c.rng};
    bool changes = length >= 4 * (LINE_ERROR_KINDS + LINE_CHANGE_KINDS);
    memcpy(data, v, changes ? sizeof v : 4 * LINE_ERROR_KINDS);
    return 0;
}

}  // namespace

// Answers a request on a real device with the machine's own ioctls.
int device_plain_request(int fd, int command, int length, void *data)
{
    if (command == REQ_LINE_ERRORS)
        return plain_line_errors(fd, length, data);
    if (length < 4) {
        errno = EINVAL;
        return -1;
    }
    int value = 0;
    if (command == REQ_INPUT_QUEUE) {
        if (ioctl(fd, FIONREAD, &value) != 0)
            return -1;
    } else if (command == REQ_OUTPUT_QUEUE) {
        if (ioctl(fd, TIOCOUTQ, &value) != 0)
            return -1;
    } else if (command == REQ_LINE_STATUS) {
        int lines = 0;
        if (ioctl(fd, TIOCMGET, &lines) != 0)
            return -1;
        value = ((lines & TIOCM_CTS) ? 1 : 0) | ((lines & TIOCM_DSR) ? 2 : 0) | ((lines & TIOCM_CAR) ? 4 : 0);
    } else if (command == REQ_MODEM_OUT) {
        value = plain_modem_out(fd);
        if (value < 0)
            return -1;
    } else if (command == REQ_SET_MODEM_OUT) {
        int32_t want = 0;
        memcpy(&want, data, 4);
        int set = ((want & MODEM_DTR) ? TIOCM_DTR : 0) | ((want & MODEM_RTS) ? TIOCM_RTS : 0);
        int clear = (TIOCM_DTR | TIOCM_RTS) & ~set;
        if ((set && ioctl(fd, TIOCMBIS, &set) != 0) || (clear && ioctl(fd, TIOCMBIC, &clear) != 0))
            return -1;
        value = plain_modem_out(fd);
        if (value < 0)
            return -1;
    } else if (command == REQ_SEND_BREAK) {
        int32_t ms = 0;
        memcpy(&ms, data, 4);
        if (ms <= 0)
            ms = 250;
        if (ms > 5000)
            ms = 5000;
        if (ioctl(fd, TIOCSBRK) != 0)
            return -1;
        struct timespec t {
            ms / 1000, (ms % 1000) * 1000000L
        };
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
        ioctl(fd, TIOCCBRK);
    } else {
        errno = EINVAL;
        return -1;
    }
    int32_t v = value;
    memcpy(data, &v, 4);
    return 0;
}
