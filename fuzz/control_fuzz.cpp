// Fuzz target: the driver stand-in's control answers, which any local client
// of its own user reaches with requests of its choosing.  Every request gets
// an answer: a refused one (EINVAL or ENXIO) fills nothing; an answered one
// fills no more than the caller's room and the reply buffer, and only the
// ports of live boards are asked about their lines or changed, with modem
// outputs and break lengths within their bounds.
//
// Input: four bytes of live ports (bit i: port index i belongs to a live
// board), one byte of PCI boards in the machine (its value mod 10, so that
// more than the reply holds are tried), then requests of 16 bytes each, as
// a client sends them (command, minor, length, argument; little-endian).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/q7a8d/control.h"

namespace {

// Requests of one run at most.
constexpr size_t REQUESTS_MAX = 64;
// The byte the reply buffer is filled with before each answer.
constexpr unsigned char UNTOUCHED = 0xA5;

uint32_t live_ports = 0;
int modem_lines[DRIVER_PORTS];

// A port the answers may ask about: a live one.
void check_port(int port, const char *what)
{
    FUZZ_CHECK(port >= 0 && port < DRIVER_PORTS, "%s of port index %d", what, port);
    FUZZ_CHECK((live_ports >> port) & 1, "%s of port index %d, which is not live", what, port);
}

bool live(int port)
{
    FUZZ_CHECK(port >= 0 && port < DRIVER_PORTS, "is port index %d live?", port);
    return (live_ports >> port) & 1;
}

// The port's characters received and transmitted: the counters' answer asks
// every port, live or not.
void counts(int port, uint32_t &received, uint32_t &transmitted)
{
    FUZZ_CHECK(port >= 0 && port < DRIVER_PORTS, "the counts of port index %d", port);
    received = static_cast<uint32_t>(port * 1000 + 1);
    transmitted = static_cast<uint32_t>(port * 1000 + 2);
}

int line_status(int port)
{
    check_port(port, "the line status");
    return port & 7;
}

int output_queue(int port)
{
    check_port(port, "the output queue");
    return port * 3;
}

void set_frame(int port, uint32_t)
{
    check_port(port, "a frame set");
}

uint32_t frame(int port)
{
    check_port(port, "the frame");
    return 0x8bd;
}

int modem_out(int port)
{
    check_port(port, "the modem outputs");
    return modem_lines[port];
}

void set_modem_out(int port, int lines)
{
    check_port(port, "a modem output set");
    FUZZ_CHECK((lines & ~(MODEM_DTR | MODEM_RTS)) == 0, "modem outputs 0x%x set", lines);
    modem_lines[port] = lines;
}

void send_break(int port, int ms)
{
    check_port(port, "a break");
    FUZZ_CHECK(ms >= 1 && ms <= BREAK_MAX_MS, "a break of %d ms", ms);
}

void line_errors(int port, uint32_t counts[LINE_ERROR_KINDS], uint32_t changes[LINE_CHANGE_KINDS])
{
    check_port(port, "the line errors");
    for (int k = 0; k < LINE_ERROR_KINDS; k++)
        counts[k] = static_cast<uint32_t>(port * 16 + k);
    for (int k = 0; k < LINE_CHANGE_KINDS; k++)
        changes[k] = static_cast<uint32_t>(port * 16 + 8 + k);
}

bool port_open(int port)
{
    check_port(port, "whether the port is open");
    return port % 3 == 0;
}

uint32_t settings(int port)
{
    check_port(port, "the settings");
    return 0x8bd;
}

uint32_t port_opens(int port)
{
    check_port(port, "the openings");
    return static_cast<uint32_t>(port * 5);
}

// A slot's state, with a reason as long as the room for it allows.
uint32_t board_state(int slot, char *reason)
{
    FUZZ_CHECK(slot >= 0 && slot < DRIVER_BOARDS, "the state of board slot %d", slot);
    memset(reason, 'r', BOARD_REASON_SIZE - 1);
    reason[BOARD_REASON_SIZE - 1] = '\0';
    return static_cast<uint32_t>(slot % 3);
}

// A little-endian 32-bit value of the input.
int32_t le32(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    live_ports = static_cast<uint32_t>(le32(data));
    Machine machine;
    int pci_boards = data[4] % 10;
    for (int b = 0; b < pci_boards; b++)
        machine.boards.push_back(MachineBoard{b + 1, true, b, b + 2, 3, 0xd000u + 0x100u * b, 9 + b});
    for (int &lines : modem_lines)
        lines = MODEM_DTR | MODEM_RTS;
    ControlSource src = {&machine,    counts,    live,      line_status,   output_queue,
                         set_frame,   frame,     modem_out, set_modem_out, send_break,
                         line_errors, port_open, settings,  port_opens,    board_state};

    // The reply buffer is exactly as large as the answers may fill, so that
    // the sanitizer sees a byte written past it.
    static unsigned char *out = static_cast<unsigned char *>(malloc(CONTROL_REPLY_MAX));
    size_t requests = (size - 5) / 16;
    if (requests > REQUESTS_MAX)
        requests = REQUESTS_MAX;
    for (size_t r = 0; r < requests; r++) {
        const uint8_t *p = data + 5 + 16 * r;
        DeviceWireRequest req = {le32(p), le32(p + 4), le32(p + 8), le32(p + 12)};
        memset(out, UNTOUCHED, CONTROL_REPLY_MAX);
        DeviceWireReply rep = control_answer(src, req, out);
        int filled = 0;
        if (rep.result == -1) {
            FUZZ_CHECK(rep.error == EINVAL || rep.error == ENXIO, "request 0x%x refused with errno %d", req.command,
                       rep.error);
            FUZZ_CHECK(rep.length == 0, "request 0x%x refused with %d bytes", req.command, rep.length);
        } else {
            FUZZ_CHECK(rep.result == 0 && rep.error == 0, "request 0x%x answered %d, errno %d", req.command, rep.result,
                       rep.error);
            FUZZ_CHECK(rep.length > 0 && rep.length <= req.length && rep.length <= CONTROL_REPLY_MAX,
                       "request 0x%x with room for %d answered with %d bytes", req.command, req.length, rep.length);
            filled = rep.length;
            if (req.command == REQ_PCI_INFO) {
                int listed = out[0] | out[1] << 8;
                FUZZ_CHECK(listed == (pci_boards < PCI_REPLY_BOARDS ? pci_boards : PCI_REPLY_BOARDS),
                           "%d PCI boards listed of %d", listed, pci_boards);
            }
        }
        for (int i = filled; i < CONTROL_REPLY_MAX; i++)
            FUZZ_CHECK(out[i] == UNTOUCHED, "request 0x%x answered with %d bytes wrote byte %d", req.command,
                       rep.length, i);
    }
    return 0;
}
