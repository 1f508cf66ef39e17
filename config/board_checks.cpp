// The checks of a board configuration, shared by the basic configuration
// screen and ruvaconf.  Boards are 0 to 3 here, 1 to 4 in the texts.
#include "config/board_checks.h"

#include <cstdio>

namespace {

// True when the board's interrupt is known: an ISA board's is set, a PCI
// board's comes from the driver only while it is found.
bool irq_known(const uint8_t positions[MAX_BOARDS], const int32_t found[MAX_BOARDS], int b)
{
    if (is_isa_model(positions[b]))
        return true;
    return is_pci_model(positions[b]) && found[b] >= 0;
}

}  // namespace

// True when two interrupt numbers are one line.
bool same_irq_line(int a, int b)
{
    if (a == 9)
        a = 2;
    if (b == 9)
        b = 2;
    return a == b;
}

// Finds the first fault of the configuration.
BoardFaultField board_config_fault(const BoardConfigRecord &config, const uint8_t positions[MAX_BOARDS],
                                   const int32_t found[MAX_BOARDS], BoardFault *fault)
{
    for (int b = 0; b < MAX_BOARDS; b++) {
        if (is_isa_model(positions[b]) && config.baseAddr[b] == 0) {
            fault->board = b;
            snprintf(fault->text, sizeof fault->text, "Board %d I/O address is not set!", b + 1);
            return BOARD_FAULT_ADDRESS;
        }
    }
    for (int i = 0; i < MAX_BOARDS; i++) {
        for (int j = i + 1; j < MAX_BOARDS; j++) {
            if (positions[i] == 0 || positions[j] == 0)
                continue;
            // The driver gives PCI boards their addresses; only a pair with
            // an ISA board, whose address is typed in, must keep the spacing.
            if (is_pci_model(positions[i]) && is_pci_model(positions[j]))
                continue;
            int a = config.baseAddr[i], b = config.baseAddr[j];
            if (a == 0 || b == 0)
                continue;
            if (a - b < BOARD_ADDRESS_SPACING && b - a < BOARD_ADDRESS_SPACING) {
                fault->board = j;
                snprintf(fault->text, sizeof fault->text, "The board #%d I/O address conflicts with the board #%d !",
                         i + 1, j + 1);
                return BOARD_FAULT_ADDRESS;
            }
        }
    }
    for (int i = 0; i < MAX_BOARDS; i++) {
        for (int j = i + 1; j < MAX_BOARDS; j++) {
            if (!is_isa_model(positions[i]) && !is_isa_model(positions[j]))
                continue;
            if (!irq_known(positions, found, i) || !irq_known(positions, found, j))
                continue;
            if (same_irq_line(config.irq[i], config.irq[j])) {
                fault->board = j;
                snprintf(fault->text, sizeof fault->text, "The board #%d IRQ must be not equal to the board #%d !",
                         i + 1, j + 1);
                return BOARD_FAULT_IRQ;
            }
        }
    }
    return BOARD_FAULT_NONE;
}
