// The driver requests the programs send through device_request: their
// numbers, the layout of their data, and how long any of them waits.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest any request waits for the driver, in milliseconds.
constexpr int DEVICE_ANSWER_BOUND_MS = 2000;

// Ports the driver serves: 8 on each of its 4 boards; port i of the records
// below is port (i % 8) + 1 of board (i / 8) + 1.
constexpr int DRIVER_BOARDS = 4;
constexpr int DRIVER_BOARD_PORTS = 8;
constexpr int DRIVER_PORTS = DRIVER_BOARDS * DRIVER_BOARD_PORTS;

// The driver's minors: port i without modem control is minor i, with modem
// control minor i + MODEM_MINOR; the control node is CONTROL_MINOR.
constexpr int MODEM_MINOR = 128;
constexpr int CONTROL_MINOR = 255;
constexpr int DRIVER_MINORS = 256;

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
//                      at most 5000) after what the port's program wrote
//                      before it; returns at once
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

// The length of a break of REQ_SEND_BREAK whose data is 0, and the longest.
constexpr int BREAK_DEFAULT_MS = 250;
constexpr int BREAK_MAX_MS = 5000;

// Bits of REQ_LINE_STATUS: the modem inputs of the port (the ring indicator
// beyond what the request gives, as the stand-in keeps it).
constexpr int32_t LINE_CTS = 0x1;
constexpr int32_t LINE_DSR = 0x2;
constexpr int32_t LINE_DCD = 0x4;
constexpr int32_t LINE_RI = 0x8;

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

// Every record below is little-endian with no padding, as the driver
// writes it; the structures give its layout (offsetof names each field's
// place) and the programs read a reply into them as it came.

// The answer to REQ_PCI_INFO on the control node: every PCI board the driver
// found, at most PCI_REPLY_BOARDS.  Bytes 66-67 and 100-131 are reserved.
constexpr int PCI_REPLY_BOARDS = 8;
struct PciPlaceRecord {
    uint16_t bus;
    uint16_t device;
};
struct PciReplyRecord {
    uint16_t count;                          // entries found (a reader takes at most PCI_REPLY_BOARDS)
    PciPlaceRecord place[PCI_REPLY_BOARDS];  // bus and device number of each entry
    uint16_t type[PCI_REPLY_BOARDS];         // board type code of each entry
    uint16_t irq[PCI_REPLY_BOARDS];          // interrupt line of each entry
    uint16_t reserved1;
    uint32_t io[PCI_REPLY_BOARDS];  // I/O base address of each entry
    uint32_t reserved2[8];
};
constexpr int PCI_REPLY_SIZE = static_cast<int>(sizeof(PciReplyRecord));
static_assert(PCI_REPLY_SIZE == 132, "the driver's record is 132 bytes");
static_assert(offsetof(PciReplyRecord, type) == 34 && offsetof(PciReplyRecord, irq) == 50 &&
                  offsetof(PciReplyRecord, io) == 68,
              "the driver's record keeps its offsets");

// The answer to REQ_PORT_COUNTERS on the control node.
struct PortCounters {
    uint32_t first;                      // not used
    uint32_t received[DRIVER_PORTS];     // characters received by each port
    uint32_t transmitted[DRIVER_PORTS];  // characters transmitted by each port
};
constexpr int PORT_COUNTERS_SIZE = static_cast<int>(sizeof(PortCounters));
static_assert(PORT_COUNTERS_SIZE == 260 && offsetof(PortCounters, transmitted) == 132,
              "the driver's record is 260 bytes");

// The answer to REQ_LINE_ERRORS on a port node: its counts, then (with room
// for the whole record) its modem-line changes.
struct PortLineErrors {
    uint32_t counts[LINE_ERROR_KINDS];
    uint32_t changes[LINE_CHANGE_KINDS];
};
constexpr int PORT_LINE_ERRORS_SIZE = static_cast<int>(sizeof(PortLineErrors));
constexpr int PORT_LINE_ERRORS_SHORT = static_cast<int>(offsetof(PortLineErrors, changes));
static_assert(PORT_LINE_ERRORS_SIZE == 36 && PORT_LINE_ERRORS_SHORT == 20, "the driver's record is 36 bytes");

