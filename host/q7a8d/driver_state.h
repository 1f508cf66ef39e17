// The driver stand-in's process-wide record: its ports' endpoints (the
// master sides of their pseudo-terminals, remote ends, devices of this
// machine), what it counts for each port, and the descriptors of its loop.
// Every part of the stand-in (the relay, the far ends, the modem lines, the
// error counts, the published nodes, the loop) works on this one record.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "host/q7a8d/byte_queue.h"
#include "host/tree/kernel.h"
#include "host/tree/machine.h"
#include "host/tree/slots.h"
#include "platform/device.h"

// A port's modem inputs as the stand-in keeps them: the LINE_ bits of the
// line status (platform/device_requests.h).

// Control clients kept at once; a new one beyond them takes the place of the
// one that has been idle longest.
constexpr int MAX_CLIENTS = 64;

// What an endpoint is.
enum class EndKind : uint8_t { port, remote, device };

// One descriptor the stand-in relays: the master side of a port's
// pseudo-terminal, of a remote end's, or a terminal device of this machine.
struct Endpoint {
    EndKind kind;
    int fd;                // master side, or the device
    std::string path;      // slave side, or the device's path
    bool open;             // a program has the slave side open; a device is usable
    int wd;                // inotify watch on the slave side (-1 for a device)
    int dest;              // endpoint that gets what this one sends; -1: lost
    int src;               // endpoint that sends to this one, -1
    int port;              // the port index this endpoint is or serves
    FarEnd end;            // ports: what the far end is
    int far;               // ports: the endpoint at the far end, -1
    std::string out;       // bytes waiting to go into this endpoint
    uint32_t events;       // events asked of the loop (while registered)
    bool registered;       // in the loop
    long long line_free;   // real lines: when the line has sent the last character taken from here
    uint32_t applied;      // devices: the port settings last set on the device
    ByteQueue txq;         // real lines: what was read from here and waits for the line
    ByteQueue wire;        // real lines: characters on the line, not yet arrived
    long long wire_due;    // when the first of them arrives
    long long wire_ns;     // the time each of them takes
    bool txq_full;         // the line's queue filled up and has not yet gone down to half
    bool streaming;        // the line's queue held more when it last took characters
    size_t break_at;       // ports: a break waits behind this many characters of txq (NO_BREAK: none)
    int break_ms;          // its length
    long long held_until;  // ports: the line holds a break until then (0: none)
    bool cts_seen;         // ports: CTS was on when the line last took characters
    uint32_t opens;        // times a program opened the slave side (inotify IN_OPEN)
};

// No break waits on a line.
constexpr size_t NO_BREAK = static_cast<size_t>(-1);

// What the stand-in keeps for one port.
struct PortState {
    int end;                                   // its endpoint, -1 when not live
    uint32_t rx;                               // characters received
    uint32_t tx;                               // characters transmitted
    uint32_t frame;                            // character size and parity (CSIZE | PARENB)
    uint32_t garbled;                          // characters received garbled
    int modem_out;                             // DTR and RTS (MODEM_DTR | MODEM_RTS)
    uint32_t errors[LINE_ERROR_KINDS];         // line error counts
    uint32_t remote_breaks;                    // breaks sent to its remote end
    long long break_until;                     // devices: when the break on the device ends (0: none)
    MachineFault fault;                        // its faults (machine file)
    uint32_t arrived;                          // characters that arrived, for the noise
    struct termios term;                       // real lines: its modes as last read
    long long term_until;                      // until when they are taken as read
    long long term_fresh_until;                // until when they are read every time (just changed)
    int lines_seen;                            // its modem inputs when last looked at (LINE_ bits)
    uint32_t line_changes[LINE_CHANGE_KINDS];  // changes of its modem inputs
    bool was_open;                             // open as its DTR and RTS last followed it
    bool hung;                                 // its speed was 0 (hang up) when last read
    bool hung_followed;                        // hung as its DTR and RTS last followed it
    long long closing_until;                   // closed: the line drains until then at most (0: not closing)
    uint32_t rx_at_open;                       // rx when a program last opened it
};

// The process-wide state of the stand-in.
struct DriverState {
    std::string root;
    std::string nodedir;
    int major;
    KernelInfo kernel;
    Machine machine;
    std::vector<SlotState> slots;
    std::vector<Endpoint> ends;
    PortState ports[DRIVER_PORTS];  // port index (board - 1) * 8 + (port - 1)
    uint32_t garbled_shown;         // the ports' garbled characters as the status file shows them
    long long started_ns;           // when the stand-in started, for the flap and the ring
    bool lines_dirty;               // something the modem inputs follow has changed
    int listen_fd;
    int inotify_fd;
    int signal_fd;
    int epoll_fd;
    int pid_fd;
    ino_t pid_ino;
    int clients[MAX_CLIENTS];
    long long client_seen[MAX_CLIENTS];  // when each client connected or last asked (monotonic ns)
    std::vector<std::string> published;  // files to remove at the end
    int watch_pid;
};

// The one stand-in of this process.
extern DriverState drv;

// Writes a log line to standard error (the host's q7a8d.log).
void log_line(const std::string &msg);

// Nanoseconds of the monotonic clock.
long long now_ns();

// The board letter of a slot.
char slot_letter(int slot);

// The terminal modes of a port's pseudo-terminal into t; false when the port
// has none.  At "lines real" they are kept for PORT_MODES_KEPT_NS, so that a
// busy line does not ask them for every character, except just after the
// programs' termio layer told of a change (port_modes_changing).
bool port_modes(int port, struct termios &t);

// How long a port's modes are kept at "lines real".
constexpr long long PORT_MODES_KEPT_NS = 40000000;

// A program is about to change a port's modes: they are read afresh for a
// while.
void port_modes_changing(int port);

// The settings of a port as its line sees them: the pseudo-terminal's control
// modes with the driver's character size and parity.
uint32_t port_settings(int port);

// True when the port belongs to a live board.
bool port_live(int port);
