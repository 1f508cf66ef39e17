// The ports ruvadiag reports on and what it reads of them, shared by its
// status and metrics commands: the boards of the driver's tunables file,
// the port names it takes, and the figures of each port (the board-wide
// ones in one request each for all 32 ports, the rest from the port's own
// node, see monitor/port_figures.h).
//
// Port names: the node of the port with or without modem control
// ("ttye11", "ttyE11"), the monitor's device pair ("ttye11/E11"), or board
// and port numbers from 1 ("1.1" is ttye11, "4.8" ttyh18).  A name of none
// of these forms is no port name; a port the configured boards do not have
// is no port of this host.
//
// Port index: port p (0 to 7) of board b (0 to 3) is entry b * 8 + p.
#pragma once

#include <cstdint>
#include <string>

#include "config/boards.h"
#include "monitor/port_figures.h"

// What ruvadiag knows of one port.
struct DiagPort {
    int index;      // b * 8 + p
    char pair[16];  // "ttye11/E11"
    bool opened;    // its node opened: reading holds what it told
    PortReading reading;
    bool counts_known;  // received and transmitted are the driver's
    uint32_t received;
    uint32_t transmitted;
    bool errors_known;  // errors and changes are the driver's
    uint32_t errors[LINE_ERROR_KINDS];
    uint32_t changes[LINE_CHANGE_KINDS];
};

// Reads the boards from the driver's tunables file into BoardConfig; a
// failure of the work buffer ends the program with status 2 and its reason
// on standard error.
void load_boards();

// Why no board is configured on this host: "no such host ROOT" when the
// host's root is no directory, "driver not installed" when the driver's
// tunables file is not there, else "no board is configured".
std::string no_boards_reason();

// The index of the port a name names (any board, configured or not), or -1
// when the text is no port name.
int parse_port_name(const char *name);

// Checks that the configured boards have port index; otherwise false with
// the reason in *why.
bool port_configured(int index, std::string *why);

// The indexes of every port of the configured boards, in order, into
// indexes (room for MAX_PORTS); returns their number.
int configured_ports(int *indexes);

// Reads the figures of count ports (indexes) into ports.  users: look
// whether another process holds each.  Returns 0, or -1 with the reason in
// *why when the driver cannot be reached at all (its control node does not
// open or it does not answer).
int read_diag_ports(const int *indexes, int count, bool users, DiagPort *ports, std::string *why);

// True when every port opened and the driver answered for it.
bool all_ports_read(const DiagPort *ports, int count);

// The names of the line error counts and modem-line change counts, in the
// driver's order, as the commands print them: "framing", "parity",
// "overrun", "break", "buffer_overrun"; "cts", "dsr", "dcd", "ri".
extern const char *const line_error_names[LINE_ERROR_KINDS];
extern const char *const line_change_names[LINE_CHANGE_KINDS];
