// Driver requests: the only way to the driver's control node and port nodes.
//
// On the target these are open() and the STREAMS request ioctl(I_STR) with a
// strioctl block (command, time-out, length, data).  Here the control node is
// a Unix socket of the driver stand-in and port nodes are pseudo-terminals
// whose queue counts come from the kernel and whose modem lines come from the
// stand-in; a real serial device answers with its real modem lines.
//
// Paths are paths of this machine (host_path results).
#pragma once

// Opens a device node.  flags are the open flags of <fcntl.h> (O_RDWR and
// TIO_O_NDELAY are what the programs use).  Returns a descriptor, or -1 with
// errno set (ENXIO when the driver behind the node is not loaded).
int device_open(const char *path, int flags);

// Sends the request command with length bytes of data and waits at most
// timeout seconds for the answer, which replaces data (its length is what the
// request defines).  Returns the driver's non-negative result or -1.
int device_request(int fd, int command, int timeout, int length, void *data);

// Closes a descriptor returned by device_open.
int device_close(int fd);

// ---------------------------------------------------------------------------
// How the nodes of the simulated host work (the host stand-in's side of the
// interface; nothing above the platform layer uses these names).
//
// A node made by the stand-in's idmknod is a regular file holding one line,
//     "ruva-node c MAJOR MINOR\n"
// While the driver runs, the node of each of its live ports is instead a
// relative symbolic link to the published entry, "../.ruvahost/dev/MAJOR/MINOR"
// (with as many "../" as the node's depth under the host's "/" needs), so
// that any program of this machine opens it as the port's terminal; the
// stand-in turns it back into a node file when it ends.  device_open takes
// such a link as the node (MAJOR, MINOR).
// A loaded driver of character major MAJOR publishes the minors it serves in
// its node directory host_path("/.ruvahost/dev/MAJOR"):
//     pid    the driver's process id, locked (flock, exclusive) while it runs
//     MINOR  a Unix socket (sequenced packets) for its control minor, or a
//            symbolic link to the pseudo-terminal of a port
// A node whose major has no running driver, or whose minor is not published,
// opens with ENXIO.  Any other path (a real device, a terminal) is opened as
// it is; requests on it use the machine's own ioctls.
//
// On the control socket a request is one packet of a DeviceWireRequest; the
// answer is one packet of a DeviceWireReply followed by length data bytes.
// Requests about a port (line status) go over the control socket with the
// port's minor; the input queue of a port is read from its pseudo-terminal
// directly, its output queue (what waits for the line) from the driver.
//
// A pseudo-terminal of this machine keeps no character size or parity (it
// is always 8 bits, no parity, and refuses other settings), so the frame of
// a port lives in the driver: term_set tells it (device_set_frame) and
// term_get reads it back (device_frame) for a descriptor device_open
// returned for a port.  A program of this machine that opens the node itself
// (stty cs7) cannot change the frame.
#include <cstdint>

constexpr const char DEVICE_NODE_MAGIC[] = "ruva-node";
constexpr const char DEVICE_NODE_DIR[] = "/.ruvahost/dev";
constexpr int DEVICE_WIRE_MAX = 4096;

// The driver requests of the board family.
constexpr int REQ_INPUT_QUEUE = 0x401;
constexpr int REQ_OUTPUT_QUEUE = 0x402;
constexpr int REQ_LINE_STATUS = 0x407;
constexpr int REQ_PORT_COUNTERS = 0x417;
constexpr int REQ_PCI_INFO = 0x422;

// The stand-in's own requests over the control socket (not the board
// family's): set or read the character size and parity of a port, 4 bytes
// of control modes (only CSIZE and PARENB count: the rest the
// pseudo-terminal keeps itself).
constexpr int WIRE_SET_FRAME = 0x7F01;
constexpr int WIRE_GET_FRAME = 0x7F02;

struct DeviceWireRequest {
    int32_t command;
    int32_t minor;   // the minor the request is about (the control minor for its own requests)
    int32_t length;  // room the caller has for the answer
    int32_t argument; // WIRE_SET_FRAME: the control modes; otherwise 0
};

struct DeviceWireReply {
    int32_t result;  // the driver's result, -1 for a refused request
    int32_t error;   // errno of a refused request
    int32_t length;  // data bytes that follow
    int32_t reserved;
};

// Parses the text of a node file.  Returns 0 with major and minor set, or -1
// when the text is not a node.
int device_parse_node(const char *text, int length, int &major, int &minor);

// Parses the target of a node link ("../.ruvahost/dev/MAJOR/MINOR", one or
// more "../").  Returns 0 with major and minor set, or -1 when the target is
// not of exactly that form.
int device_parse_node_link(const char *target, int &major, int &minor);

// For a port opened by device_open: tells the driver the control modes about
// to be set (their character size and parity) and returns true; the
// pseudo-terminal itself is then to be set to 8 bits without parity.  False,
// and nothing done, for any other descriptor.
bool device_set_frame(int fd, uint32_t cflag);

// For a port opened by device_open: puts the driver's character size and
// parity of the port into cflag.  Nothing for any other descriptor.
void device_frame(int fd, uint32_t &cflag);
