// termio on Linux termios.
#include "platform/termio.h"

#include "platform/device.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Terminal modes pass between termios and TermModes as plain copies, with no translation table;
// these assertions stop the build if a constant in the header differs from the system's. Getting
// and setting also consult the device layer, which may hold a port's character size and parity
// apart from its terminal. The plain setter leaves that layer out so that the fault path can use
// it.
static_assert(TIO_VINTR == VINTR && TIO_VQUIT == VQUIT && TIO_VERASE == VERASE && TIO_VKILL == VKILL);
static_assert(TIO_VEOF == VEOF && TIO_VTIME == VTIME && TIO_VMIN == VMIN && TIO_VEOL == VEOL);
static_assert(TIO_VSTART == VSTART && TIO_VSTOP == VSTOP && TIO_VSUSP == VSUSP);
static_assert(TIO_NCC == NCCS);
static_assert(TIO_IGNBRK == IGNBRK && TIO_BRKINT == BRKINT && TIO_IGNPAR == IGNPAR && TIO_PARMRK == PARMRK);
static_assert(TIO_INPCK == INPCK && TIO_ISTRIP == ISTRIP && TIO_INLCR == INLCR && TIO_IGNCR == IGNCR);
static_assert(TIO_ICRNL == ICRNL && TIO_IXON == IXON && TIO_IXANY == IXANY && TIO_IXOFF == IXOFF);
static_assert(TIO_OPOST == OPOST && TIO_ONLCR == ONLCR);
static_assert(TIO_CBAUD == CBAUD && TIO_B0 == B0 && TIO_B50 == B50 && TIO_B75 == B75 && TIO_B110 == B110);
static_assert(TIO_B134 == B134 && TIO_B150 == B150 && TIO_B200 == B200 && TIO_B300 == B300);
static_assert(TIO_B600 == B600 && TIO_B1200 == B1200 && TIO_B1800 == B1800 && TIO_B2400 == B2400);
static_assert(TIO_B4800 == B4800 && TIO_B9600 == B9600 && TIO_B19200 == B19200 && TIO_B38400 == B38400);
static_assert(TIO_B57600 == B57600 && TIO_B115200 == B115200 && TIO_B230400 == B230400);
static_assert(TIO_B460800 == B460800 && TIO_B921600 == B921600);
static_assert(TIO_CSIZE == CSIZE && TIO_CS5 == CS5 && TIO_CS6 == CS6 && TIO_CS7 == CS7 && TIO_CS8 == CS8);
static_assert(TIO_CSTOPB == CSTOPB && TIO_CREAD == CREAD && TIO_PARENB == PARENB && TIO_PARODD == PARODD);
static_assert(TIO_HUPCL == HUPCL && TIO_CLOCAL == CLOCAL && TIO_CRTSCTS == CRTSCTS);
static_assert(TIO_ISIG == ISIG && TIO_ICANON == ICANON && TIO_ECHO == ECHO && TIO_ECHOE == ECHOE);
static_assert(TIO_ECHOK == ECHOK && TIO_ECHONL == ECHONL && TIO_NOFLSH == NOFLSH && TIO_IEXTEN == IEXTEN);

// The header's extern declaration gives this const external linkage, so callers need not include
// fcntl.h.
const int TIO_O_NDELAY = O_NONBLOCK;

int term_get(int fd, TermModes &modes)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return -1;
    modes.iflag = t.c_iflag;
    modes.oflag = t.c_oflag;
    modes.cflag = t.c_cflag;
    device_frame(fd, modes.cflag);  // a port of the driver keeps its own frame
    modes.lflag = t.c_lflag;
    // The size is that of the destination, 32 bytes, which the NCCS assertion above makes equal to
    // the source.
    std::memcpy(modes.cc, t.c_cc, sizeof modes.cc);
    return 0;
}

int term_set(int fd, const TermModes &modes)
{
    // Starting from the current settings keeps the fields TermModes does not carry, such as the
    // line discipline.
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return -1;
    t.c_iflag = modes.iflag;
    t.c_oflag = modes.oflag;
    t.c_cflag = modes.cflag;
    t.c_lflag = modes.lflag;
    std::memcpy(t.c_cc, modes.cc, sizeof modes.cc);
    // A port of the driver keeps its character size and parity itself; its
    // pseudo-terminal holds only 8 bits without parity (and refuses others).
    int frame = device_set_frame(fd, modes.cflag);
    // Saved at once, because the tcsetattr below may change errno before the failure is reported.
    int frame_error = errno;
    if (frame != 0)
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    // The speed is encoded within cflag: 0000275 masked with CBAUD (0010017) gives 0000015, which
    // is B9600.
    speed_t speed = modes.cflag & CBAUD;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return -1;
    // The driver did not take the frame: the rest is set, the call fails.
    if (frame < 0) {
        errno = frame_error;
        return -1;
    }
    return 0;
}

int term_set_plain(int fd, const TermModes &modes)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return -1;
    t.c_iflag = modes.iflag;
    t.c_oflag = modes.oflag;
    t.c_lflag = modes.lflag;
    // The size and parity stay as the terminal has them.
    const tcflag_t kept = CSIZE | PARENB | PARODD;
    // With the terminal at CS8 without parity and a caller asking for CS7 with PARENB, the result
    // stays CS8 without parity, while CSTOPB, CREAD and the speed bits come from the caller.
    t.c_cflag = (t.c_cflag & kept) | (modes.cflag & ~kept);
    for (int i = 0; i < TIO_NCC; i++)
        t.c_cc[i] = modes.cc[i];
    speed_t speed = modes.cflag & CBAUD;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : -1;
}

int term_flush(int fd, int queue)
{
    // A queue value other than the in and out constants flushes both.
    int q = queue == TIO_FLUSH_IN ? TCIFLUSH : queue == TIO_FLUSH_OUT ? TCOFLUSH : TCIOFLUSH;
    return tcflush(fd, q) == 0 ? 0 : -1;
}

bool term_is_tty(int fd)
{
    return isatty(fd) == 1;
}

const char *term_device_name(int fd)
{
    // ttyname returns static storage that a later call may overwrite, so copy the name to keep it;
    // a null result becomes "", so callers need no null check.
    const char *name = ttyname(fd);
    return name ? name : "";
}
