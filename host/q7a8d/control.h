// Control answers: the driver stand-in's replies to the requests of the board
// family and to its own, made from what the driver knows.
//
// Requests on the control minor: 0x422 (PciReplyRecord: every PCI board of
// the machine, at most PCI_REPLY_BOARDS), 0x417 (PortCounters: characters
// received and transmitted by each port), 0x443 (LineErrorRecord: the line
// error counts of every live port, and with room for the whole record their
// modem-line change counts), 0x444 (PortStateRecord: whether each live
// port is open and how often it was opened, its settings, modem inputs and
// outputs and output queue), 0x445 (BoardStateRecord: what became of each
// board slot, and why a dark board is dark);
// the records are platform/device_requests.h's.
// Requests about a port (its minor, with or without modem control): 0x407
// line status, 0x402 output queue, 0x440 and 0x441 the port's DTR and RTS,
// 0x442 a break, 0x443 the line error counts (PortLineErrors), and the
// stand-in's own WIRE_SET_FRAME and WIRE_GET_FRAME.  A request whose room is
// too small, of an unknown kind, or about a port that is not live is refused
// (the reply's result -1 with EINVAL or ENXIO) and fills nothing.
#pragma once

#include <cstdint>

#include "host/tree/machine.h"
#include "platform/device.h"
#include "platform/device_wire.h"

// What the answers need of the driver: the machine and its ports (index 0
// to DRIVER_PORTS - 1), asked through these functions.
struct ControlSource {
    const Machine *machine;
    void (*counts)(int port, uint32_t &received, uint32_t &transmitted);
    bool (*live)(int port);         // the port belongs to a live board
    int (*line_status)(int port);   // bit 0 CTS, bit 1 DSR, bit 2 DCD
    int (*output_queue)(int port);  // characters waiting for the line
    void (*set_frame)(int port, uint32_t cflag);
    uint32_t (*frame)(int port);
    int (*modem_out)(int port);  // MODEM_DTR | MODEM_RTS
    void (*set_modem_out)(int port, int lines);
    void (*send_break)(int port, int ms);  // ms already within 1 to 5000
    void (*line_errors)(int port, uint32_t counts[LINE_ERROR_KINDS], uint32_t changes[LINE_CHANGE_KINDS]);
    bool (*port_open)(int port);       // a program has the port open
    uint32_t (*settings)(int port);    // its control modes with the driver's frame
    uint32_t (*port_opens)(int port);  // times a program opened the port
    // What became of board slot 0 to 3: BOARD_EMPTY, BOARD_ANSWERING or
    // BOARD_DARK, and for a dark one why into reason (BOARD_REASON_SIZE).
    uint32_t (*board_state)(int slot, char *reason);
};

// Largest reply data a request can get.
constexpr int CONTROL_REPLY_MAX = static_cast<int>(sizeof(LineErrorRecord));

// Answers one request; out (CONTROL_REPLY_MAX bytes) gets the reply data.
DeviceWireReply control_answer(const ControlSource &src, const DeviceWireRequest &req, unsigned char *out);
