// How the nodes of the simulated host work: the host stand-in's side of the
// driver interface of platform/device.h.  Only platform/device.cpp and the
// host stand-in (host/) use these names; nothing above the platform does.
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
// Requests about a port (line status, modem outputs, break, line errors) go
// over the control socket with the port's minor; the input queue of a port is read from its pseudo-terminal
// directly, its output queue (what waits for the line) from the driver.
#pragma once

#include <cstdint>

constexpr const char DEVICE_NODE_MAGIC[] = "ruva-node";
constexpr const char DEVICE_NODE_DIR[] = "/.ruvahost/dev";
constexpr int DEVICE_WIRE_MAX = 4096;

// The stand-in's own requests over the control socket (not the board
// family's): set or read the character size and parity of a port, 4 bytes
// of control modes (only CSIZE and PARENB count: the rest the
// pseudo-terminal keeps itself).
constexpr int WIRE_SET_FRAME = 0x7F01;
constexpr int WIRE_GET_FRAME = 0x7F02;

struct DeviceWireRequest {
    int32_t command;
    int32_t minor;     // the minor the request is about (the control minor for its own requests)
    int32_t length;    // room the caller has for the answer
    int32_t argument;  // the 4-byte input of WIRE_SET_FRAME (the control modes),
                       // REQ_SET_MODEM_OUT and REQ_SEND_BREAK; otherwise 0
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
