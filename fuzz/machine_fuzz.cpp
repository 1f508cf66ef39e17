// Fuzz target: the host stand-in's machine file.  Any text is read; a machine
// that reads without error is written again and reads back the same, and
// every port's far end is what the file said, each null-modem cable seen from
// both of its ends.
//
// Input: the text of DIR/machine.
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/tree/machine.h"

namespace {

const char *const host_dirs[] = {nullptr};

// True when two machines hold the same boards and ports in the same order.
bool same_machine(const Machine &a, const Machine &b)
{
    if (a.boards.size() != b.boards.size() || a.ports.size() != b.ports.size())
        return false;
    for (size_t i = 0; i < a.boards.size(); i++) {
        const MachineBoard &x = a.boards[i], &y = b.boards[i];
        if (x.number != y.number || x.pci != y.pci || x.bus != y.bus || x.device != y.device || x.type != y.type ||
            x.io != y.io || x.irq != y.irq)
            return false;
    }
    for (size_t i = 0; i < a.ports.size(); i++) {
        const MachinePort &x = a.ports[i], &y = b.ports[i];
        if (x.board != y.board || x.port != y.port || x.end != y.end ||
            (x.end == FarEnd::null_modem && (x.peer_board != y.peer_board || x.peer_port != y.peer_port)))
            return false;
    }
    return true;
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_host_init(host_dirs);
    std::string text(reinterpret_cast<const char *>(data), size);
    fuzz_put("/machine", text);

    Machine m;
    std::string err;
    int result = parse_machine(text, m, err);
    Machine from_file;
    std::string file_err;
    FUZZ_CHECK(read_machine(fuzz_root(), from_file, file_err) == result && file_err == err,
               "read_machine and parse_machine disagree");
    if (result != 0) {
        FUZZ_CHECK(!err.empty(), "a refused machine file gave no message");
        return 0;
    }
    FUZZ_CHECK(same_machine(m, from_file), "read_machine read another machine");

    Machine again;
    std::string written = machine_text(m);
    FUZZ_CHECK(parse_machine(written, again, err) == 0, "the written machine file is refused: %s", err.c_str());
    FUZZ_CHECK(same_machine(m, again), "the written machine file reads back as another machine");

    for (const MachinePort &p : m.ports) {
        MachinePort end = machine_port(m, p.board, p.port);
        FUZZ_CHECK(end.end == p.end, "port %d.%d has another far end", p.board, p.port);
        if (p.end != FarEnd::null_modem)
            continue;
        FUZZ_CHECK(end.peer_board == p.peer_board && end.peer_port == p.peer_port, "port %d.%d lost its peer", p.board,
                   p.port);
        MachinePort other = machine_port(m, p.peer_board, p.peer_port);
        FUZZ_CHECK(other.end == FarEnd::null_modem && other.peer_board == p.board && other.peer_port == p.port,
                   "the cable of port %d.%d is not seen from port %d.%d", p.board, p.port, p.peer_board, p.peer_port);
    }
    for (const MachineBoard &b : m.boards)
        FUZZ_CHECK(machine_board(m, b.number) == &b, "board %d is not found by its number", b.number);
    return 0;
}
