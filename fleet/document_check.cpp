// The checks of a document against a host, and the configuration it asks
// for.  Boards are 0 to 3 and ports 0 to 7 here; the places name the
// document's own elements (boards[0] is board 1).
#include "fleet/document_check.h"

#include <cstring>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "config/board_checks.h"
#include "fleet/document_show.h"
#include "fleet/json_reader.h"
#include "system/ports.h"

using nlohmann::ordered_json;

namespace {

// The faults found so far.
struct Checker {
    // Not owned: this is the caller's list. Its being empty is what fleet_check_document takes as
    // success, so a check that fails must add a line here.
    std::vector<std::string> *faults;

    void fault(const std::string &place, const std::string &text) { faults->push_back(place + ": " + text); }
};

// What a value is, for a message.
const char *kind_of(const ordered_json &v)
{
    // is_number is also true for whole numbers, so the integer test has to come before it.
    if (v.is_object())
        return "an object";
    if (v.is_array())
        return "a list";
    if (v.is_string())
        return "a string";
    if (v.is_boolean())
        return "true or false";
    if (v.is_number_integer())
        return "a whole number";
    if (v.is_number())
        return "a number with a fraction";
    return "null";
}

// The value of a fault message: a string quoted, anything else as JSON.
std::string shown(const ordered_json &v)
{
    // Compact, with non-ASCII characters left as they are. The replace handler puts a substitute
    // for invalid UTF-8, where the default one would throw in the middle of a fault message.
    return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Tells each member of an object that is not among the known ones.
void members_known(Checker &c, const ordered_json &object, const std::string &place,
                   std::initializer_list<const char *> known)
{
    // Goes on after a fault, so several misspelt members are told in one run. The list of known
    // members is put together anew for each member, and used only in the message.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        std::string list;
        for (const char *k : known) {
            ok = ok || it.key() == k;
            list += list.empty() ? k : std::string(", ") + k;
        }
        if (!ok)
            c.fault(json_member_place(place, it.key()), "unknown member (the members here: " + list + ")");
    }
}

// A whole number member within [low, high]; false (told) when it is not.
bool whole_number(Checker &c, const ordered_json &v, const std::string &place, int64_t low, int64_t high,
                  int64_t *value)
{
    // Judged by the JSON type and not by the value: 5.0 is a floating-point number to the library
    // and is refused here.
    if (!v.is_number_integer()) {
        c.fault(place, std::string("must be a whole number, not ") + kind_of(v));
        return false;
    }
    // Compared unsigned first, because a value above the int64_t range would turn negative in the
    // signed read below: 18446744073709551615 would become -1. The cast needs high to be zero or
    // more.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high)) {
        c.fault(place, shown(v) + " is not one of " + std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    int64_t n = v.get<int64_t>();
    if (n < low || n > high) {
        c.fault(place, shown(v) + " is not one of " + std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    *value = n;
    return true;
}

// A true-or-false member; false (told) when it is not one.
bool truth(Checker &c, const ordered_json &v, const std::string &place, bool *value)
{
    // Strict: 0, 1 and "true" are refused, and *value then keeps what it had.
    if (!v.is_boolean()) {
        c.fault(place, std::string("must be true or false, not ") + kind_of(v));
        return false;
    }
    *value = v.get<bool>();
    return true;
}

// A string member; false (told) when it is not one.
bool text(Checker &c, const ordered_json &v, const std::string &place, std::string *value)
{
    // On false the fault is already recorded, so callers only skip the use of the value and add no
    // message of their own.
    if (!v.is_string()) {
        c.fault(place, std::string("must be a string, not ") + kind_of(v));
        return false;
    }
    *value = v.get<std::string>();
    return true;
}

// Reads a hexadecimal I/O address, "0x180" or "180"; false when it is none.
bool parse_address(const std::string &s, int64_t *value)
{
    // The prefix is skipped only when something follows it. "0x" alone keeps at 0 and then fails
    // on the "x", which is no digit.
    size_t at = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? 2 : 0;
    // Refuses the empty string, and more than 8 digits, so the sum stays at most 0xFFFFFFFF and
    // cannot overflow.
    if (at >= s.size() || s.size() - at > 8)
        return false;
    int64_t v = 0;
    for (size_t i = at; i < s.size(); i++) {
        char ch = s[i];
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else
            return false;
        // For "180": 1, then 1 * 16 + 8 = 24, then 24 * 16 + 0 = 384, which is 0x180.
        v = v * 16 + digit;
    }
    *value = v;
    return true;
}

// An address member; -1 (told) when it is not a 16-bit hexadecimal address.
int64_t address_member(Checker &c, const ordered_json &v, const std::string &place)
{
    std::string s;
    // A JSON number is refused even if it looks right, because 180 without quotes would be decimal
    // in JSON but is meant as hexadecimal here.
    if (!v.is_string()) {
        c.fault(place, std::string("must be a hexadecimal string such as \"0x180\", not ") + kind_of(v));
        return -1;
    }
    s = v.get<std::string>();
    int64_t value = 0;
    if (!parse_address(s, &value)) {
        c.fault(place, shown(v) + " is not a hexadecimal I/O address such as \"0x180\"");
        return -1;
    }
    // The limit that makes the later cast to a 16-bit baseAddr lossless. -1 can stand for failure
    // because a parsed address is zero or more.
    if (value > 0xFFFF) {
        c.fault(place, shown(v) + " is above 0xFFFF");
        return -1;
    }
    return value;
}

// "2 3 4 5 7 10 11 12 15": the interrupts an ISA board may take.
std::string irq_choices()
{
    std::string list;
    for (int i = 0; i < IRQ_CHOICES; i++) {
        list += i ? " " : "";
        list += std::to_string(irq_values[i]);
    }
    return list;
}

// True when irq is one of the choices.
bool irq_offered(int64_t irq)
{
    // Looks for the exact number, so 9 is not found through its being the same line as 2; callers
    // that accept it test for it themselves.
    for (int i = 0; i < IRQ_CHOICES; i++)
        if (irq_values[i] == irq)
            return true;
    return false;
}

// "\"None\", \"Q7A8 ISA Series\", ...".
std::string model_choices()
{
    std::string list;
    for (int pos = 0; pos < MODEL_COUNT; pos++) {
        list += pos ? ", \"" : "\"";
        list += model_name(pos);
        list += "\"";
    }
    return list;
}

// "0 1 2 7 8 ...": the type codes of the model list.
std::string type_choices()
{
    std::string list;
    for (int pos = 0; pos < MODEL_COUNT; pos++) {
        list += pos ? " " : "";
        list += std::to_string(board_models[pos].type);
    }
    return list;
}

// The ports of a model on the screens.
int model_ports(int position)
{
    // Held to PORTS_PER_BOARD because check_port writes into arrays with that many entries for
    // each board.
    int ports = board_models[position].ports;
    return ports > PORTS_PER_BOARD ? PORTS_PER_BOARD : ports;
}

// A device's login settings.
void check_device(Checker &c, const ordered_json &d, const std::string &place, const char *device, int32_t *label,
                  uint8_t *enabled)
{
    // label and enabled point into the target, which began as a copy of the host. A member that is
    // absent or faulty leaves the host's value there.
    if (!d.is_object()) {
        c.fault(place, std::string("must be an object, not ") + kind_of(d));
        return;
    }
    members_known(c, d, place, {"device", "label", "login"});
    std::string s;
    // The device name only confirms the place; it does not choose which device is set. A value
    // that is no string is told by text, and the comparison is then skipped.
    if (d.contains("device") && text(c, d["device"], json_member_place(place, "device"), &s) && s != device)
        c.fault(json_member_place(place, "device"), shown(d["device"]) + " is not this port's device " + device);
    if (d.contains("label") && text(c, d["label"], json_member_place(place, "label"), &s)) {
        // The label is looked up as a C string, which ends at the first NUL. The length test
        // refuses a string with a NUL inside it, whose beginning alone might match a label.
        int index = getty_label_index(s.c_str());
        if (index < 0 || s.size() != strlen(s.c_str()))
            c.fault(json_member_place(place, "label"), shown(d["label"]) + " is not a label of /etc/ttydefs");
        else
            *label = index;
    }
    bool on = false;
    if (d.contains("login") && truth(c, d["login"], json_member_place(place, "login"), &on))
        *enabled = on ? 1 : 0;
}

// One port of a board.
void check_port(Checker &c, const ordered_json &p, const std::string &place, int board, int port, FleetConfig *t)
{
    if (!p.is_object()) {
        c.fault(place, std::string("must be an object, not ") + kind_of(p));
        return;
    }
    members_known(c, p, place, {"port", "rx_fifo", "tx_fifo", "rtscts", "nonmodem", "modem"});
    // The index into the target's port arrays: board 1, port 2 (both from 0) with 8 ports a board
    // is 10.
    int index = board * PORTS_PER_BOARD + port;
    int64_t n = 0;
    // As with the board number, "port" must agree with the element's place in the list and cannot
    // reorder it: the third element may say 3 or leave the member out.
    if (p.contains("port") && whole_number(c, p["port"], json_member_place(place, "port"), 1, PORTS_PER_BOARD, &n) &&
        n != port + 1)
        c.fault(json_member_place(place, "port"), std::to_string(n) + ", but this is port " + std::to_string(port + 1) +
                                                      " (element " + std::to_string(port) + " of the list)");
    if (p.contains("rx_fifo")) {
        const ordered_json &v = p["rx_fifo"];
        bool ok = false;
        // The record keeps the position in rx_fifo_levels, not the level, so the loop searches for
        // the level and stores its code. The loop does not run for a value that is no whole
        // number, and the unsigned test keeps a huge number from matching after its conversion to
        // int64_t.
        for (int code = 0; code < RX_FIFO_CODES && v.is_number_integer(); code++) {
            if (v.get<int64_t>() == rx_fifo_levels[code] && !(v.is_number_unsigned() && v.get<uint64_t>() > 64)) {
                t->boards.RxFifo[index] = static_cast<uint8_t>(code);
                ok = true;
            }
        }
        std::string levels;
        for (int code = 0; code < RX_FIFO_CODES; code++) {
            levels += code ? " " : "";
            levels += std::to_string(rx_fifo_levels[code]);
        }
        if (!v.is_number_integer())
            c.fault(json_member_place(place, "rx_fifo"), std::string("must be a whole number, not ") + kind_of(v));
        else if (!ok)
            c.fault(json_member_place(place, "rx_fifo"), shown(v) + " is not one of " + levels);
    }
    // TxFifo, unlike RxFifo, holds the level itself. n is used only when whole_number succeeded,
    // so the value of an earlier member cannot slip in.
    if (p.contains("tx_fifo") &&
        whole_number(c, p["tx_fifo"], json_member_place(place, "tx_fifo"), 1, TX_FIFO_LEVEL_MAX, &n))
        t->boards.TxFifo[index] = static_cast<uint8_t>(n);
    bool on = false;
    if (p.contains("rtscts") && truth(c, p["rtscts"], json_member_place(place, "rtscts"), &on))
        t->boards.RTSCTSflow[index] = on ? 1 : 0;
    char name[8];
    PortGetty &g = t->getty[index];
    if (p.contains("nonmodem")) {
        // Numbered as in login_changes, two nodes a port: board 1, port 2 gives 16 + 4 = 20 here
        // and 21 for the modem device below.
        port_node_name(board * 2 * PORTS_PER_BOARD + port * 2, name);
        check_device(c, p["nonmodem"], json_member_place(place, "nonmodem"), name, &g.nonmodem_label,
                     &g.nonmodem_enabled);
    }
    if (p.contains("modem")) {
        port_node_name(board * 2 * PORTS_PER_BOARD + port * 2 + 1, name);
        check_device(c, p["modem"], json_member_place(place, "modem"), name, &g.modem_label, &g.modem_enabled);
    }
}

// What a board of the document gives for a PCI board, to compare with the
// driver's once the boards are matched (-1: not given).
struct PciGiven {
    // Zero is a value a document can give, so -1 marks absence. A faulty address also leaves -1,
    // but its fault is already in the list and the comparison is then not reached.
    int64_t address = -1;
    int64_t irq = -1;
};

// One board: its model, its settings and its ports.  positions[board] gets
// its model position.
void check_board(Checker &c, const ordered_json &b, int board, const FleetConfig &host, FleetConfig *t,
                 uint8_t positions[MAX_BOARDS], PciGiven *given)
{
    std::string place = json_element_place("boards", static_cast<size_t>(board));
    if (!b.is_object()) {
        c.fault(place, std::string("must be an object, not ") + kind_of(b));
        return;
    }
    members_known(c, b, place, {"board", "model", "type", "bus", "device", "address", "irq", "band", "ports"});
    // Refers to place, which must outlive it; both last until the end of this method.
    auto at = [&](const char *key) { return json_member_place(place, key); };
    int64_t n = 0;
    // The number is a cross-check only. The settings go to the board of the element's position,
    // whatever "board" says.
    if (b.contains("board") && whole_number(c, b["board"], at("board"), 1, MAX_BOARDS, &n) && n != board + 1)
        c.fault(at("board"), std::to_string(n) + ", but this is board " + std::to_string(board + 1) + " (element " +
                                 std::to_string(board) + " of the list)");

    int host_type = host.boards.boardType[board];
    int host_pos = type_to_pos(host_type);
    // With neither model nor type given, the host's model stands, so a document can change one
    // setting without repeating the model.
    int pos = host_pos;
    bool named = false;
    std::string s;
    if (b.contains("model")) {
        if (!text(c, b["model"], at("model"), &s))
            return;
        // Without a known model the other members cannot be judged, since their meaning depends on
        // ISA, PCI or None. The check of this board therefore ends at a bad model or type, while
        // other faults let it go on.
        pos = model_by_name(s);
        if (pos < 0) {
            c.fault(at("model"), shown(b["model"]) + " is not one of " + model_choices());
            return;
        }
        named = true;
    }
    if (b.contains("type")) {
        // The range is that of the 16-bit boardType, so the cast below loses nothing.
        if (!whole_number(c, b["type"], at("type"), 0, 65535, &n))
            return;
        int type_pos = type_to_pos(static_cast<int>(n));
        // type_to_pos gives 0 both for None and for an unknown code, so only a nonzero code at
        // position 0 is a fault; type 0 is a valid way to ask for an empty slot.
        if (n != 0 && type_pos == 0) {
            c.fault(at("type"), std::to_string(n) + " is not one of " + type_choices());
            return;
        }
        // Both members may be given as long as they lead to the same position. The message shows
        // the type that would fit the model.
        if (named && type_pos != pos) {
            c.fault(at("type"), std::to_string(n) + " is not the type of the model " + shown(b["model"]) + " (" +
                                    std::to_string(pos_to_type(pos)) + ")");
            return;
        }
        pos = type_pos;
        named = true;
    }
    // The host's code is outside the model list and the document names no model, so position 0
    // would make a present board look like an empty slot.
    if (!named && host_pos == 0 && host_type != 0) {
        c.fault(place, "the host has type " + std::to_string(host_type) +
                           ", which is not a model the screens offer: give the board's model");
        return;
    }
    // Needed later by board_config_fault. An early return above leaves the host's position in
    // place, but a fault is recorded then and that call is not reached.
    positions[board] = static_cast<uint8_t>(pos);
    BoardConfigRecord &r = t->boards;
    // Written only when the document named the model; otherwise the host's own code stays
    // untouched.
    if (named)
        r.boardType[board] = static_cast<uint16_t>(pos_to_type(pos));
    // Position 0 is a slot without a board. A setting given for it is told as a fault and not
    // ignored, one fault for each member.
    if (pos == 0) {
        for (const char *key : {"bus", "device", "address", "irq", "band", "ports"})
            if (b.contains(key))
                c.fault(at(key), "a slot without a board (model \"None\") takes no settings");
        // As the basic configuration screen leaves a slot set to None.
        r.baseAddr[board] = 0;
        // The band, FIFO levels and logins keep the host's values; fleet_diff does not compare
        // them for an empty slot.
        r.irq[board] = 0;
        memset(r.RTSCTSflow + board * PORTS_PER_BOARD, 0, PORTS_PER_BOARD);
        r.PciInfo[board] = {0, 0};
        return;
    }
    if (is_isa_model(pos)) {
        // A board that turns ISA starts without an address and interrupt,
        // as the screen's cells do.
        if (!is_isa_model(host_pos)) {
            // Without this the address and interrupt of a former PCI board would pass as if chosen
            // for the ISA one. With the interrupt at 0, a document that gives none is told below
            // that it is not set.
            r.baseAddr[board] = 0;
            r.irq[board] = 0;
        }
        for (const char *key : {"bus", "device"})
            if (b.contains(key))
                c.fault(at(key), "an ISA board has no PCI bus or device (only the PCI models have)");
        if (b.contains("address")) {
            // An address left out is not told here. A failed one gives -1 and leaves the record as
            // it was.
            int64_t a = address_member(c, b["address"], at("address"));
            if (a >= 0)
                r.baseAddr[board] = static_cast<uint16_t>(a);
        }
        if (b.contains("irq")) {
            // Checked in order: a whole number, then one of the choices, then whether it is
            // another line than the host's. With 9 on the host and 2 in the document nothing is
            // written, so fleet_diff sees no change. The unsigned test refuses huge numbers
            // whatever their signed conversion gives.
            const ordered_json &v = b["irq"];
            if (!v.is_number_integer())
                c.fault(at("irq"), std::string("must be a whole number, not ") + kind_of(v));
            else if (!irq_offered(v.get<int64_t>()) || (v.is_number_unsigned() && v.get<uint64_t>() > 64))
                c.fault(at("irq"), shown(v) + " is not one of " + irq_choices());
            else if (!is_isa_model(host_pos) || !same_irq_line(static_cast<int>(v.get<int64_t>()), r.irq[board]))
                // A 2 for a 9 is the same line: the number the host has stays.
                r.irq[board] = static_cast<int32_t>(v.get<int64_t>());
        } else if (!irq_offered(r.irq[board]) && r.irq[board] != 9) {
            // Reached when the document gives no interrupt and the one in the record is not a
            // choice. A 9 is let through because it is the same line as 2, so a host that has it
            // needs no correction.
            c.fault(at("irq"), r.irq[board] == 0 ? "not set: give one of " + irq_choices()
                                                 : std::to_string(r.irq[board]) + " is not one of " + irq_choices());
        }
        // Clears the bus and device a former PCI board may have left in the record.
        r.PciInfo[board] = {0, 0};
    } else {
        // Bus and device are what the board is later matched by, so they go into the target. One
        // that is left out keeps the host's value.
        if (b.contains("bus") && whole_number(c, b["bus"], at("bus"), 0, 65535, &n))
            r.PciInfo[board].BusNum = static_cast<uint16_t>(n);
        if (b.contains("device") && whole_number(c, b["device"], at("device"), 0, 65535, &n))
            r.PciInfo[board].DevNum = static_cast<uint16_t>(n);
        // Address and interrupt of a PCI board are the driver's to give, so they are not written
        // to the target but kept in given, for check_pci_boards to compare after the match.
        if (b.contains("address"))
            given->address = address_member(c, b["address"], at("address"));
        if (b.contains("irq") && whole_number(c, b["irq"], at("irq"), 0, 65535, &n))
            given->irq = n;
    }
    if (b.contains("band")) {
        if (text(c, b["band"], at("band"), &s)) {
            // Exact, in small letters: "High" is refused. The record takes 1 for high and 0 for
            // low.
            if (s == "high" || s == "low")
                r.HighBaudrate[board] = s == "high" ? 1 : 0;
            else
                c.fault(at("band"), shown(b["band"]) + " is not one of \"high\" \"low\"");
        }
    }
    if (b.contains("ports")) {
        const ordered_json &ports = b["ports"];
        if (!ports.is_array()) {
            c.fault(at("ports"), std::string("must be a list, not ") + kind_of(ports));
            return;
        }
        // The count follows the model the document asks for, not the host's, so a change of model
        // changes how many ports may be listed.
        int count = model_ports(pos);
        // One fault for the whole excess, placed at the first element too many: six elements for a
        // model of four ports are told once, at ports[4]. The first four are still checked.
        if (ports.size() > static_cast<size_t>(count))
            c.fault(json_element_place(at("ports"), static_cast<size_t>(count)),
                    "the " + model_name(pos) + " has " + std::to_string(count) + " ports");
        // A shorter list is allowed; the ports beyond its end keep the host's settings.
        for (int p = 0; p < count && static_cast<size_t>(p) < ports.size(); p++)
            check_port(c, ports[static_cast<size_t>(p)], json_element_place(at("ports"), static_cast<size_t>(p)), board,
                       p, t);
    }
}

// The PCI boards of the target against what the driver found.
void check_pci_boards(Checker &c, const FleetConfig &host, bool driver_found, FleetConfig *t,
                      const int32_t found[MAX_BOARDS], const PciGiven given[MAX_BOARDS])
{
    const BoardConfigRecord &r = t->boards;
    for (int b = 0; b < MAX_BOARDS; b++) {
        // Taken from the target, so boards the document does not mention are checked too if they
        // are PCI boards.
        int pos = type_to_pos(r.boardType[b]);
        if (!is_pci_model(pos))
            continue;
        std::string place = json_element_place("boards", static_cast<size_t>(b));
        const PciDevInfo &at = r.PciInfo[b];
        char where[96];
        snprintf(where, sizeof where, "%s at bus %d, device %d", model_name(pos).c_str(), at.BusNum, at.DevNum);
        // A negative entry means that no board of the driver was matched to this one.
        if (found[b] < 0) {
            // A board with the same type, bus and device as on the host is accepted even though it
            // was not matched. A document that only changes a label can so be applied while the
            // driver does not answer.
            bool kept = host.boards.boardType[b] == r.boardType[b] && host.boards.PciInfo[b].BusNum == at.BusNum &&
                        host.boards.PciInfo[b].DevNum == at.DevNum;
            if (kept)
                continue;
            // Looks for an earlier board of the same type, bus and device that did get the match,
            // to tell a board listed twice from one that is absent: if boards 1 and 2 name the
            // same place, the fault is on board 2 and names board 1.
            int other = -1;
            for (int o = 0; o < b; o++)
                if (found[o] >= 0 && r.boardType[o] == r.boardType[b] && r.PciInfo[o].BusNum == at.BusNum &&
                    r.PciInfo[o].DevNum == at.DevNum)
                    other = o;
            // Asked first, because without the driver a missing match says nothing about the
            // hardware, and the other two messages would mislead.
            if (!driver_found)
                c.fault(place, std::string("the driver cannot be asked for the ") + where +
                                   ": its control device /dev/q7a8 cannot be opened (is the driver running?)");
            else if (other >= 0)
                c.fault(place, std::string("the ") + where + " is board " + std::to_string(other + 1) + " already");
            else
                c.fault(place, std::string("the driver finds no ") + where);
            continue;
        }
        // Compares what the document gave with the target's value for a matched board. A negative
        // value means not given and is skipped; a wrong one is told and not overwritten silently.
        if (given[b].address >= 0 && given[b].address != r.baseAddr[b])
            c.fault(json_member_place(place, "address"), address_text(static_cast<unsigned>(given[b].address)) +
                                                             " is not the address the driver gives this PCI board (" +
                                                             address_text(r.baseAddr[b]) + ")");
        if (given[b].irq >= 0 && given[b].irq != r.irq[b])
            c.fault(json_member_place(place, "irq"), std::to_string(given[b].irq) +
                                                         " is not the interrupt the driver gives this PCI board (" +
                                                         std::to_string(r.irq[b]) + ")");
    }
}

}  // namespace

// Checks a document against the host.
bool fleet_check_document(const ordered_json &document, const FleetConfig &host, bool driver_found, FleetConfig *target,
                          std::vector<std::string> *faults)
{
    // Clears faults of an earlier use, since an empty list is the test for success below. The
    // target starts as the host, so what the document leaves out stays as it is. After a false
    // return the target may be partly changed and must not be used.
    Checker c{faults};
    faults->clear();
    *target = host;
    if (!document.is_object()) {
        c.fault("the document", std::string("must be an object, not ") + kind_of(document));
        return false;
    }
    // The empty place stands for the document itself, which has no name to put before its members.
    members_known(c, document, "", {"version", "boards"});
    int64_t n = 0;
    // The version may be left out. The wide range lets another version get the message about
    // versions, while a negative number gets the one about the range.
    if (document.contains("version") && whole_number(c, document["version"], "version", 0, 1 << 30, &n) &&
        n != FLEET_DOCUMENT_VERSION)
        c.fault("version", std::to_string(n) + " is not a version this ruvaconf reads (" +
                               std::to_string(FLEET_DOCUMENT_VERSION) + ")");
    uint8_t positions[MAX_BOARDS];
    // Filled for the full set first, because check_board sets only the boards listed in the
    // document, and board_config_fault is handed the whole array.
    for (int b = 0; b < MAX_BOARDS; b++)
        positions[b] = static_cast<uint8_t>(type_to_pos(host.boards.boardType[b]));
    PciGiven given[MAX_BOARDS];
    if (document.contains("boards")) {
        const ordered_json &boards = document["boards"];
        if (!boards.is_array()) {
            c.fault("boards", std::string("must be a list, not ") + kind_of(boards));
        } else {
            // Told once at the first element too many; the loop below still checks the boards that
            // fit.
            if (boards.size() > static_cast<size_t>(MAX_BOARDS))
                c.fault(json_element_place("boards", MAX_BOARDS),
                        "a host has at most " + std::to_string(MAX_BOARDS) + " boards");
            for (int b = 0; b < MAX_BOARDS && static_cast<size_t>(b) < boards.size(); b++)
                check_board(c, boards[static_cast<size_t>(b)], b, host, target, positions, &given[b]);
        }
    }
    // The first stage ends here with as many faults as it could find. The match below uses the bus
    // and device numbers, so it must not run on a target with faulty ones.
    if (!faults->empty())
        return false;
    int32_t found[MAX_BOARDS];
    // Runs after the documents's bus and device are in the target and before check_pci_boards,
    // which reads its results in found and compares the target's addresses and interrupts.
    fleet_match_pci(target, found);
    check_pci_boards(c, host, driver_found, target, found, given);
    if (!faults->empty())
        return false;
    BoardFault fault;
    // The check across boards comes last, when the settings of each board are known to be valid by
    // themselves. It gives one fault at a time, so a second conflict shows only once the first is
    // corrected.
    BoardFaultField field = board_config_fault(target->boards, positions, found, &fault);
    if (field != BOARD_FAULT_NONE) {
        std::string place = json_element_place("boards", static_cast<size_t>(fault.board));
        // A fault in a field other than the address is placed at the board's "irq".
        c.fault(json_member_place(place, field == BOARD_FAULT_ADDRESS ? "address" : "irq"), fault.text);
        return false;
    }
    return true;
}
