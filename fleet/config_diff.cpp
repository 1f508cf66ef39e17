// The changes between two configurations.  Boards are 0 to 3 and ports 0
// to 7 here, numbered from 1 in the lines.
#include "fleet/config_diff.h"

#include <cstdio>

#include "config/board_checks.h"
#include "fleet/document_show.h"
#include "system/ports.h"

namespace {

// Adds "what: old -> new".
void change(std::vector<std::string> &lines, const std::string &what, const std::string &old_value,
            const std::string &new_value)
{
    // The setting's name travels in old_value: "board 1", "interrupt 5" and "7" give "board 1:
    // interrupt 5 -> 7".
    lines.push_back(what + ": " + old_value + " -> " + new_value);
}

// A board type as a line names it: its model, or its type code.
std::string model_text(int type)
{
    int pos = type_to_pos(type);
    // Position 0 is the model None, but type_to_pos also gives it for a code outside the model
    // list. A nonzero code is therefore shown as a number instead of as None.
    if (pos == 0 && type != 0)
        return "type " + std::to_string(type);
    return model_name(pos);
}

// The ports of a model on the screens.
int model_ports(int position)
{
    // The arrays hold PORTS_PER_BOARD entries for each board, so a larger count would run into the
    // next board's ports.
    int ports = board_models[position].ports;
    return ports > PORTS_PER_BOARD ? PORTS_PER_BOARD : ports;
}

// The changes of one board's own settings and of its ports' features.
void board_changes(const FleetConfig &from, const FleetConfig &to, int b, std::vector<std::string> &lines)
{
    const BoardConfigRecord &f = from.boards, &t = to.boards;
    std::string board = "board " + std::to_string(b + 1);
    if (f.boardType[b] != t.boardType[b])
        change(lines, board, "model " + model_text(f.boardType[b]), model_text(t.boardType[b]));
    // The new model decides what is compared. A slot that becomes None gives the model line alone,
    // and leftovers of its old settings are not counted.
    int pos = type_to_pos(t.boardType[b]);
    if (pos == 0)
        return;
    // An ISA board is compared by address and interrupt, a PCI board by bus and device only, so a
    // difference in a PCI board's address or interrupt adds no line and causes no registration.
    if (is_isa_model(pos)) {
        if (f.baseAddr[b] != t.baseAddr[b])
            change(lines, board, "I/O address " + address_text(f.baseAddr[b]), address_text(t.baseAddr[b]));
        if (!same_irq_line(f.irq[b], t.irq[b]))
            change(lines, board, "interrupt " + std::to_string(shown_irq(f, b)), std::to_string(shown_irq(t, b)));
    } else if (f.PciInfo[b].BusNum != t.PciInfo[b].BusNum || f.PciInfo[b].DevNum != t.PciInfo[b].DevNum) {
        change(lines, board,
               "PCI bus/device " + std::to_string(f.PciInfo[b].BusNum) + "/" + std::to_string(f.PciInfo[b].DevNum),
               std::to_string(t.PciInfo[b].BusNum) + "/" + std::to_string(t.PciInfo[b].DevNum));
    }
    // Compared as on or off: 1 against 2 is no change, and a plain comparison would report "High
    // Band -> High Band".
    if ((f.HighBaudrate[b] != 0) != (t.HighBaudrate[b] != 0))
        change(lines, board, std::string("band ") + (f.HighBaudrate[b] ? "High Band" : "Low Band"),
               t.HighBaudrate[b] ? "High Band" : "Low Band");
    for (int p = 0; p < model_ports(pos); p++) {
        // Ports of the boards lie one after another: with 8 ports a board, port 2 of board 1 (both
        // from 0) is entry 10.
        int i = b * PORTS_PER_BOARD + p;
        char pair[16];
        port_pair_name(b, p, pair, sizeof pair);
        // RxFifo holds a code that rx_fifo_level turns into the level shown, while TxFifo below is
        // printed as stored.
        if (f.RxFifo[i] != t.RxFifo[i])
            change(lines, pair, "Rx FIFO " + std::to_string(rx_fifo_level(f.RxFifo[i])),
                   std::to_string(rx_fifo_level(t.RxFifo[i])));
        if (f.TxFifo[i] != t.TxFifo[i])
            change(lines, pair, "Tx FIFO " + std::to_string(f.TxFifo[i]), std::to_string(t.TxFifo[i]));
        if ((f.RTSCTSflow[i] != 0) != (t.RTSCTSflow[i] != 0))
            change(lines, pair, std::string("RTS/CTS ") + (f.RTSCTSflow[i] ? "on" : "off"),
                   t.RTSCTSflow[i] ? "on" : "off");
    }
}

// The changes of the labels and logins of one board's ports.
void login_changes(const FleetConfig &from, const FleetConfig &to, int b, std::vector<std::string> &lines)
{
    // Tests the type code and not the model position, so a board with a code outside the model
    // list still has its logins compared, unlike its settings in board_changes.
    int type = to.boards.boardType[b];
    if (type == 0)
        return;
    // device_port_count decides how many ports have login entries; the second bound keeps the
    // index within this board's part of getty.
    for (int p = 0; p < device_port_count(type) && p < PORTS_PER_BOARD; p++) {
        int i = b * PORTS_PER_BOARD + p;
        const PortGetty &f = from.getty[i], &t = to.getty[i];
        for (int modem = 0; modem < 2; modem++) {
            char name[8];
            // Each port has two nodes, non-modem first: for port 2 of board 1 the numbers are 16 +
            // 4 = 20, and 21 for the modem one.
            port_node_name(b * 2 * PORTS_PER_BOARD + p * 2 + modem, name);
            int fl = modem ? f.modem_label : f.nonmodem_label, tl = modem ? t.modem_label : t.nonmodem_label;
            int fe = modem ? f.modem_enabled : f.nonmodem_enabled, te = modem ? t.modem_enabled : t.nonmodem_enabled;
            if (fl != tl)
                change(lines, name, std::string("label ") + getty_label_text(fl), getty_label_text(tl));
            if ((fe != 0) != (te != 0))
                change(lines, name, std::string("login ") + (fe ? "on" : "off"), te ? "on" : "off");
        }
    }
}

}  // namespace

// The changes that make from into to.
FleetChanges fleet_diff(const FleetConfig &from, const FleetConfig &to)
{
    FleetChanges changes;
    for (int b = 0; b < MAX_BOARDS; b++) {
        // The flags come from whether the list grew. The size is taken again before login_changes,
        // or a board's own lines would count as login changes too. fleet_write chooses between
        // registration and a plain login rewrite by boards_changed.
        size_t before = changes.lines.size();
        board_changes(from, to, b, changes.lines);
        changes.boards_changed = changes.boards_changed || changes.lines.size() > before;
        before = changes.lines.size();
        login_changes(from, to, b, changes.lines);
        changes.logins_changed = changes.logins_changed || changes.lines.size() > before;
    }
    return changes;
}
