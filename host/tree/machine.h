// Simulated machine: the boards that sit in the machine of a simulated host
// and what each of their ports is wired to.
//
// The machine file is DIR/machine, plain text, one item a line; # starts a
// comment line.  Boards are numbered 1 to 8 by the machine (not by the
// driver's slots):
//     board N pci BUS DEVICE TYPE IOADDR IRQ
//     board N isa TYPE IOADDR IRQ
//     port N.P FAREND
//     lines real | lines fast
//     fault N.P noise K | fault N.P overrun | fault N.P flap S | fault N.P ring S
//     fault N.P dsr-on | fault N.P no-lines | fault N.P repeat K
// TYPE is the driver's board type code; IOADDR is read in C notation (0x180).
// FAREND is what the far end of port P of board N is:
//     loopback     a loopback plug (every port without a port line has one):
//                  what is sent comes back, RTS loops to CTS, DTR to DSR and DCD
//     unplugged    nothing: lines off, what is sent is lost
//     remote       a pseudo-terminal under DIR/dev/remote/ (named bNpP, and
//                  also after the port's node while its board is live) for any
//                  terminal program; the lines are on while one is attached
//     null M.Q     a null-modem cable to port Q of board M (give it on one
//                  side; the other side follows); lines on while that port is open
//     device PATH  a terminal device of this machine (a serial adapter,
//                  /dev/ttyS0, a pseudo-terminal): the port's data is relayed
//                  to it at the port's speed and frame; its modem lines are
//                  read from it (TIOCMGET), or are on while it is not hung up
//                  where it does not answer that
// "lines fast" (the default) carries data as fast as the pseudo-terminals go;
// "lines real" carries at most what each port's speed and frame allow, cuts
// characters to the port's character size and garbles what crosses a
// null-modem cable between ports set differently (see host/q7a8d/line.h).
// A fault line gives port P of board N a fault to test with (one line for
// each, several faults may go to one port):
//     noise K      line noise: every K-th character that arrives at the port
//                  (K from 2) arrives corrupted, its data bits inverted, and
//                  counts as a framing error
//     overrun      what arrives while the port's program has fallen behind
//                  (its input queue full) is lost, each character counted as
//                  an overrun, unless the port has RTS/CTS flow control
//                  (CRTSCTS), which holds the far end back as before
//     flap S       the port's DSR and DCD drop for S seconds, then are up for
//                  S seconds, and so on (S from 1 to 60)
//     ring S       the port's ring indicator is off for S seconds, then on
//                  for S seconds (one ring), and so on (S from 1 to 60)
//     dsr-on       the port's DSR is on whatever its far end gives (a plug
//                  or cable wired wrong: DSR does not follow DTR)
//     no-lines     the far end carries data but none of the modem lines:
//                  CTS, DSR and DCD stay off (a three-wire plug or cable)
//     repeat K     every K-th character that arrives at the port arrives
//                  twice (K from 2): a far end that repeats itself
// The machine is read at boot: a change takes effect at the next boot.
#pragma once

#include <string>
#include <vector>

enum class FarEnd { loopback, unplugged, remote, null_modem, device };

struct MachineBoard {
    int number;  // 1 to 8
    bool pci;
    int bus;      // PCI only
    int device;   // PCI only
    int type;     // board type code
    unsigned io;  // I/O base address
    int irq;
};

struct MachinePort {
    int board;  // machine board number
    int port;   // 1 to 8
    FarEnd end;
    int peer_board;  // null modem only
    int peer_port;
    std::string device;  // device only: the path of this machine
};

// Faults of one port.
struct MachineFault {
    int board, port;
    int noise;              // one character in noise corrupted; 0: none
    bool overrun;           // characters lost when the reader falls behind
    int flap;               // seconds of each half of the modem-line flap; 0: none
    int ring;               // seconds of each half of the ring; 0: none
    bool dsr_on = false;    // DSR on whatever the far end gives
    bool no_lines = false;  // the far end carries no modem lines
    int repeat = 0;         // one character in repeat arrives twice; 0: none
};

struct Machine {
    std::vector<MachineBoard> boards;
    std::vector<MachinePort> ports;    // ports with a far end other than the default
    bool real_lines = false;           // "lines real": speed and frame are what the line carries
    std::vector<MachineFault> faults;  // one entry per port with faults
    std::string untrusted;             // read_machine: why the file's device lines are not to be
                                       // taken ("" when the file may name devices)
};

// The faults of a port (all off when the file gives none).
MachineFault machine_fault(const Machine &m, int board, int port);

// The machine every new host gets.
Machine default_machine();

// The text of a machine file for the machine.
std::string machine_text(const Machine &m);

// Parses a machine file.  Returns 0, or -1 with a message naming the line.
int parse_machine(const std::string &text, Machine &m, std::string &err);

// Reads DIR/machine.  Returns 0, or -1 with err set.  The file that was read
// (its descriptor, not the name afterwards) decides whether it may name a
// device of this machine: it must be owned by the running user or root and
// writable by no one else, in a directory that only they can change (that
// directory and every one above it owned by the user or root and writable by
// no one else, a sticky directory of root's excepted); otherwise
// m.untrusted says why.

int read_machine(const std::string &root, Machine &m, std::string &err);

// What the far end of a port is (loopback when the file says nothing).
MachinePort machine_port(const Machine &m, int board, int port);

// The machine's board with the number, or nullptr.
const MachineBoard *machine_board(const Machine &m, int number);
