// The console's terminal modes, as a termios record of this machine.
#include "tools/console_modes.h"

#include <unistd.h>

#include <cstring>

// Fills *modes with the console's terminal modes.
void console_tty_modes(struct termios *t)
{
    std::memset(t, 0, sizeof *t);
    t->c_iflag = BRKINT | ICRNL | IXON | IMAXBEL;
    t->c_oflag = OPOST | ONLCR;
    t->c_cflag = CS8 | CREAD | HUPCL;
    t->c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    t->c_cc[VINTR] = 0x7F;
    t->c_cc[VQUIT] = 0x1C;
    t->c_cc[VERASE] = 0x08;
    t->c_cc[VKILL] = 0x15;
    t->c_cc[VEOF] = 0x04;
    t->c_cc[VTIME] = 0;
    t->c_cc[VMIN] = 1;
    t->c_cc[VSTART] = 0x11;
    t->c_cc[VSTOP] = 0x13;
    t->c_cc[VSUSP] = _POSIX_VDISABLE;
    t->c_cc[VEOL] = _POSIX_VDISABLE;
    t->c_cc[VEOL2] = _POSIX_VDISABLE;
    t->c_cc[VREPRINT] = 0x12;
    t->c_cc[VWERASE] = 0x17;
    t->c_cc[VLNEXT] = 0x16;
    t->c_cc[VDISCARD] = 0x0F;
    cfsetispeed(t, B38400);
    cfsetospeed(t, B38400);
}