// The control node's answer to REQ_LINE_ERRORS.
struct LineErrorRecord {
    uint32_t known;                                     // bit i: the counts of port i are given
    uint32_t counts[DRIVER_PORTS][LINE_ERROR_KINDS];    // line errors of port i
    uint32_t changes[DRIVER_PORTS][LINE_CHANGE_KINDS];  // modem-line changes of port i
};
static_assert(sizeof(LineErrorRecord) == 1156, "the driver's record is 1156 bytes");

// The part of a LineErrorRecord without the change counts (644 bytes).
constexpr int LINE_ERROR_RECORD_SHORT = static_cast<int>(offsetof(LineErrorRecord, changes));
static_assert(LINE_ERROR_RECORD_SHORT == 644, "the short record is 644 bytes");

// REQ_PORT_STATES on the control node: what the driver knows of every port
// at once, so that a reading of the ports opens none of them (an opening
// raises a port's DTR and RTS, and its last close drops them again, which a
// modem or a loopback plug sees as changes of its lines).  A PortStateRecord.
constexpr int REQ_PORT_STATES = 0x444;

// One port of a PortStateRecord.
struct PortStateEntry {
    uint32_t open;          // 1 while a program has the port open, else 0
    uint32_t cflag;         // its control modes: speed, character size, parity, stop bits
    uint32_t lines;         // its modem inputs, the bits of REQ_LINE_STATUS
    uint32_t modem_out;     // its outputs, the bits of REQ_MODEM_OUT
    uint32_t output_queue;  // characters its program wrote that wait for the line
    uint32_t opens;         // times a program opened the port since the driver started
};
constexpr int PORT_STATE_ENTRY_SIZE = static_cast<int>(sizeof(PortStateEntry));
static_assert(PORT_STATE_ENTRY_SIZE == 24 && offsetof(PortStateEntry, cflag) == 4 &&
                  offsetof(PortStateEntry, lines) == 8 && offsetof(PortStateEntry, modem_out) == 12 &&
                  offsetof(PortStateEntry, output_queue) == 16 && offsetof(PortStateEntry, opens) == 20,
              "a port's state is 24 bytes");

// The control node's answer to REQ_PORT_STATES.
struct PortStateRecord {
    uint32_t known;                     // bit i: port i is given
    PortStateEntry port[DRIVER_PORTS];  // the state of port i
};
constexpr int PORT_STATE_RECORD_SIZE = static_cast<int>(sizeof(PortStateRecord));
static_assert(PORT_STATE_RECORD_SIZE == 772 && offsetof(PortStateRecord, port) == 4,
              "the driver's record is 772 bytes");

// REQ_BOARD_STATES on the control node: what became of each of the driver's
// board slots when it started: empty, answering, or dark (configured, but no
// board answered there), with the reason in words.  A BoardStateRecord.
constexpr int REQ_BOARD_STATES = 0x445;

// The state of a slot.
constexpr uint32_t BOARD_EMPTY = 0;      // no board configured in the slot
constexpr uint32_t BOARD_ANSWERING = 1;  // its board answered
constexpr uint32_t BOARD_DARK = 2;       // configured, but its board did not answer: its ports give ENXIO

// Room for the reason of a dark board, with its terminating NUL.
constexpr int BOARD_REASON_SIZE = 60;

// One slot of a BoardStateRecord.
struct BoardStateEntry {
    uint32_t state;                  // BOARD_EMPTY, BOARD_ANSWERING or BOARD_DARK
    char reason[BOARD_REASON_SIZE];  // dark: why ("no ISA board at 0x180"), NUL-terminated; else ""
};

// The control node's answer to REQ_BOARD_STATES.
struct BoardStateRecord {
    BoardStateEntry board[DRIVER_BOARDS];  // slot s: board s + 1
};
constexpr int BOARD_STATE_RECORD_SIZE = static_cast<int>(sizeof(BoardStateRecord));
static_assert(sizeof(BoardStateEntry) == 64 && BOARD_STATE_RECORD_SIZE == 256 && offsetof(BoardStateEntry, reason) == 4,
              "the driver's record is 256 bytes");
