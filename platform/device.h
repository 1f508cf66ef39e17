// Driver requests: the only way to the driver's control node and port nodes.
//
// On the target these are open() and the STREAMS request ioctl(I_STR) with a
// strioctl block (command, time-out, length, data).  Here the control node is
// a Unix socket of the driver stand-in and port nodes are pseudo-terminals
// whose queue counts come from the kernel and whose modem lines come from the
// stand-in; a real serial device answers with its real modem lines.
//
// Paths are paths of this machine (host_path results).  A path inside the
// host root is resolved inside it (platform/host.h), and so is the driver's
// node directory; only the pseudo-terminal a published port entry leads to
// is a device of this machine, opened as such once it is known to be a
// character device.
// How the nodes of the simulated host and the stand-in's control socket work
// is in platform/device_wire.h, for the platform and the host stand-in alone.
#pragma once

#include <cstdint>

// Opens a device node.  flags are the open flags of <fcntl.h> (O_RDWR and
// TIO_O_NDELAY are what the programs use).  Returns a descriptor, or -1 with
// errno set (ENXIO when the driver behind the node is not loaded, ETIME when
// it takes no connection within DEVICE_ANSWER_BOUND_MS).
int device_open(const char *path, int flags);

// Sends the request command with length bytes of data and waits at most
// timeout seconds (0: the target's default of 15) for the answer, which
// replaces data (its length is what the request defines), and never longer
// than DEVICE_ANSWER_BOUND_MS.  Returns the driver's non-negative result or
// -1.  A driver that does not answer in time gives ETIME ("driver not
// answering"); until it answers again its requests are given only a short
// wait, so that asking a stopped driver several things waits the bound once.
int device_request(int fd, int command, int timeout, int length, void *data);

// The longest any request waits for the driver, in milliseconds.
constexpr int DEVICE_ANSWER_BOUND_MS = 2000;

// Closes a descriptor returned by device_open.
int device_close(int fd);

// For each of count descriptors of device_open (fds[i], -1 skipped), sets
// in_use[i] when another process has the same device open: a port another
// program (a getty, picocom) holds.  Only what this user may look at is seen
// (all of it for the super-user).
void device_users(const int *fds, int count, bool *in_use);

// The identity of the device behind a descriptor of device_open, for
// device_users_by_identity once the descriptor is closed again; 0 when it is
// no device.
uint64_t device_identity(int fd);

// device_users for count (at most 64) devices named by device_identity (0
// skipped): sets in_use[i] when another process has device i open.
void device_users_by_identity(const uint64_t *ids, int count, bool *in_use);

// The driver requests of the board family.
constexpr int REQ_INPUT_QUEUE = 0x401;
constexpr int REQ_OUTPUT_QUEUE = 0x402;
constexpr int REQ_LINE_STATUS = 0x407;
constexpr int REQ_PORT_COUNTERS = 0x417;
constexpr int REQ_PCI_INFO = 0x422;

// Requests of the driver beyond those of the board family (numbers from
// 0x440 up, clear of the family's 0x400 to 0x422), on a port node, 4 bytes of
// data unless said otherwise.  A driver without them refuses them; the
// programs then show that, never a value of their own.
//   REQ_MODEM_OUT      the port's own modem outputs: bit 0 DTR, bit 1 RTS
//   REQ_SET_MODEM_OUT  sets them from the data (same bits); the data comes
//                      back as REQ_MODEM_OUT answers after the change
//   REQ_SEND_BREAK     sends a break of the data's milliseconds (0: 250,
//                      at most 5000); returns once it has started
//   REQ_LINE_ERRORS    20 bytes, five 32-bit counts since the driver started:
//                      framing, parity, overrun, break, buffer overrun;
//                      with room for 36, the four modem-line change counts
//                      follow: CTS, DSR, DCD changes and rings.  On the
//                      control node the same for every port at once, a
//                      LineErrorRecord (1156 bytes; with room for only 644,
//                      its first part without the change counts), so that
//                      reading them opens no port
constexpr int REQ_MODEM_OUT = 0x440;
constexpr int REQ_SET_MODEM_OUT = 0x441;
constexpr int REQ_SEND_BREAK = 0x442;
constexpr int REQ_LINE_ERRORS = 0x443;

// Bits of REQ_MODEM_OUT.
constexpr int MODEM_DTR = 0x1;
constexpr int MODEM_RTS = 0x2;

// Counts of REQ_LINE_ERRORS, in the order of the record.
constexpr int LINE_ERROR_KINDS = 5;
enum LineErrorKind { ERR_FRAMING, ERR_PARITY, ERR_OVERRUN, ERR_BREAK, ERR_BUFFER_OVERRUN };

// Modem-line change counts of REQ_LINE_ERRORS, in the order of the record,
// as TIOCGICOUNT keeps them: every change of CTS, DSR and DCD, and every
// ring (the ring indicator going off at its end).
constexpr int LINE_CHANGE_KINDS = 4;
enum LineChangeKind { CHG_CTS, CHG_DSR, CHG_DCD, CHG_RI };

// The control node's answer to REQ_LINE_ERRORS: little-endian, no padding.
struct LineErrorRecord {
    uint32_t known;                           // bit i: the counts of port i are given
    uint32_t counts[32][LINE_ERROR_KINDS];    // port i = (board - 1) * 8 + (port - 1)
    uint32_t changes[32][LINE_CHANGE_KINDS];  // modem-line changes of port i
};
static_assert(sizeof(LineErrorRecord) == 1156, "the driver's record is 1156 bytes");

// The part of a LineErrorRecord without the change counts (644 bytes).
constexpr int LINE_ERROR_RECORD_SHORT = 4 + 32 * LINE_ERROR_KINDS * 4;

// A pseudo-terminal of this machine keeps no character size or parity (it is
// always 8 bits, no parity, and refuses other settings), so the frame of a
// port lives in the driver: term_set tells it (device_set_frame) and term_get
// reads it back (device_frame) for a descriptor device_open returned for a
// port.  A program of this machine that opens the node itself (stty cs7)
// cannot change the frame.
// For a port opened by device_open: tells the driver the control modes about
// to be set (their character size and parity) and returns true; the
// pseudo-terminal itself is then to be set to 8 bits without parity.  False,
// and nothing done, for any other descriptor.
bool device_set_frame(int fd, uint32_t cflag);

// For a port opened by device_open: puts the driver's character size and
// parity of the port into cflag.  Nothing for any other descriptor.
void device_frame(int fd, uint32_t &cflag);
