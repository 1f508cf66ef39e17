// Configured slots matched with the simulated machine's boards.
#include "host/tree/slots.h"

#include <cstdio>

// Matches the configured slots of the kernel with the machine's boards.
std::vector<SlotState> match_slots(const KernelInfo &k, const Machine &m)
{
    std::vector<SlotState> out;
    // Numbers of the machine boards that live slots hold, so that two slots configured for the
    // same place cannot both go live on one board.
    std::vector<int> used;
    const Tunables &t = k.tunables;
    char buf[160];
    for (int s = 0; s < 4; s++) {
        SlotState st{s, t.boardType[s], 0, 0, "no board configured"};
        if (st.type == 0) {
            // An empty slot is still reported, which keeps the result at four entries with entry s
            // standing for slot s.
            out.push_back(st);
            continue;
        }
        // Taken from the configured type, so a slot that ends up dark still carries its port
        // count.
        st.ports = board_port_count(st.type);
        const MachineBoard *found = nullptr;
        bool pci = board_type_is_pci(st.type);
        for (const MachineBoard &b : m.boards) {
            bool taken = false;
            for (int u : used)
                taken = taken || u == b.number;
            if (taken || b.pci != pci)
                continue;
            // The type is left out of the match on purpose of place alone: a board of another type
            // found here gets its own reason below instead of counting as absent.
            if (pci ? (b.bus == t.BusNum[s] && b.device == t.DevNum[s]) : b.io == t.baseAddr[s]) {
                found = &b;
                break;
            }
        }
        int irq = t.irq[s];
        bool vector = false;
        // Looks for the interrupt of the board found, not the slot's; a board on interrupt 2 is
        // satisfied by vector 2 or 9.
        for (const KernelVector &v : k.vectors)
            if (v.device == "q7a8" && found && (v.vector == found->irq || (found->irq == 2 && v.vector == 9)))
                vector = true;
        if (!found) {
            if (pci)
                snprintf(buf, sizeof buf, "dark: type %d, no PCI board at bus %d device %d", st.type, t.BusNum[s],
                         t.DevNum[s]);
            else
                snprintf(buf, sizeof buf, "dark: type %d, no ISA board at 0x%X", st.type, t.baseAddr[s]);
        } else if (found->type != st.type) {
            snprintf(buf, sizeof buf, "dark: type %d configured, machine board %d is of type %d", st.type,
                     found->number, found->type);
        } else if (!pci && found->irq != irq) {
            // Only ISA slots compare the configured interrupt; for PCI the vector test alone
            // decides.
            snprintf(buf, sizeof buf, "dark: interrupt %d configured, machine board %d uses %d", irq, found->number,
                     found->irq);
        } else if (!vector) {
            snprintf(buf, sizeof buf, "dark: interrupt %d of machine board %d is not configured in the kernel",
                     found->irq, found->number);
        } else {
            st.machine_board = found->number;
            // Only a live slot claims its board; after a dark one, a later slot may still match
            // it.
            used.push_back(found->number);
            // The slot picks the letter: slot 2 with 8 ports reads ttyg11 to ttyg18.
            snprintf(buf, sizeof buf, "live: type %d, machine board %d, %d ports (tty%c11 to tty%c1%d)", st.type,
                     found->number, st.ports, 'e' + s, 'e' + s, st.ports);
        }
        st.why = buf;
        out.push_back(st);
    }
    return out;
}
