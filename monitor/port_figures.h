// What the driver tells of the ports: the figures it hands out for every
// port at once on its control node (the received and transmitted
// characters, the line errors and modem-line changes), and what one port's
// node tells of that port (its line settings, modem inputs and outputs,
// queue counts, and whether another process holds it).  The monitor's
// screens and ruvadiag read through these; nothing here draws.
//
// Reading a port opens its node read-write without waiting for carrier and
// closes it again; like any opening of a serial port that raises its DTR and
// RTS while it is open (and drops them at the last close when the port hangs
// up on close), so that a loopback plug shows CTS, DSR and DCD on while the
// port is read.  The board-wide figures open no port.
//
// Port index: port p (0 to 7) of board b (0 to 3) is entry b * 8 + p.
#pragma once

#include <cstdint>

#include "config/boards.h"
#include "platform/device.h"
#include "system/driver_counts.h"

// Opens "/dev/q7a8", issues REQ_PORT_COUNTERS into record and closes the
// node.  Returns 0, or -1 when the node cannot be opened or the driver does
// not answer (errno ETIME) (record unchanged).  A request the driver refuses
// leaves the record as it was.
int read_port_counters(PortCounters &record);

// read_line_errors, the line errors and changes of every port at once.

// The figures of every port at once, read on one opening of the control
// node: one request for the counts, one for the line errors and changes,
// one for the ports' states (open, settings, modem lines, output queue).
struct DriverFigures {
    bool counters_known;  // the driver answered REQ_PORT_COUNTERS
    PortCounters counters;
    bool errors_known;       // the driver answered REQ_LINE_ERRORS; errors.known
    LineErrorRecord errors;  // then says which ports it gave counts for
    bool states_known;       // the driver answered REQ_PORT_STATES; states.known
    PortStateRecord states;  // then says which ports it gave
};

// Reads the board-wide figures into figures.  Returns 0 (a refused request
// leaves its part unknown), or -1 with errno set when the control node
// cannot be opened (ENXIO: no driver) or the driver does not answer (ETIME).
int read_driver_figures(DriverFigures &figures);

// The host path of one of the port's nodes: "/dev/" and the first six
// characters of the device pair text ("ttye11/E11" or the node name
// "ttye11"), with the board letter in upper case when modem is set.  Returns
// false when the text is no device pair.
bool port_node_path(const char *device_pair, bool modem, char *path, int capacity);

// Opens the port's node without modem control, or failing that its modem
// node, read-write without waiting for carrier.  Returns the descriptor of
// device_open, or -1.
int open_port_node(const char *device_pair);

// What one port's node tells.  A value whose flag is false was not given
// (the node is no terminal, the driver refused or did not answer).
struct PortReading {
    bool settings_known;  // the node is a terminal: cflag holds its control modes
    uint32_t cflag;
    bool lines_known;  // REQ_LINE_STATUS answered: lines holds LINE_ bits
    int32_t lines;
    bool input_known;  // REQ_INPUT_QUEUE answered
    int32_t input;
    bool output_known;  // REQ_OUTPUT_QUEUE answered
    int32_t output;
    bool modem_known;  // REQ_MODEM_OUT answered: modem holds MODEM_DTR, MODEM_RTS
    int32_t modem;
    bool users_known;    // in_use was looked for
    bool in_use;         // another process has the port open
    bool driver_silent;  // a request found the driver not answering
};

// The reading of a port from its entry in the driver's all-ports record,
// for a port no program has open: nothing opened (no line moves), the input
// queue 0 (nothing waits for a program that is not there), not in use.
void port_reading_of_state(const PortStateEntry &state, PortReading &reading);

// Reads the port named by the device pair text into reading (every field
// set); with users set also looks whether another process has it open.
// Returns 0, or -1 when neither of its nodes opens (reading then all
// unknown).
int read_port(const char *device_pair, bool users, PortReading &reading);

// read_port for count ports (at most MAX_PORTS): each port is opened, read
// and closed before the next one opens, as the status view reads it (a port
// held open would raise its DTR and RTS for the far end of a cable to the
// next), and with users set the ports are looked for in one pass over the
// other processes at the end.  opened[i] tells whether port i opened.
// Returns the number of ports that opened.
int read_ports(const char *const *device_pairs, int count, bool users, PortReading *readings, bool *opened);

// The line speed of control modes in bits per second: 0 for hang-up (B0),
// -1 for a speed code without a rate.
int32_t line_rate(uint32_t cflag);

// The frame of control modes as data bits, parity and stop bits: "8N1",
// "7E1", "8O2"; frame holds at least 4 bytes.
void line_frame(uint32_t cflag, char *frame);
