// termio: the terminal-mode operations the programs use (get, set, flush),
// spoken in the host's names.
//
// The code above this layer never uses raw numbers for modes or control
// characters: the values below are this machine's (on Linux VMIN is c_cc[6],
// not c_cc[4] as on the target, and O_NDELAY is O_NONBLOCK).  The target's
// request numbers (TCGETA, TCSETA, TCFLSH) are mapped here.
#pragma once

#include <cstdint>

// Number of control characters kept in TermModes::cc.
constexpr int TIO_NCC = 32;

struct TermModes {
    uint32_t iflag;
    uint32_t oflag;
    uint32_t cflag;
    uint32_t lflag;
    uint8_t cc[TIO_NCC];
};

// Control character indices.
constexpr int TIO_VINTR = 0;
constexpr int TIO_VQUIT = 1;
constexpr int TIO_VERASE = 2;
constexpr int TIO_VKILL = 3;
constexpr int TIO_VEOF = 4;
constexpr int TIO_VTIME = 5;
constexpr int TIO_VMIN = 6;
constexpr int TIO_VSTART = 8;
constexpr int TIO_VSTOP = 9;
constexpr int TIO_VSUSP = 10;
constexpr int TIO_VEOL = 11;
constexpr int TIO_VLNEXT = 15;
// A control character set to this value is disabled.
constexpr uint8_t TIO_VDISABLE = 0;

// Input modes.
constexpr uint32_t TIO_IGNBRK = 0000001;
constexpr uint32_t TIO_BRKINT = 0000002;
constexpr uint32_t TIO_IGNPAR = 0000004;
constexpr uint32_t TIO_PARMRK = 0000010;
constexpr uint32_t TIO_INPCK = 0000020;
constexpr uint32_t TIO_ISTRIP = 0000040;
constexpr uint32_t TIO_INLCR = 0000100;
constexpr uint32_t TIO_IGNCR = 0000200;
constexpr uint32_t TIO_ICRNL = 0000400;
constexpr uint32_t TIO_IXON = 0002000;
constexpr uint32_t TIO_IXANY = 0004000;
constexpr uint32_t TIO_IXOFF = 0010000;

// Output modes.
constexpr uint32_t TIO_OPOST = 0000001;
constexpr uint32_t TIO_ONLCR = 0000004;

// Control modes.
constexpr uint32_t TIO_CBAUD = 0010017;
constexpr uint32_t TIO_B0 = 0000000;
constexpr uint32_t TIO_B50 = 0000001;
constexpr uint32_t TIO_B75 = 0000002;
constexpr uint32_t TIO_B110 = 0000003;
constexpr uint32_t TIO_B134 = 0000004;
constexpr uint32_t TIO_B150 = 0000005;
constexpr uint32_t TIO_B200 = 0000006;
constexpr uint32_t TIO_B300 = 0000007;
constexpr uint32_t TIO_B600 = 0000010;
constexpr uint32_t TIO_B1200 = 0000011;
constexpr uint32_t TIO_B1800 = 0000012;
constexpr uint32_t TIO_B2400 = 0000013;
constexpr uint32_t TIO_B4800 = 0000014;
constexpr uint32_t TIO_B9600 = 0000015;
constexpr uint32_t TIO_B19200 = 0000016;
constexpr uint32_t TIO_B38400 = 0000017;
constexpr uint32_t TIO_B57600 = 0010001;
constexpr uint32_t TIO_B115200 = 0010002;
constexpr uint32_t TIO_B230400 = 0010003;
constexpr uint32_t TIO_B460800 = 0010004;
constexpr uint32_t TIO_B921600 = 0010007;
constexpr uint32_t TIO_CSIZE = 0000060;
constexpr uint32_t TIO_CS5 = 0000000;
constexpr uint32_t TIO_CS6 = 0000020;
constexpr uint32_t TIO_CS7 = 0000040;
constexpr uint32_t TIO_CS8 = 0000060;
constexpr uint32_t TIO_CSTOPB = 0000100;
constexpr uint32_t TIO_CREAD = 0000200;
constexpr uint32_t TIO_PARENB = 0000400;
constexpr uint32_t TIO_PARODD = 0001000;
constexpr uint32_t TIO_HUPCL = 0002000;
constexpr uint32_t TIO_CLOCAL = 0004000;
constexpr uint32_t TIO_CRTSCTS = 020000000000;

// Local modes.
constexpr uint32_t TIO_ISIG = 0000001;
constexpr uint32_t TIO_ICANON = 0000002;
constexpr uint32_t TIO_ECHO = 0000010;
constexpr uint32_t TIO_ECHOE = 0000020;
constexpr uint32_t TIO_ECHOK = 0000040;
constexpr uint32_t TIO_ECHONL = 0000100;
constexpr uint32_t TIO_ECHOCTL = 0001000;
constexpr uint32_t TIO_NOFLSH = 0000200;
constexpr uint32_t TIO_IEXTEN = 0100000;

// Queues for term_flush.
constexpr int TIO_FLUSH_IN = 0;
constexpr int TIO_FLUSH_OUT = 1;
constexpr int TIO_FLUSH_BOTH = 2;

// Open flag for a descriptor that never blocks (the target's O_NDELAY).
extern const int TIO_O_NDELAY;

// TCGETA: reads the modes of fd.  Returns 0, or -1 when fd is not a terminal.
int term_get(int fd, TermModes &modes);

// TCSETA: sets the modes of fd at once.  Returns 0 or -1; -1 with errno
// ETIME when the driver of a port did not answer for its frame (the rest of
// the modes are set then: the frame is to be set again once it answers).
int term_set(int fd, const TermModes &modes);

// Sets the modes of fd kept by the terminal itself (input, output, local
// modes, control characters, speed, stop bits), with async-signal-safe
// calls alone: the character size and parity a driver keeps for a port are
// left as they are.  For the fault path.  Returns 0 or -1.
int term_set_plain(int fd, const TermModes &modes);

// TCFLSH: discards the input, output or both queues of fd.  Returns 0 or -1.
int term_flush(int fd, int queue);

// True when fd is a terminal.
bool term_is_tty(int fd);

// The device name of the terminal on fd (ttyname), or "" when it has none.
const char *term_device_name(int fd);
