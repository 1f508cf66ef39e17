// Control answers: the PCI reply, the port counters and the port requests.
#include "host/q7a8d/control.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// Stores a little-endian value of size bytes.
void put_le(unsigned char *p, uint32_t v, int size)
{
    // Shifting instead of copying memory keeps the byte order the same on any host: 0x0422 with
    // size 2 is stored as 22 04. The size may be at most 4, since v has 32 bits and a longer shift
    // is undefined.
    for (int i = 0; i < size; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A refused request.
DeviceWireReply refuse(int err)
{
    // Both trailing fields are zero, so the reply's length is 0 and serve_client sends the reply
    // header alone.
    return DeviceWireReply{-1, err, 0, 0};
}

// Stores a little-endian value in the field of a record at offset.
template <typename T> void put_field(unsigned char *record, size_t offset, T v)
{
    // The type of v decides how many bytes are written, so the casts at the calls must match the
    // record's field: a uint16_t writes two bytes, a uint32_t four.
    put_le(record + offset, static_cast<uint32_t>(v), static_cast<int>(sizeof(T)));
}

// The PCI reply: every PCI board of the machine, at most PCI_REPLY_BOARDS.
void pci_reply(const Machine &m, unsigned char *out)
{
    using R = PciReplyRecord;
    // The caller's buffer is uninitialised, so clearing it gives unused board entries and any
    // padding a value of zero.
    memset(out, 0, sizeof(R));
    size_t n = 0;
    for (const MachineBoard &b : m.boards) {
        // Skipped boards take no entry, so the PCI boards stand packed in machine order. Once the
        // record is full the remaining boards are passed over.
        if (!b.pci || n == PCI_REPLY_BOARDS)
            continue;
        // Each property has its own array, all indexed by n: the second PCI board has its type 2
        // bytes into the type array and its io 4 bytes into that array.
        size_t place = offsetof(R, place) + n * sizeof(PciPlaceRecord);
        put_field(out, place + offsetof(PciPlaceRecord, bus), static_cast<uint16_t>(b.bus));
        put_field(out, place + offsetof(PciPlaceRecord, device), static_cast<uint16_t>(b.device));
        put_field(out, offsetof(R, type) + n * sizeof(uint16_t), static_cast<uint16_t>(b.type));
        put_field(out, offsetof(R, irq) + n * sizeof(uint16_t), static_cast<uint16_t>(b.irq));
        put_field(out, offsetof(R, io) + n * sizeof(uint32_t), static_cast<uint32_t>(b.io));
        n++;
    }
    put_field(out, offsetof(R, count), static_cast<uint16_t>(n));
}

// The port counters: what each port received and transmitted.
void port_counters(const ControlSource &src, unsigned char *out)
{
    memset(out, 0, sizeof(PortCounters));
    // Unlike the port states, this asks for every port, whether its board is live or not.
    for (int p = 0; p < DRIVER_PORTS; p++) {
        uint32_t rx = 0, tx = 0;
        src.counts(p, rx, tx);
        size_t at = static_cast<size_t>(p) * sizeof(uint32_t);
        put_field(out, offsetof(PortCounters, received) + at, rx);
        put_field(out, offsetof(PortCounters, transmitted) + at, tx);
    }
}

// The state of every live port: open, settings, modem lines, output queue.
void port_states(const ControlSource &src, unsigned char *out)
{
    using E = PortStateEntry;
    memset(out, 0, sizeof(PortStateRecord));
    uint32_t known = 0;
    for (int p = 0; p < DRIVER_PORTS; p++) {
        // A port that is not live keeps an all-zero entry; only its missing bit in known tells it
        // from a live port that is closed and idle.
        if (!src.live(p))
            continue;
        known |= 1u << p;
        // Entries are placed by port number, not packed, so a port that is not live leaves a gap.
        unsigned char *e = out + offsetof(PortStateRecord, port) + static_cast<size_t>(p) * sizeof(E);
        put_field(e, offsetof(E, open), static_cast<uint32_t>(src.port_open(p) ? 1 : 0));
        put_field(e, offsetof(E, cflag), src.settings(p));
        put_field(e, offsetof(E, lines), static_cast<uint32_t>(src.line_status(p)));
        put_field(e, offsetof(E, modem_out), static_cast<uint32_t>(src.modem_out(p)));
        put_field(e, offsetof(E, output_queue), static_cast<uint32_t>(src.output_queue(p)));
        put_field(e, offsetof(E, opens), src.port_opens(p));
    }
    put_field(out, offsetof(PortStateRecord, known), known);
}

// What became of each board slot.
void board_states(const ControlSource &src, unsigned char *out)
{
    using E = BoardStateEntry;
    memset(out, 0, sizeof(BoardStateRecord));
    for (int b = 0; b < DRIVER_BOARDS; b++) {
        unsigned char *e = out + offsetof(BoardStateRecord, board) + static_cast<size_t>(b) * sizeof(E);
        // Zeroed first, so a slot for which the source writes no reason sends an empty text and
        // not leftover stack bytes.
        char reason[BOARD_REASON_SIZE] = {0};
        put_field(e, offsetof(E, state), src.board_state(b, reason));
        // The whole array is copied, so the last byte is forced to zero to end the text even when
        // the source filled all of it.
        reason[BOARD_REASON_SIZE - 1] = '\0';
        memcpy(e + offsetof(E, reason), reason, sizeof reason);
    }
}

// The line errors of every live port (with their changes when changes is
// set); the size of the answer.
int all_line_errors(const ControlSource &src, bool changes, unsigned char *out)
{
    using R = LineErrorRecord;
    // This size bounds both the clearing and the reply, so in the short form nothing of the
    // changes may be written.
    int size = changes ? static_cast<int>(sizeof(R)) : LINE_ERROR_RECORD_SHORT;
    memset(out, 0, static_cast<size_t>(size));
    uint32_t known = 0;
    for (int p = 0; p < DRIVER_PORTS; p++) {
        if (!src.live(p))
            continue;
        // Bit p stands for port p: with only ports 0 and 3 live, known becomes 9.
        known |= 1u << p;
        PortLineErrors e{};
        // The source fills both arrays in either form; the short one just leaves the changes out
        // of the answer.
        src.line_errors(p, e.counts, e.changes);
        size_t at = static_cast<size_t>(p) * sizeof(e.counts);
        for (int k = 0; k < LINE_ERROR_KINDS; k++)
            put_field(out, offsetof(R, counts) + at + static_cast<size_t>(k) * sizeof(uint32_t), e.counts[k]);
        // The row offset is worked out again because a port's row of changes has its own length,
        // LINE_CHANGE_KINDS values instead of LINE_ERROR_KINDS.
        at = static_cast<size_t>(p) * sizeof(e.changes);
        for (int k = 0; changes && k < LINE_CHANGE_KINDS; k++)
            put_field(out, offsetof(R, changes) + at + static_cast<size_t>(k) * sizeof(uint32_t), e.changes[k]);
    }
    put_field(out, offsetof(R, known), known);
    return size;
}

// One port's line errors (with its changes when changes is set); the size
// of the answer.
int port_line_errors(const ControlSource &src, int port, bool changes, unsigned char *out)
{
    PortLineErrors e{};
    src.line_errors(port, e.counts, e.changes);
    for (int k = 0; k < LINE_ERROR_KINDS; k++)
        put_field(out, offsetof(PortLineErrors, counts) + static_cast<size_t>(k) * sizeof(uint32_t), e.counts[k]);
    for (int k = 0; changes && k < LINE_CHANGE_KINDS; k++)
        put_field(out, offsetof(PortLineErrors, changes) + static_cast<size_t>(k) * sizeof(uint32_t), e.changes[k]);
    // The length follows the same flag as the loop above, so the short answer ends before the
    // changes.
    return changes ? PORT_LINE_ERRORS_SIZE : PORT_LINE_ERRORS_SHORT;
}

// Size of the data of the port requests but the line errors.
constexpr int PORT_ANSWER_SIZE = sizeof(uint32_t);

}  // namespace

// Answers one request.
DeviceWireReply control_answer(const ControlSource &src, const DeviceWireRequest &req, unsigned char *out)
{
    DeviceWireReply rep{0, 0, 0, 0};
    switch (req.command) {
    case REQ_PCI_INFO:
        // The length in the request is the room the client has for the answer. It is checked
        // before anything is written, so a refusal leaves out untouched.
        if (req.length < PCI_REPLY_SIZE)
            return refuse(EINVAL);
        pci_reply(*src.machine, out);
        rep.length = PCI_REPLY_SIZE;
        return rep;
    case REQ_PORT_COUNTERS:
        if (req.length < PORT_COUNTERS_SIZE)
            return refuse(EINVAL);
        port_counters(src, out);
        rep.length = PORT_COUNTERS_SIZE;
        return rep;
    case REQ_PORT_STATES:
        if (req.minor != CONTROL_MINOR || req.length < PORT_STATE_RECORD_SIZE)
            return refuse(EINVAL);
        port_states(src, out);
        rep.length = PORT_STATE_RECORD_SIZE;
        return rep;
    case REQ_BOARD_STATES:
        if (req.minor != CONTROL_MINOR || req.length < BOARD_STATE_RECORD_SIZE)
            return refuse(EINVAL);
        board_states(src, out);
        rep.length = BOARD_STATE_RECORD_SIZE;
        return rep;
    case REQ_LINE_ERRORS:
        // The minor chooses the form: the control minor gets the record of all live ports, while
        // any other minor falls through to the checks for a single port.
        if (req.minor == CONTROL_MINOR) {
            if (req.length < LINE_ERROR_RECORD_SHORT)
                return refuse(EINVAL);
            rep.length = all_line_errors(src, req.length >= static_cast<int>(sizeof(LineErrorRecord)), out);
            return rep;
        }
        [[fallthrough]];
    case REQ_LINE_STATUS:
    case REQ_OUTPUT_QUEUE:
    case WIRE_SET_FRAME:
    case WIRE_GET_FRAME:
    case REQ_MODEM_OUT:
    case REQ_SET_MODEM_OUT:
    case REQ_SEND_BREAK: {
        // This is the least room any port request needs, and it is tested before the port, so too
        // little room gives EINVAL even for a port that does not exist.
        if (req.length < PORT_ANSWER_SIZE)
            return refuse(EINVAL);
        // A port has two minors, p and MODEM_MINOR + p, and the remainder maps both to p.
        int port = req.minor % MODEM_MINOR;
        // The range tests come first, so live is never called with an index outside 0 to
        // DRIVER_PORTS - 1. The test on port also refuses minors lying between the two ranges.
        if (req.minor < 0 || req.minor >= MODEM_MINOR + DRIVER_PORTS || port >= DRIVER_PORTS || !src.live(port))
            return refuse(ENXIO);
        if (req.command == REQ_LINE_ERRORS) {
            if (req.length < PORT_LINE_ERRORS_SHORT)
                return refuse(EINVAL);
            rep.length = port_line_errors(src, port, req.length >= PORT_LINE_ERRORS_SIZE, out);
            return rep;
        }
        // Setting a frame and sending a break leave this at 0, so their answer is four zero bytes.
        uint32_t v = 0;
        if (req.command == REQ_MODEM_OUT) {
            v = static_cast<uint32_t>(src.modem_out(port));
        } else if (req.command == REQ_SET_MODEM_OUT) {
            // Other bits of the argument are dropped. The outputs are then read back, so the
            // answer shows what the port reports and not what was asked for.
            src.set_modem_out(port, req.argument & (MODEM_DTR | MODEM_RTS));
            v = static_cast<uint32_t>(src.modem_out(port));
        } else if (req.command == REQ_SEND_BREAK) {
            // Zero or a negative argument selects the default length and a larger one than
            // BREAK_MAX_MS is cut to it, which keeps the range send_break relies on.
            int ms = req.argument <= 0 ? BREAK_DEFAULT_MS : req.argument > BREAK_MAX_MS ? BREAK_MAX_MS : req.argument;
            src.send_break(port, ms);
        } else if (req.command == REQ_LINE_STATUS)
            v = static_cast<uint32_t>(src.line_status(port));
        else if (req.command == REQ_OUTPUT_QUEUE)
            v = static_cast<uint32_t>(src.output_queue(port));
        else if (req.command == WIRE_GET_FRAME)
            v = src.frame(port);
        else
            src.set_frame(port, static_cast<uint32_t>(req.argument));
        put_field(out, 0, v);
        rep.length = PORT_ANSWER_SIZE;
        return rep;
    }
    default:
        return refuse(EINVAL);
    }
}
