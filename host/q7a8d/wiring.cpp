// Wiring: the ports' endpoints and their far ends.
#include "host/q7a8d/wiring.h"

#include <cstdio>
#include <termios.h>

#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/publish.h"
#include "host/q7a8d/relay.h"
#include "host/tree/entries.h"
#include "host/tree/paths.h"

namespace {

// A remote end made for a port of the machine, and its endpoint.
struct RemoteEnd {
    // Board and port count from one, as the machine names them; end is an index into drv.ends,
    // which still grows while ports are made.
    int board, port, end;
};

// Joins a port's endpoint and its far endpoint both ways.
void join(int port_end, int far_end)
{
    // With port endpoint 7 and far endpoint 3, what 7 sends goes to 3 and the reverse, and each is
    // the other's src, whose interest set_open refreshes. Only the port's far is set; the other
    // side's stays -1.
    drv.ends[port_end].far = drv.ends[port_end].dest = far_end;
    drv.ends[far_end].src = port_end;
    drv.ends[far_end].dest = port_end;
    drv.ends[port_end].src = far_end;
}

}  // namespace

// Makes the ports of the live slots, the remote ends and their links, and
// the device far ends.
int make_ports(std::string &err)
{
    // Ports of slots without a board keep -1, meaning no endpoint.
    for (PortState &p : drv.ports)
        p.end = -1;
    std::string remote_dir = path_join(drv.root, "dev/remote");
    std::vector<RemoteEnd> remotes;
    for (const MachinePort &mp : drv.machine.ports) {
        const MachineBoard *b = machine_board(drv.machine, mp.board);
        // An entry for a board the machine lacks, or a port number beyond that board's count,
        // makes no remote end.
        if (mp.end != FarEnd::remote || !b || mp.port > board_port_count(b->type))
            continue;
        // Its port is -1 for now; the second pass below fills in the index when it joins the two.
        int r = make_pty_endpoint(EndKind::remote, -1);
        if (r < 0) {
            err = "cannot make a pseudo-terminal";
            return -1;
        }
        std::string link_name = "b";  // built in place: GCC 12 at -O3 warns falsely on "b" + ...
        link_name += std::to_string(mp.board);
        link_name += 'p';
        link_name += std::to_string(mp.port);
        // The directory is made here, in the loop, so a machine without remote ends gets no
        // dev/remote.
        if (make_dirs(remote_dir) != 0 || publish_link(drv.ends[r].path, path_join(remote_dir, link_name)) != 0) {
            err = "cannot make the links in " + remote_dir;
            return -1;
        }
        remotes.push_back(RemoteEnd{mp.board, mp.port, r});
    }
    for (const SlotState &s : drv.slots) {
        if (s.machine_board == 0)
            continue;
        for (int p = 0; p < s.ports; p++) {
            int index = s.slot * DRIVER_BOARD_PORTS + p;
            int e = make_pty_endpoint(EndKind::port, index);
            if (e < 0) {
                err = "cannot make a pseudo-terminal";
                return -1;
            }
            drv.ports[index].end = e;
            // Matches the 8 data bits without parity that make_pty_endpoint sets on the new
            // pseudo-terminal.
            drv.ports[index].frame = CS8;
            drv.ports[index].modem_out = 0;  // no program has it open yet
            drv.ports[index].fault = machine_fault(drv.machine, s.machine_board, p + 1);
            // Both minors link to the same pseudo-terminal, so a program opening either one
            // reaches the same endpoint.
            for (int minor : {index, index + MODEM_MINOR})
                if (publish_link(drv.ends[e].path, path_join(drv.nodedir, std::to_string(minor))) != 0) {
                    err = "cannot publish the port nodes";
                    return -1;
                }
        }
    }
    // The far ends, now that every endpoint exists.
    for (const SlotState &s : drv.slots) {
        if (s.machine_board == 0)
            continue;
        for (int p = 0; p < s.ports; p++) {
            int index = s.slot * DRIVER_BOARD_PORTS + p;
            int e = drv.ports[index].end;
            MachinePort mp = machine_port(drv.machine, s.machine_board, p + 1);
            drv.ends[e].end = mp.end;
            if (mp.end == FarEnd::loopback) {
                // A looped port is its own destination and source; its far stays -1.
                drv.ends[e].dest = drv.ends[e].src = e;
            } else if (mp.end == FarEnd::remote) {
                for (const RemoteEnd &r : remotes)
                    if (r.board == s.machine_board && r.port == p + 1) {
                        drv.ends[r.end].port = index;
                        join(e, r.end);
                        char alias[16];
                        snprintf(alias, sizeof alias, "tty%c1%d", slot_letter(s.slot), p + 1);
                        publish_link(drv.ends[r.end].path, path_join(remote_dir, alias));
                    }
            } else if (mp.end == FarEnd::null_modem) {
                // The peer may sit in a later slot, which is why this waits for the second pass.
                // Only this port's side is set; the peer sets its own when the loop reaches it.
                // With no matching board or port, dest stays -1 and nothing is joined.
                for (const SlotState &t : drv.slots)
                    if (t.machine_board == mp.peer_board && mp.peer_port <= t.ports) {
                        drv.ends[e].far = drv.ends[e].dest =
                            drv.ports[t.slot * DRIVER_BOARD_PORTS + mp.peer_port - 1].end;
                        // Peer ports count from one: port 3 in slot index 1 is index
                        // DRIVER_BOARD_PORTS + 2.
                        drv.ends[e].src = drv.ends[e].far;
                    }
            } else if (mp.end == FarEnd::device) {
                // A device starts closed, with no descriptor, and knows only its path and port.
                // Adding it may move the other endpoints in memory, so join takes indexes, not
                // references.
                drv.ends.push_back(new_endpoint(EndKind::device, -1, mp.device, index));
                join(e, static_cast<int>(drv.ends.size()) - 1);
            }
        }
    }
    return 0;
}
