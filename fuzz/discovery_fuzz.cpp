// Fuzz target: the PCI reply of the driver's control device and its
// assignment to the configured boards.  Any 132 bytes decode into at most
// eight entries; every PCI board gets at most one entry, of its own bus,
// device and type, no entry twice, and the counts agree.
//
// Input: the 132 reply bytes, then each board's model position and its bus
// and device number (16-bit little-endian each).
#include <cstring>

#include "config/boards.h"
#include "config/discovery.h"
#include "fuzz/fuzz_support.h"

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t raw[PCI_REPLY_SIZE + MAX_BOARDS * 5] = {};
    if (size > 0)
        memcpy(raw, data, size < sizeof raw ? size : sizeof raw);

    PciInfoReply reply;
    memset(&reply, 0xA5, sizeof reply);
    pci_reply_decode(raw, &reply);
    FUZZ_CHECK(reply.count <= PCI_REPLY_BOARDS, "count %u", reply.count);
    unsigned count = static_cast<unsigned>(raw[0]) | static_cast<unsigned>(raw[1]) << 8;
    FUZZ_CHECK(reply.count == (count > PCI_REPLY_BOARDS ? PCI_REPLY_BOARDS : count), "count %u decoded as %u", count,
               reply.count);
    pci_reply = reply;

    set_config_defaults();
    const uint8_t *boards = raw + PCI_REPLY_SIZE;
    for (int b = 0; b < MAX_BOARDS; b++) {
        model_pos[b] = static_cast<uint8_t>(boards[5 * b] % (MODEL_COUNT + 2));
        BoardConfig.PciInfo[b].BusNum = static_cast<uint16_t>(boards[5 * b + 1] | boards[5 * b + 2] << 8);
        BoardConfig.PciInfo[b].DevNum = static_cast<uint16_t>(boards[5 * b + 3] | boards[5 * b + 4] << 8);
    }
    BoardConfigRecord before = BoardConfig;
    match_pci_boards();

    int matched = 0;
    bool taken[PCI_REPLY_BOARDS] = {};
    for (int b = 0; b < MAX_BOARDS; b++) {
        bool pci = is_pci_model(model_pos[b]);
        FUZZ_CHECK(board_is_pci[b] == (pci ? 1 : 0), "board %d: board_is_pci %u", b, board_is_pci[b]);
        int j = pci_match[b];
        FUZZ_CHECK(j >= -1 && j < reply.count, "board %d: entry %d of %u", b, j, reply.count);
        if (!pci) {
            FUZZ_CHECK(j == -1 && BoardConfig.PciInfo[b].BusNum == 0 && BoardConfig.PciInfo[b].DevNum == 0,
                       "board %d is no PCI board but kept a PCI place", b);
            continue;
        }
        if (j < 0) {
            FUZZ_CHECK(BoardConfig.baseAddr[b] == 0, "unmatched PCI board %d kept an address", b);
            continue;
        }
        FUZZ_CHECK(!taken[j], "entry %d given to two boards", j);
        taken[j] = true;
        matched++;
        FUZZ_CHECK(reply.place[j].BusNum == before.PciInfo[b].BusNum &&
                       reply.place[j].DevNum == before.PciInfo[b].DevNum && reply.type[j] == pos_to_type(model_pos[b]),
                   "board %d got entry %d of another place or type", b, j);
        FUZZ_CHECK(BoardConfig.baseAddr[b] == (reply.io[j] & 0xFFFF) && BoardConfig.irq[b] == reply.irq[j],
                   "board %d did not take the address and interrupt of entry %d", b, j);
    }
    // A PCI board left without an entry had none of its own free.
    for (int b = 0; b < MAX_BOARDS; b++) {
        if (!is_pci_model(model_pos[b]) || pci_match[b] >= 0)
            continue;
        for (int j = 0; j < reply.count; j++)
            FUZZ_CHECK(taken[j] || reply.place[j].BusNum != before.PciInfo[b].BusNum ||
                           reply.place[j].DevNum != before.PciInfo[b].DevNum ||
                           reply.type[j] != pos_to_type(model_pos[b]),
                       "board %d was left without the free entry %d", b, j);
    }
    for (int j = 0; j < PCI_REPLY_BOARDS; j++)
        FUZZ_CHECK((pci_used[j] != 0) == (j < reply.count && taken[j]), "pci_used[%d] is wrong", j);
    FUZZ_CHECK(pci_unassigned == reply.count - matched, "pci_unassigned %d, not %d", pci_unassigned,
               reply.count - matched);
    return 0;
}
