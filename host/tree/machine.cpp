// Simulated machine: reading and writing the machine file.
#include "host/tree/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "host/tree/entries.h"
#include "host/tree/fields.h"
#include "host/tree/hostfs.h"
#include "host/tree/paths.h"

// The machine every new host gets: a Q7A8 ISA board at 0x180 with interrupt
// 5, a Q7A8 PCI board at bus 0, device 14, I/O 0xE000, interrupt 11, and a
// QN-7A2 PCI board at bus 0, device 16; every port on a loopback plug.
Machine default_machine()
{
    Machine m;
    // The initialisers follow the field order of MachineBoard: number, pci, bus, device, type, io,
    // irq. An ISA board has no PCI location, so its bus and device stay 0. No ports are added:
    // machine_port answers loopback for a port that has no entry.
    m.boards.push_back(MachineBoard{1, false, 0, 0, 1, 0x180, 5});
    m.boards.push_back(MachineBoard{2, true, 0, 14, 7, 0xE000, 11});
    m.boards.push_back(MachineBoard{3, true, 0, 16, 9, 0xE400, 10});
    return m;
}

// The text of a machine file.
std::string machine_text(const Machine &m)
{
    // Each heading line starts with #, so parse_machine skips it when the text is read back.
    std::string s =
        "# Simulated machine of this host, read at boot.\n"
        "#   board N pci BUS DEVICE TYPE IOADDR IRQ\n"
        "#   board N isa TYPE IOADDR IRQ\n"
        "#   port N.P loopback|unplugged|remote|null M.Q|device PATH   (default: loopback)\n"
        "#   lines fast|real   (default: fast)\n"
        "#   fault N.P noise K|overrun|flap S|ring S|dsr-on|no-lines|repeat K   (default: none)\n";
    // Fast is what parse_machine starts from, so only the other setting needs a line.
    if (m.real_lines)
        s += "lines real\n";
    char buf[128];
    for (const MachineBoard &b : m.boards) {
        // The address is written with its 0x because read_int takes the base from the prefix;
        // without it, 0x180 would come back as decimal 180.
        if (b.pci)
            snprintf(buf, sizeof buf, "board %d pci %d %d %d 0x%X %d\n", b.number, b.bus, b.device, b.type, b.io,
                     b.irq);
        else
            snprintf(buf, sizeof buf, "board %d isa %d 0x%X %d\n", b.number, b.type, b.io, b.irq);
        s += buf;
    }
    for (const MachinePort &p : m.ports) {
        // Indexed by the value of FarEnd, so the order must match the enum. The words must also be
        // those parse_machine accepts, hence "null" for null_modem.
        static const char *const names[] = {"loopback", "unplugged", "remote", "null", "device"};
        snprintf(buf, sizeof buf, "port %d.%d %s", p.board, p.port, names[static_cast<int>(p.end)]);
        s += buf;
        if (p.end == FarEnd::null_modem) {
            snprintf(buf, sizeof buf, " %d.%d", p.peer_board, p.peer_port);
            s += buf;
        }
        // The path is appended directly rather than through buf, since its length has no limit
        // here and snprintf would cut it short.
        if (p.end == FarEnd::device)
            s += " " + p.device;
        s += "\n";
    }
    // An entry holds all the faults of one port, but the file takes one fault a line, so an entry
    // may give several lines; parse_machine merges them again. An entry with everything off gives
    // none.
    for (const MachineFault &f : m.faults) {
        if (f.noise > 0) {
            snprintf(buf, sizeof buf, "fault %d.%d noise %d\n", f.board, f.port, f.noise);
            s += buf;
        }
        if (f.overrun) {
            snprintf(buf, sizeof buf, "fault %d.%d overrun\n", f.board, f.port);
            s += buf;
        }
        if (f.flap > 0) {
            snprintf(buf, sizeof buf, "fault %d.%d flap %d\n", f.board, f.port, f.flap);
            s += buf;
        }
        if (f.ring > 0) {
            snprintf(buf, sizeof buf, "fault %d.%d ring %d\n", f.board, f.port, f.ring);
            s += buf;
        }
        if (f.dsr_on) {
            snprintf(buf, sizeof buf, "fault %d.%d dsr-on\n", f.board, f.port);
            s += buf;
        }
        if (f.no_lines) {
            snprintf(buf, sizeof buf, "fault %d.%d no-lines\n", f.board, f.port);
            s += buf;
        }
        if (f.repeat > 0) {
            snprintf(buf, sizeof buf, "fault %d.%d repeat %d\n", f.board, f.port, f.repeat);
            s += buf;
        }
    }
    return s;
}

