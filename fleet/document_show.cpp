// The document of a host's configuration, as JSON and as text.  Boards are
// 0 to 3 and ports 0 to 7 here; the document numbers both from 1.
#include "fleet/document_show.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "system/ports.h"

using nlohmann::ordered_json;

namespace {

// The node names of a port: without modem control (modem 0) or with it.
std::string node_name(int board, int port, int modem)
{
    char name[8];
    // Nodes are numbered in pairs, the even one without modem control and the odd one with it.
    // With 8 ports a board, board 1, port 2, modem 1 gives 1 * 16 + 2 * 2 + 1 = 21.
    port_node_name(board * 2 * PORTS_PER_BOARD + port * 2 + modem, name);
    // The return type makes a std::string of the text, so nothing points into the local array
    // afterwards.
    return name;
}

// One device's login settings.
ordered_json device_document(const std::string &device, int label, int enabled)
{
    ordered_json d = ordered_json::object();
    // ordered_json keeps members in the order they are first assigned, so the order of these lines
    // is the order in the document.
    d["device"] = device;
    d["label"] = getty_label_text(label);
    d["login"] = enabled != 0;
    return d;
}

// The ports a board's model has on the screens.
int model_ports(int position)
{
    int ports = board_models[position].ports;
    // The cap keeps a port loop inside its own board's stretch of the per-port arrays; a larger
    // count would run into the next board's entries, or past the end for the last board.
    return ports > PORTS_PER_BOARD ? PORTS_PER_BOARD : ports;
}

}  // namespace

// The level of a receive trigger code.
int rx_fifo_level(int code)
{
    // The bounds test comes before the table is read, so a stray code such as 7 comes back as 7
    // instead of indexing outside the table.
    return code >= 0 && code < RX_FIFO_CODES ? rx_fifo_levels[code] : code;
}

// "0x180".
std::string address_text(unsigned address)
{
    char text[16];
    snprintf(text, sizeof text, "0x%X", address);
    return text;
}

// An ISA board's 9 shown as 2.
int shown_irq(const BoardConfigRecord &boards, int board)
{
    int irq = boards.irq[board];
    // Only the returned value changes, the record keeps its 9. A PCI board's 9 is shown as 9.
    return is_isa_model(type_to_pos(boards.boardType[board])) && irq == 9 ? 2 : irq;
}

// The document of a configuration.
ordered_json fleet_document(const FleetConfig &config)
{
    const BoardConfigRecord &c = config.boards;
    ordered_json document = ordered_json::object();
    document["version"] = FLEET_DOCUMENT_VERSION;
    document["boards"] = ordered_json::array();
    for (int b = 0; b < MAX_BOARDS; b++) {
        ordered_json board = ordered_json::object();
        int type = c.boardType[b];
        int pos = type_to_pos(type);
        board["board"] = b + 1;
        // Position 0 stands both for no board and for a type missing from the list, so the type
        // itself has to tell them apart.
        if (pos == 0 && type != 0) {
            // A type the model list does not offer: shown as it stands.
            std::string name = type <= BOARD_TYPE_MAX ? board_type_names[type] : "";
            // Cuts the trailing blanks. For an empty or all-blank name the search gives npos,
            // which plus 1 wraps to 0, and the result is an empty string.
            board["model"] = name.substr(0, name.find_last_not_of(' ') + 1);
            board["type"] = type;
            document["boards"].push_back(board);
            continue;
        }
        board["model"] = model_name(pos);
        board["type"] = type;
        // An empty slot still gets its entry, so element b of the array is board b + 1.
        if (pos == 0) {
            document["boards"].push_back(board);
            continue;
        }
        if (is_pci_model(pos)) {
            board["bus"] = c.PciInfo[b].BusNum;
            board["device"] = c.PciInfo[b].DevNum;
        }
        board["address"] = address_text(c.baseAddr[b]);
        board["irq"] = shown_irq(c, b);
        board["band"] = c.HighBaudrate[b] != 0 ? "high" : "low";
        board["ports"] = ordered_json::array();
        for (int p = 0; p < model_ports(pos); p++) {
            // The per-port arrays are flat with a fixed stride, whatever the model's own port
            // count: board 2, port 3 is entry 2 * 8 + 3 = 19.
            int index = b * PORTS_PER_BOARD + p;
            const PortGetty &g = config.getty[index];
            ordered_json port = ordered_json::object();
            port["port"] = p + 1;
            port["rx_fifo"] = rx_fifo_level(c.RxFifo[index]);
            port["tx_fifo"] = c.TxFifo[index];
            port["rtscts"] = c.RTSCTSflow[index] != 0;
            port["nonmodem"] = device_document(node_name(b, p, 0), g.nonmodem_label, g.nonmodem_enabled);
            port["modem"] = device_document(node_name(b, p, 1), g.modem_label, g.modem_enabled);
            board["ports"].push_back(port);
        }
        // push_back stores a copy, so the board goes in only once its ports are filled.
        document["boards"].push_back(board);
    }
    return document;
}

// The document as text.
std::string fleet_document_text(const ordered_json &document)
{
    // The replace handler puts a substitute character for bytes that are not valid UTF-8, where
    // the default handler would throw.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// The configuration for people.
std::string fleet_config_text(const FleetConfig &config, const int32_t found[MAX_BOARDS])
{
    const BoardConfigRecord &c = config.boards;
    std::string text;
    char line[256];
    for (int b = 0; b < MAX_BOARDS; b++) {
        int type = c.boardType[b];
        int pos = type_to_pos(type);
        // Tested by type and before the position, since an unlisted type also has position 0 and
        // needs its own line below.
        if (type == 0) {
            snprintf(line, sizeof line, "Board %d: None\n", b + 1);
            text += line;
            continue;
        }
        if (pos == 0) {
            snprintf(line, sizeof line, "Board %d: type %d, not a model the screens offer\n", b + 1, type);
            text += line;
            continue;
        }
        std::string where;
        if (is_pci_model(pos)) {
            snprintf(line, sizeof line, "PCI bus %d, device %d, ", c.PciInfo[b].BusNum, c.PciInfo[b].DevNum);
            where = line;
            // An ISA board has -1 here too, so the test counts only inside the PCI branch.
            if (found[b] < 0)
                where += "not found by the driver, ";
        }
        // The PCI part was copied to a string first because this call overwrites the same buffer;
        // for an ISA board it is empty and adds nothing.
        snprintf(line, sizeof line, "Board %d: %s (type %d), %sI/O address %s, interrupt %d, %s Band\n", b + 1,
                 model_name(pos).c_str(), type, where.c_str(), address_text(c.baseAddr[b]).c_str(), shown_irq(c, b),
                 c.HighBaudrate[b] != 0 ? "High" : "Low");
        text += line;
        for (int p = 0; p < model_ports(pos); p++) {
            int index = b * PORTS_PER_BOARD + p;
            const PortGetty &g = config.getty[index];
            char pair[16];
            port_pair_name(b, p, pair, sizeof pair);
            snprintf(line, sizeof line,
                     "  %-10s  Rx FIFO %2d  Tx FIFO %2d  RTS/CTS %-3s  %s %s (login %s)  %s %s (login %s)\n", pair,
                     rx_fifo_level(c.RxFifo[index]), c.TxFifo[index], c.RTSCTSflow[index] ? "on" : "off",
                     node_name(b, p, 0).c_str(), getty_label_text(g.nonmodem_label), g.nonmodem_enabled ? "on" : "off",
                     node_name(b, p, 1).c_str(), getty_label_text(g.modem_label), g.modem_enabled ? "on" : "off");
            text += line;
        }
    }
    return text;
}
