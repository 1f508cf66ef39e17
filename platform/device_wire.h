// How the nodes of the simulated host work: the host stand-in's side of the
// driver interface of platform/device.h.  Only platform/device.cpp and the
// host stand-in (host/) use these names; nothing above the platform does.
//
// A node made by the stand-in's idmknod is a regular file holding one line,
//     "ruva-node c MAJOR MINOR\n"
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
// port's minor; the queue counts of a port are read from its
// pseudo-terminal directly.
#pragma once

#include <cstdint>

constexpr const char DEVICE_NODE_MAGIC[] = "ruva-node";
constexpr const char DEVICE_NODE_DIR[] = "/.ruvahost/dev";
constexpr int DEVICE_WIRE_MAX = 4096;

struct DeviceWireRequest {
    int32_t command;
    int32_t minor;   // the minor the request is about (the control minor for its own requests)
    int32_t length;  // room the caller has for the answer
    int32_t reserved;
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