namespace {

// Reads a number in C notation within limits.
bool read_int(const std::string &s, long lo, long hi, long &out)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    long v = strtol(s.c_str(), &end, 0);
    // An empty string needs its own test: strtol leaves end at the terminator there, which looks
    // like a complete number. Text after the digits, as in 12x, stops end early and is refused. On
    // failure out keeps its value.
    if (s.empty() || errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Reads a port name N.P.
bool read_port_name(const std::string &s, int &board, int &port)
{
    // The split is at the first dot, so 1.2.3 leaves "2.3" as the port, which read_int refuses.
    // Board and port are stored only once both are good.
    size_t dot = s.find('.');
    long b, p;
    if (dot == std::string::npos || !read_int(s.substr(0, dot), 1, 8, b) || !read_int(s.substr(dot + 1), 1, 8, p))
        return false;
    board = static_cast<int>(b);
    port = static_cast<int>(p);
    return true;
}

}  // namespace

// Parses a machine file.
int parse_machine(const std::string &text, Machine &m, std::string &err)
{
    // Everything from an earlier parse is dropped, untrusted included. After a failure m may hold
    // the lines read before the bad one, so callers must go by the return value.
    m = Machine{};
    int lineno = 0;
    for (const std::string &line : split_lines(text)) {
        // Counted before comment lines are skipped, so that the number in a message matches the
        // line in the file.
        lineno++;
        std::vector<std::string> f = split_fields(line);
        if (f.empty() || f[0][0] == '#')
            continue;
        std::string where = "machine line " + std::to_string(lineno) + ": ";
        long v[6];
        if (f[0] == "board") {
            MachineBoard b{};
            // The size test comes first because f[1] and f[2] are read only when it holds. The
            // later size tests are exact and count the keyword, so a surplus field is an error.
            bool ok = f.size() >= 3 && read_int(f[1], 1, 8, v[0]);
            if (ok && f[2] == "pci" && f.size() == 8) {
                ok = read_int(f[3], 0, 255, v[1]) && read_int(f[4], 0, 31, v[2]) && read_int(f[5], 1, 20, v[3]) &&
                     read_int(f[6], 0, 0xFFFFFFFFL, v[4]) && read_int(f[7], 0, 15, v[5]);
                b = MachineBoard{static_cast<int>(v[0]), true,
                                 static_cast<int>(v[1]), static_cast<int>(v[2]),
                                 static_cast<int>(v[3]), static_cast<unsigned>(v[4]),
                                 static_cast<int>(v[5])};
            } else if (ok && f[2] == "isa" && f.size() == 6) {
                // An ISA address is limited to 16 bits, where the PCI form takes up to 32. Slots 1
                // and 2 of v belong to bus and device and are not used here.
                ok = read_int(f[3], 1, 20, v[3]) && read_int(f[4], 0, 0xFFFF, v[4]) && read_int(f[5], 0, 15, v[5]);
                b = MachineBoard{
                    static_cast<int>(v[0]), false, 0, 0, static_cast<int>(v[3]), static_cast<unsigned>(v[4]),
                    static_cast<int>(v[5])};
            } else {
                ok = false;
            }
            if (!ok) {
                err = where + "expected board N pci BUS DEVICE TYPE IOADDR IRQ or board N isa TYPE IOADDR IRQ";
                return -1;
            }
            // Numbers must be unique because machine_board returns the first match and would hide
            // a second board.
            if (machine_board(m, b.number)) {
                err = where + "board " + f[1] + " given twice";
                return -1;
            }
            m.boards.push_back(b);
        } else if (f[0] == "port") {
            MachinePort p{};
            bool ok = f.size() >= 3 && read_port_name(f[1], p.board, p.port);
            if (ok && f[2] == "loopback" && f.size() == 3)
                p.end = FarEnd::loopback;
            else if (ok && f[2] == "unplugged" && f.size() == 3)
                p.end = FarEnd::unplugged;
            else if (ok && f[2] == "remote" && f.size() == 3)
                p.end = FarEnd::remote;
            else if (ok && f[2] == "null" && f.size() == 4 && read_port_name(f[3], p.peer_board, p.peer_port))
                p.end = FarEnd::null_modem;
            else if (ok && f[2] == "device" && f.size() == 4 && f[3][0] == '/')
                p.end = FarEnd::device, p.device = f[3];
            else
                ok = false;
            if (!ok) {
                err = where + "expected port N.P loopback|unplugged|remote|null M.Q|device /PATH";
                return -1;
            }
            // Only a cable from a port to itself can be judged from one line. Conflicts between
            // lines wait until all have been read, since either may come first.
            if (p.end == FarEnd::null_modem && p.peer_board == p.board && p.peer_port == p.port) {
                err = where + "a null-modem cable needs two ports";
                return -1;
            }
            m.ports.push_back(p);
        } else if (f[0] == "fault") {
            int board = 0, port = 0;
            long k = 0;
            bool ok = f.size() >= 3 && read_port_name(f[1], board, port);
            MachineFault *mf = nullptr;
            if (ok) {
                // Several fault lines for a port share one entry, as machine_fault returns only
                // the first it finds. For example, "fault 1.2 noise 5" and "fault 1.2 flap 3" give
                // one entry with noise 5 and flap 3.
                for (MachineFault &x : m.faults)
                    if (x.board == board && x.port == port)
                        mf = &x;
                if (!mf) {
                    m.faults.push_back(MachineFault{board, port, 0, false, 0, 0});
                    // The pointer leads into the vector and would not survive a later push_back;
                    // it is used only for the current line.
                    mf = &m.faults.back();
                }
            }
            // Each branch tests ok first, which also keeps a null mf from being used. If the same
            // fault is given twice for a port, the later value replaces the earlier.
            if (ok && f[2] == "noise" && f.size() == 4 && read_int(f[3], 2, 1000000, k))
                mf->noise = static_cast<int>(k);
            else if (ok && f[2] == "overrun" && f.size() == 3)
                mf->overrun = true;
            else if (ok && f[2] == "flap" && f.size() == 4 && read_int(f[3], 1, 60, k))
                mf->flap = static_cast<int>(k);
            else if (ok && f[2] == "ring" && f.size() == 4 && read_int(f[3], 1, 60, k))
                mf->ring = static_cast<int>(k);
            else if (ok && f[2] == "dsr-on" && f.size() == 3)
                mf->dsr_on = true;
            else if (ok && f[2] == "no-lines" && f.size() == 3)
                mf->no_lines = true;
            else if (ok && f[2] == "repeat" && f.size() == 4 && read_int(f[3], 2, 1000000, k))
                mf->repeat = static_cast<int>(k);
            else {
                err =
                    where +
                    "expected fault N.P noise K (K from 2), fault N.P overrun, fault N.P flap S, fault N.P ring S (S 1 to 60), "
                    "fault N.P dsr-on, fault N.P no-lines or fault N.P repeat K (K from 2)";
                return -1;
            }
        } else if (f[0] == "lines" && f.size() == 2 && (f[1] == "real" || f[1] == "fast")) {
            m.real_lines = f[1] == "real";
        } else if (f[0] == "lines") {
            err = where + "expected lines real or lines fast";
            return -1;
        } else {
            err = where + "unknown item " + f[0];
            return -1;
        }
    }
    // Each port has one far end: a port named twice, one end of a cable
    // given another far end, or two cables to one port, is a contradiction.
    for (size_t i = 0; i < m.ports.size(); i++) {
        // All ordered pairs are tried because the peer test is one-sided: it asks whether b's
        // cable ends at a, not the reverse.
        for (size_t j = 0; j < m.ports.size(); j++) {
            const MachinePort &a = m.ports[i], &b = m.ports[j];
            bool same = i != j && a.board == b.board && a.port == b.port;
            // With "port 1.1 null 2.1", a line "port 2.1 loopback" is a conflict, but "port 2.1
            // null 1.1" describes the same cable from its other side and is accepted.
            bool peer = b.end == FarEnd::null_modem && b.peer_board == a.board && b.peer_port == a.port &&
                        !(a.end == FarEnd::null_modem && a.peer_board == b.board && a.peer_port == b.port);
            bool shared = i != j && a.end == FarEnd::null_modem && b.end == FarEnd::null_modem &&
                          a.peer_board == b.peer_board && a.peer_port == b.peer_port;
            if (same || peer || shared) {
                // When two cables meet, the port in conflict is the one they share: "port 1.1 null
                // 3.1" and "port 2.1 null 3.1" report 3.1, not 1.1.
                int board = shared ? a.peer_board : a.board, port = shared ? a.peer_port : a.port;
                err = "machine: port " + std::to_string(board) + "." + std::to_string(port) +
                      " has more than one far end";
                return -1;
            }
        }
    }
    return 0;
}

// Reads DIR/machine.
int read_machine(const std::string &root, Machine &m, std::string &err)
{
    std::string text;
    struct stat st;
    if (read_tree_file(path_join(root, "machine"), text, 65536, &st) != 0) {
        err = "cannot read " + path_join(root, "machine") + " (it must be a regular file)";
        return -1;
    }
    // This must come before the ownership checks, because parsing resets m and would wipe the
    // reason they store.
    if (parse_machine(text, m, err) != 0)
        return -1;
    // The mask 022 is the write bits of group and others, so mode 0664 sets untrusted and 0644
    // does not. The result is still 0 in that case; a caller that opens device paths has to look
    // at m.untrusted itself.
    if ((st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & 022) != 0)
        m.untrusted = "the machine file is writable by others";
    else if (!dir_chain_private(root))
        m.untrusted = "the machine file's directory is writable by others";
    return 0;
}

// What the far end of a port is.
MachinePort machine_port(const Machine &m, int board, int port)
{
    for (const MachinePort &p : m.ports) {
        if (p.board == board && p.port == port)
            return p;
        // A cable may be given on one side only, so the other side is worked out here: with "port
        // 1.2 null 3.4", asking for 3.4 gives a null modem whose peer is 1.2.
        if (p.end == FarEnd::null_modem && p.peer_board == board && p.peer_port == port)
            return MachinePort{board, port, FarEnd::null_modem, p.board, p.port, ""};
    }
    return MachinePort{board, port, FarEnd::loopback, 0, 0, ""};
}

// The faults of a port.
MachineFault machine_fault(const Machine &m, int board, int port)
{
    for (const MachineFault &f : m.faults)
        if (f.board == board && f.port == port)
            return f;
    return MachineFault{board, port, 0, false, 0, 0};
}

// The machine's board with the number.
const MachineBoard *machine_board(const Machine &m, int number)
{
    // The pointer returned leads into m.boards, so it holds only while m lives and its boards are
    // not changed.
    for (const MachineBoard &b : m.boards)
        if (b.number == number)
            return &b;
    return nullptr;
}
