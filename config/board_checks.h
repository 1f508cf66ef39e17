// The rules a board configuration keeps before it may be saved: every ISA
// board has its I/O address, no two configured boards (one of them ISA)
// lie closer than BOARD_ADDRESS_SPACING addresses, and no ISA board shares
// its interrupt line with another board whose interrupt is known.  The
// basic configuration screen shows the first fault in a notice; ruvaconf
// names it at its place in the document.  Both take the wording from here.
//
// Boards are 0 to 3 in the arguments, 1 to 4 in the texts.  A board's model
// is its position in board_models; found[b] is the PCI reply entry assigned
// to board b (pci_match of config/discovery.h), -1 for none.
#pragma once

#include <cstdint>

#include "config/boards.h"

// Addresses of two boards must lie at least this far apart.
constexpr int BOARD_ADDRESS_SPACING = 0x40;

// Which setting of a board a fault is about.
enum BoardFaultField {
    BOARD_FAULT_NONE,     // no fault
    BOARD_FAULT_ADDRESS,  // the I/O address
    BOARD_FAULT_IRQ,      // the interrupt
};

// The first fault of a configuration.
struct BoardFault {
    int board;      // the board the fault is told at (0 to 3)
    char text[80];  // the screens' own wording, terminated
};

// True when two interrupt numbers are one line (2 and 9 are the same).
bool same_irq_line(int a, int b);

// Tests the boards of config with their model positions; returns
// BOARD_FAULT_NONE, or the field of the first fault with *fault filled
// ("Board 1 I/O address is not set!", "The board #1 I/O address conflicts
// with the board #2 !", "The board #1 IRQ must be not equal to the board
// #2 !"; a pair's fault is told at its second board).
BoardFaultField board_config_fault(const BoardConfigRecord &config, const uint8_t positions[MAX_BOARDS],
                                   const int32_t found[MAX_BOARDS], BoardFault *fault);
