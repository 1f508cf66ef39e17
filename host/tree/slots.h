// Configured slots: which of the driver's four slots (as the kernel image
// holds them) find their board in the simulated machine.
//
// A board is live when the machine has a board of its type at its place: a
// PCI board at its bus and device number; an ISA board at its I/O address and
// interrupt, the interrupt configured in the kernel (interrupt 2 stands as
// vector 9).  Any other configured board stays dark: its nodes give ENXIO.
#pragma once

#include <string>
#include <vector>

#include "host/tree/kernel.h"
#include "host/tree/machine.h"

// A configured slot and what became of it.
struct SlotState {
    int slot;           // 0 to 3
    int type;           // board type code, 0 for an empty slot
    int machine_board;  // the machine's board number, 0 when dark
    int ports;          // ports of the board
    std::string why;    // what the slot is, in words
};

// Matches the configured slots of the kernel with the machine's boards.
std::vector<SlotState> match_slots(const KernelInfo &k, const Machine &m);
