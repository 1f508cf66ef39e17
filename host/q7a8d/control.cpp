// Control answers: the PCI reply, the port counters and the port requests.
#include "host/q7a8d/control.h"

#include <cerrno>
#include <cstring>

namespace {

// Stores a little-endian value of size bytes.
void put_le(unsigned char *p, uint32_t v, int size)
{
    for (int i = 0; i < size; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A refused request.
DeviceWireReply refuse(int err)
{
    return DeviceWireReply{-1, err, 0, 0};
}

// The PCI reply: every PCI board of the machine, at most 8.
void pci_reply(const Machine &m, unsigned char *out)
{
    memset(out, 0, 132);
    int n = 0;
    for (const MachineBoard &b : m.boards) {
        if (!b.pci || n == 8)
            continue;
        put_le(out + 2 + 4 * n, static_cast<uint32_t>(b.bus), 2);
        put_le(out + 4 + 4 * n, static_cast<uint32_t>(b.device), 2);
        put_le(out + 34 + 2 * n, static_cast<uint32_t>(b.type), 2);
        put_le(out + 50 + 2 * n, static_cast<uint32_t>(b.irq), 2);
        put_le(out + 68 + 4 * n, b.io, 4);
        n++;
    }
    put_le(out, static_cast<uint32_t>(n), 2);
}

}  // namespace

// Answers one request.
DeviceWireReply control_answer(const ControlSource &src, const DeviceWireRequest &req, unsigned char *out)
{
    DeviceWireReply rep{0, 0, 0, 0};
    switch (req.command) {
    case REQ_PCI_INFO:
        if (req.length < 132)
            return refuse(EINVAL);
        pci_reply(*src.machine, out);
        rep.length = 132;
        return rep;
    case REQ_PORT_COUNTERS:
        if (req.length < 260)
            return refuse(EINVAL);
        memset(out, 0, 260);
        for (int p = 0; p < 32; p++) {
            put_le(out + 4 + 4 * p, src.rx[p], 4);
            put_le(out + 132 + 4 * p, src.tx[p], 4);
        }
        rep.length = 260;
        return rep;
    case REQ_PORT_STATES: {
        if (req.minor != 255 || req.length < static_cast<int>(sizeof(PortStateRecord)))
            return refuse(EINVAL);
        memset(out, 0, sizeof(PortStateRecord));
        uint32_t known = 0;
        for (int p = 0; p < PORT_STATE_PORTS; p++) {
            if (!src.live(p))
                continue;
            known |= 1u << p;
            unsigned char *e = out + 4 + p * static_cast<int>(sizeof(PortStateEntry));
            put_le(e, src.port_open(p) ? 1 : 0, 4);
            put_le(e + 4, src.settings(p), 4);
            put_le(e + 8, static_cast<uint32_t>(src.line_status(p)), 4);
            put_le(e + 12, static_cast<uint32_t>(src.modem_out(p)), 4);
            put_le(e + 16, static_cast<uint32_t>(src.output_queue(p)), 4);
        }
        put_le(out, known, 4);
        rep.length = static_cast<int>(sizeof(PortStateRecord));
        return rep;
    }
    case REQ_LINE_ERRORS:
        if (req.minor == 255) {
            if (req.length < LINE_ERROR_RECORD_SHORT)
                return refuse(EINVAL);
            bool changes = req.length >= static_cast<int>(sizeof(LineErrorRecord));
            int size = changes ? static_cast<int>(sizeof(LineErrorRecord)) : LINE_ERROR_RECORD_SHORT;
            memset(out, 0, static_cast<size_t>(size));
            uint32_t known = 0;
            for (int p = 0; p < 32; p++) {
                if (!src.live(p))
                    continue;
                known |= 1u << p;
                uint32_t counts[LINE_ERROR_KINDS] = {}, moves[LINE_CHANGE_KINDS] = {};
                src.line_errors(p, counts, moves);
                for (int k = 0; k < LINE_ERROR_KINDS; k++)
                    put_le(out + 4 + 4 * (p * LINE_ERROR_KINDS + k), counts[k], 4);
                for (int k = 0; changes && k < LINE_CHANGE_KINDS; k++)
                    put_le(out + LINE_ERROR_RECORD_SHORT + 4 * (p * LINE_CHANGE_KINDS + k), moves[k], 4);
            }
            put_le(out, known, 4);
            rep.length = size;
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
        if (req.length < 4)
            return refuse(EINVAL);
        int port = req.minor & 127;
        if (req.minor < 0 || req.minor > 159 || port > 31 || !src.live(port))
            return refuse(ENXIO);
        if (req.command == REQ_LINE_ERRORS) {
            if (req.length < 4 * LINE_ERROR_KINDS)
                return refuse(EINVAL);
            uint32_t counts[LINE_ERROR_KINDS + LINE_CHANGE_KINDS] = {};
            src.line_errors(port, counts, counts + LINE_ERROR_KINDS);
            int n = req.length >= 4 * (LINE_ERROR_KINDS + LINE_CHANGE_KINDS) ? LINE_ERROR_KINDS + LINE_CHANGE_KINDS
                                                                             : LINE_ERROR_KINDS;
            for (int k = 0; k < n; k++)
                put_le(out + 4 * k, counts[k], 4);
            rep.length = 4 * n;
            return rep;
        }
        uint32_t v = 0;
        if (req.command == REQ_MODEM_OUT) {
            v = static_cast<uint32_t>(src.modem_out(port));
        } else if (req.command == REQ_SET_MODEM_OUT) {
            src.set_modem_out(port, req.argument & (MODEM_DTR | MODEM_RTS));
            v = static_cast<uint32_t>(src.modem_out(port));
        } else if (req.command == REQ_SEND_BREAK) {
            int ms = req.argument <= 0 ? 250 : req.argument > 5000 ? 5000 : req.argument;
            src.send_break(port, ms);
        } else if (req.command == REQ_LINE_STATUS)
            v = static_cast<uint32_t>(src.line_status(port));
        else if (req.command == REQ_OUTPUT_QUEUE)
            v = static_cast<uint32_t>(src.output_queue(port));
        else if (req.command == WIRE_GET_FRAME)
            v = src.frame(port);
        else
            src.set_frame(port, static_cast<uint32_t>(req.argument));
        put_le(out, v, 4);
        rep.length = 4;
        return rep;
    }
    default:
        return refuse(EINVAL);
    }
}
