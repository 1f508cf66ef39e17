// The driver requests the programs send through device_request: their
// numbers, the layout of their data, and how long any of them waits.
#pragma once

#include <cstdint>

// The longest any request waits for the driver, in milliseconds.
constexpr int DEVICE_ANSWER_BOUND_MS = 2000;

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

// REQ_PORT_STATES on the control node: what the driver knows of every port
// at once, so that a reading of the ports opens none of them (an opening
// raises a port's DTR and RTS, and its last close drops them again, which a
// modem or a loopback plug sees as changes of its lines).  A PortStateRecord.
constexpr int REQ_PORT_STATES = 0x444;

// One port of a PortStateRecord: 20 bytes, little-endian, no padding.
struct PortStateEntry {
    uint32_t open;          // 1 while a program has the port open, else 0
    uint32_t cflag;         // its control modes: speed, character size, parity, stop bits
    uint32_t lines;         // its modem inputs, the bits of REQ_LINE_STATUS (bit 3: RI)
    uint32_t modem_out;     // its outputs, the bits of REQ_MODEM_OUT
    uint32_t output_queue;  // characters its program wrote that wait for the line
};

// The control node's answer to REQ_PORT_STATES.
constexpr int PORT_STATE_PORTS = 32;
struct PortStateRecord {
    uint32_t known;                         // bit i: port i (as LineErrorRecord) is given
    PortStateEntry port[PORT_STATE_PORTS];  // port i = (board - 1) * 8 + (port - 1)
};
static_assert(sizeof(PortStateEntry) == 20, "a port's state is 20 bytes");
static_assert(sizeof(PortStateRecord) == 644, "the driver's record is 644 bytes");
