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

#include "platform/device_requests.h"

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

// Closes a descriptor returned by device_open.
int device_close(int fd);

// For each of count descriptors of device_open (fds[i], -1 skipped), sets
// in_use[i] when another process has the same device open: a port another
// program (a getty, picocom) holds.  Only what this user may look at is seen
// (all of it for the super-user).
void device_users(const int *fds, int count, bool *in_use);

// A process that has a device open: its id (0: none) and command name.
struct DeviceHolder {
    int pid = 0;
    char name[16] = "";
};

// For each of count (at most 64) descriptors of device_open (fds[i], -1
// skipped), names in holders[i] a process other than this one that has the
// same device open (pid 0 when none).
void device_holders(const int *fds, int count, DeviceHolder *holders);

// The identity of the device behind a descriptor of device_open, for
// device_users_by_identity once the descriptor is closed again; 0 when it is
// no device.
uint64_t device_identity(int fd);

// device_users for count (at most 64) devices named by device_identity (0
// skipped): sets in_use[i] when another process has device i open.
void device_users_by_identity(const uint64_t *ids, int count, bool *in_use);

// A pseudo-terminal of this machine keeps no character size or parity (it is
// always 8 bits, no parity, and refuses other settings), so the frame of a
// port lives in the driver: term_set tells it (device_set_frame) and term_get
// reads it back (device_frame) for a descriptor device_open returned for a
// port.  A program of this machine that opens the node itself (stty cs7)
// cannot change the frame.
// For a port opened by device_open: tells the driver the control modes about
// to be set (their character size and parity) and returns 1, or -1 with errno
// set when the driver refused them or did not answer (ETIME); either way the
// pseudo-terminal itself is then to be set to 8 bits without parity.  0, and
// nothing done, for any other descriptor.
int device_set_frame(int fd, uint32_t cflag);

// For a port opened by device_open: puts the driver's character size and
// parity of the port into cflag.  Nothing for any other descriptor.
void device_frame(int fd, uint32_t &cflag);
