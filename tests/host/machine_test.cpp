// Simulated machine: the machine file and the matching of configured slots
// with the machine's boards.
#include <gtest/gtest.h>

#include <termios.h>

#include "host/q7a8d/driver.h"
#include "host/q7a8d/line.h"
#include "host/tree/kernel.h"
#include "host/tree/machine.h"

namespace {

// Feeds machine text, kernel output and hand-built structs to the simulated machine's functions
// and checks what comes back. Machine text is parsed into a Machine, queried by board and port
// number, and in the round-trip tests written out and parsed again. The line tests check character
// timing and what happens to bytes between two ports whose settings differ. The slot tests join
// both sides: match_slots takes a KernelInfo and a Machine and says for each configured slot which
// board answers, with 0 for none.
TEST(MachineFile, DefaultMachineReadsBackAsWritten)
{
    Machine m;
    std::string err;
    ASSERT_EQ(parse_machine(machine_text(default_machine()), m, err), 0) << err;
    ASSERT_EQ(m.boards.size(), 3u);
    const MachineBoard *isa = machine_board(m, 1);
    ASSERT_NE(isa, nullptr);
    EXPECT_FALSE(isa->pci);
    EXPECT_EQ(isa->type, 1);
    EXPECT_EQ(isa->io, 0x180u);
    EXPECT_EQ(isa->irq, 5);
    const MachineBoard *pci = machine_board(m, 2);
    ASSERT_NE(pci, nullptr);
    EXPECT_TRUE(pci->pci);
    EXPECT_EQ(pci->bus, 0);
    EXPECT_EQ(pci->device, 14);
    EXPECT_EQ(pci->type, 7);
    EXPECT_EQ(pci->io, 0xE000u);
    EXPECT_EQ(pci->irq, 11);
    EXPECT_EQ(machine_board(m, 3)->type, 9);
    EXPECT_EQ(machine_port(m, 2, 5).end, FarEnd::loopback);
}

TEST(MachineFile, FarEndsAndTheOtherSideOfACable)
{
    // Only port 1.1 has a line for the cable, yet asking for port 1.2 must name board 1, port 1 as
    // its peer. A cable is thus written once and seen from both ends.
    Machine m;
    std::string err;
    ASSERT_EQ(parse_machine("board 1 isa 1 0x180 5\n"
                            "port 1.1 null 1.2\n"
                            "port 1.3 remote\n"
                            "port 1.4 unplugged\n"
                            "# a comment\n",
                            m, err),
              0)
        << err;
    EXPECT_EQ(machine_port(m, 1, 1).end, FarEnd::null_modem);
    MachinePort other = machine_port(m, 1, 2);
    EXPECT_EQ(other.end, FarEnd::null_modem);
    EXPECT_EQ(other.peer_board, 1);
    EXPECT_EQ(other.peer_port, 1);
    EXPECT_EQ(machine_port(m, 1, 3).end, FarEnd::remote);
    EXPECT_EQ(machine_port(m, 1, 4).end, FarEnd::unplugged);
    // No line mentions port 1.5: a port without an entry has a loopback plug.
    EXPECT_EQ(machine_port(m, 1, 5).end, FarEnd::loopback);
}

TEST(MachineFile, BadLinesAreRefusedWithTheirLineNumber)
{
    // Each text must fail as a whole, even where its first line is good. The loop sees only a
    // nonzero return and the word "machine" in the message, so an entry that breaks two rules
    // passes whichever is found first.
    const char *const bad[] = {
        "board 1 isa 1 0x180\n",                           // no interrupt
        "board 9 isa 1 0x180 5\n",                         // board number out of range
        "board 1 pci 0 14 7 0xE000 16\n",                  // interrupt out of range
        "board 1 isa 1 0x180 5\nboard 1 isa 2 0x200 7\n",  // same number twice
        "board 1 eisa 1 0x180 5\n",                        // unknown bus
        "port 1.9 loopback\n",                             // no port 9
        "port 1.1 null 1.1\n",                             // a cable to itself
        "port 1.1 null 1.2\nport 1.2 remote\n",            // the other end has another far end
        "port 1.1 remote\nport 1.1 loopback\n",            // two far ends
        "port 2.4 null 2.1\nport 2.2 null 2.1\n",          // two cables to one port
        "plug 1.1\n",                                      // unknown item
        "board 1 isa 1 0x180 5x\n",                        // trailing garbage in a number
        "lines slow\n",                                    // no such kind of line
        "lines\n",                                         // no kind at all
        "port 1.1 device dev/ttyS0\n",                     // a device path must be absolute
        "port 1.1 device\n",                               // no device
        "fault 1.1 noise 1\n",                             // every character is no noise
        "fault 1.1 noise\n",                               // no rate
        "fault 1.1 flap 0\n",                              // no period
        "fault 1.1 flap 61\n",                             // period out of range
        "fault 1.1 ring 0\n",                              // no ring period
        "fault 1.1 ring\n",                                // no ring period at all
        "fault 1.1 overrun 5\n",                           // overrun takes nothing
        "fault 1.9 overrun\n",                             // no port 9
        "fault 1.1 hum\n",                                 // unknown fault
    };
    for (const char *text : bad) {
        Machine m;
        std::string err;
        EXPECT_NE(parse_machine(text, m, err), 0) << text;
        EXPECT_NE(err.find("machine"), std::string::npos) << text << ": " << err;
    }
}

TEST(MachineFile, FaultsOfAPortReadBackAsWritten)
{
    Machine m;
    std::string err;
    // Faults on the same port add up: the two lines for 1.2 end in one MachineFault with noise 100
    // and flap 3.
    ASSERT_EQ(parse_machine(
                  "board 1 isa 1 0x180 5\nfault 1.2 noise 100\nfault 1.2 flap 3\nfault 1.4 overrun\nfault 1.4 ring 7\n",
                  m, err),
              0)
        << err;
    // The first round checks what was parsed from the text above. Its end writes the machine out,
    // parses that into a fresh Machine and puts it in m, so the second round checks the same
    // values after a round trip.
    for (int round = 0; round < 2; round++) {
        MachineFault a = machine_fault(m, 1, 2), b = machine_fault(m, 1, 4), none = machine_fault(m, 1, 1);
        EXPECT_EQ(a.noise, 100) << round;
        EXPECT_EQ(a.flap, 3) << round;
        EXPECT_FALSE(a.overrun) << round;
        EXPECT_TRUE(b.overrun) << round;
        EXPECT_EQ(b.noise, 0) << round;
        EXPECT_EQ(b.ring, 7) << round;
        EXPECT_EQ(a.ring, 0) << round;
        EXPECT_EQ(none.noise + none.flap + (none.overrun ? 1 : 0), 0) << round;
        Machine again;
        ASSERT_EQ(parse_machine(machine_text(m), again, err), 0) << err;
        m = again;
    }
}

TEST(MachineFile, LinesAndDeviceFarEndsReadBackAsWritten)
{
    Machine m;
    std::string err;
    ASSERT_EQ(parse_machine("board 1 isa 1 0x180 5\nlines real\nport 1.3 device /dev/ttyUSB0\n", m, err), 0) << err;
    EXPECT_TRUE(m.real_lines);
    MachinePort p = machine_port(m, 1, 3);
    EXPECT_EQ(p.end, FarEnd::device);
    EXPECT_EQ(p.device, "/dev/ttyUSB0");
    // A fresh Machine, so the real lines and the device path can come only from the written text.
    Machine again;
    ASSERT_EQ(parse_machine(machine_text(m), again, err), 0) << err;
    EXPECT_TRUE(again.real_lines);
    EXPECT_EQ(machine_port(again, 1, 3).device, "/dev/ttyUSB0");
    // Fast lines are the default, and are not written.
    ASSERT_EQ(parse_machine("board 1 isa 1 0x180 5\n", m, err), 0);
    // m still held real lines from the first parse, so this holds only if parsing resets what the
    // new text leaves out.
    EXPECT_FALSE(m.real_lines);
    // The leading newline ties the search to the start of a line; the word in the middle of one
    // does not count.
    EXPECT_EQ(machine_text(m).find("\nlines "), std::string::npos);
}

TEST(LineModel, CharacterTimesFollowSpeedAndFrame)
{
    struct Case {
        uint32_t cflag;
        int bits;
        long long ns;
    };
    // The bits are one start bit, the data bits, a parity bit if enabled, and one or two stop
    // bits: 7E2 gives 1 + 7 + 1 + 2 = 11. The time is bits times 1e9 over the speed, rounded down:
    // 10 bits at 9600 take 1041666 ns. B0 has no speed to divide by and gives 0, though its frame
    // still counts 10 bits.
    const Case cases[] = {
        {B9600 | CS8, 10, 1041666},                    // 960 characters a second
        {B9600 | CS7 | PARENB | CSTOPB, 11, 1145833},  // 7E2
        {B1200 | CS5, 7, 5833333},
        {B115200 | CS8 | PARENB, 11, 95486},
        {B0 | CS8, 10, 0},  // hung up: nothing passes
    };
    for (const Case &c : cases) {
        EXPECT_EQ(line_char_bits(c.cflag), c.bits) << std::oct << c.cflag;
        EXPECT_EQ(line_char_ns(c.cflag), c.ns) << std::oct << c.cflag;
    }
}

TEST(LineModel, CarryCutsAndGarblesByTheRule)
{
    struct Case {
        const char *what;
        uint32_t sender, receiver;
        bool cross;
        unsigned char in, out;
        size_t garbled;
    };
    // Without a cable the byte is only cut to the narrower frame: 0xC1 at 7 bits becomes 0x41.
    // Across a cable, a difference in speed, parity or size inverts the byte within the receiver's
    // width: 0x41 becomes 0xBE at 8 bits and 0x3E at 7.
    const Case cases[] = {
        {"same frame", B9600 | CS8, B9600 | CS8, true, 0xC1, 0xC1, 0},
        {"sender at 7 bits", B9600 | CS7, B9600 | CS8, false, 0xC1, 0x41, 0},
        {"receiver at 6 bits, no cable", B9600 | CS8, B9600 | CS6, false, 0xFF, 0x3F, 0},
        {"other speed across a cable", B9600 | CS8, B1200 | CS8, true, 0x41, 0xBE, 1},
        {"other parity across a cable", B9600 | CS7 | PARENB, B9600 | CS7 | PARENB | PARODD, true, 0x41, 0x3E, 1},
        {"other size across a cable", B9600 | CS8, B9600 | CS7, true, 0x41, 0x3E, 1},
        {"stop bits do not garble", B9600 | CS8, B9600 | CS8 | CSTOPB, true, 0x41, 0x41, 0},
    };
    for (const Case &c : cases) {
        unsigned char data[2] = {c.in, c.in};
        // The return value counts garbled characters, not cut ones, and the data is changed in
        // place. Two equal bytes show that the whole buffer is treated.
        EXPECT_EQ(line_carry(data, 2, c.sender, c.receiver, c.cross), 2 * c.garbled) << c.what;
        EXPECT_EQ(data[0], c.out) << c.what;
        EXPECT_EQ(data[1], c.out) << c.what;
    }
}

TEST(SlotMatching, LiveAndDarkBoards)
{
    struct Case {
        const char *what;
        int type;
        unsigned addr;
        int irq;
        int bus, dev;
        int vector;         // vector in the kernel's System lines
        int machine_board;  // expected match, 0 for dark
    };
    const Case cases[] = {
        {"ISA board at its place", 1, 0x180, 5, 0, 0, 5, 1},
        {"ISA board at another address", 1, 0x200, 5, 0, 0, 5, 0},
        {"ISA board with the wrong interrupt", 1, 0x180, 7, 0, 0, 7, 0},
        {"ISA board whose vector is not in the kernel", 1, 0x180, 5, 0, 0, 0, 0},
        {"ISA board of another type", 2, 0x180, 5, 0, 0, 5, 0},
        {"PCI board at its bus and device", 7, 0xE000, 11, 0, 14, 11, 2},
        {"PCI board at another device", 7, 0xE000, 11, 0, 15, 11, 0},
        {"PCI board of another type", 8, 0xE000, 11, 0, 14, 11, 0},
        {"second PCI board", 9, 0xE400, 10, 0, 16, 10, 3},
    };
    Machine m = default_machine();
    for (const Case &c : cases) {
        // Built anew for each case, so that no vector of an earlier case can make a later slot
        // live.
        KernelInfo k{};
        k.has_q7a8 = true;
        k.tunables = default_tunables();
        // Index 1 is the second slot, while machine boards count from 1. The two numbers are
        // independent: this slot matches board 1, 2 or 3 depending on the case.
        k.tunables.boardType[1] = static_cast<uint16_t>(c.type);
        k.tunables.baseAddr[1] = static_cast<uint16_t>(c.addr);
        k.tunables.irq[1] = c.irq;
        k.tunables.BusNum[1] = static_cast<uint16_t>(c.bus);
        k.tunables.DevNum[1] = static_cast<uint16_t>(c.dev);
        // Vector 0 stands for a kernel without a System line for the board; the slot must then be
        // dark although type, address and interrupt all fit.
        if (c.vector)
            k.vectors.push_back(KernelVector{"q7a8", c.vector, 1, 7});
        std::vector<SlotState> s = match_slots(k, m);
        ASSERT_EQ(s.size(), 4u);
        EXPECT_EQ(s[1].machine_board, c.machine_board) << c.what << ": " << s[1].why;
        // rfind with position 0 can match only at the very start, so this tests that the reason
        // begins with the word.
        EXPECT_EQ(s[1].why.rfind(c.machine_board ? "live" : "dark", 0), 0u) << c.what << ": " << s[1].why;
        EXPECT_EQ(s[0].machine_board, 0);
    }
}

TEST(SlotMatching, InterruptTwoIsVectorNineAndABoardServesOneSlot)
{
    Machine m;
    std::string err;
    ASSERT_EQ(parse_machine("board 1 isa 2 0x280 2\n", m, err), 0) << err;
    KernelInfo k{};
    k.has_q7a8 = true;
    k.tunables = default_tunables();
    // Both slots describe the same board in the same way, so only their order decides: slot 0 gets
    // it and slot 1 stays dark.
    for (int s = 0; s < 2; s++) {
        k.tunables.boardType[s] = 2;
        k.tunables.baseAddr[s] = 0x280;
        k.tunables.irq[s] = 2;
    }
    // On a PC, interrupt 2 of the ISA bus arrives as 9, because the first controller uses its
    // input 2 for the second controller. The slot and the machine file say 2, the kernel's vector
    // says 9, and they must still match.
    k.vectors.push_back(KernelVector{"q7a8", 9, 1, 7});
    std::vector<SlotState> s = match_slots(k, m);
    EXPECT_EQ(s[0].machine_board, 1) << s[0].why;
    EXPECT_EQ(s[0].ports, 4);
    EXPECT_EQ(s[1].machine_board, 0) << s[1].why;
}

TEST(KernelOutput, RefusesWhatNoKernelOfThisHostPrints)
{
    const char *const bad[] = {
        "",                                 // nothing
        "device q7a8 45 q7a8\n",            // no header
        "kernel 2\n",                       // unknown version
        "kernel 1\ndevice q7a8 45 q7a8\n",  // the driver printed no tunables
        "kernel 1\nq7a8_irq 1 2 3\n",       // too few values
        "kernel 1\nvector q7a8 x 1 7\n",    // not a number
    };
    for (const char *text : bad) {
        KernelInfo k;
        std::string err;
        EXPECT_NE(parse_kernel_output(text, k, err), 0) << text;
        EXPECT_FALSE(err.empty());
    }
    KernelInfo k;
    std::string err;
    // The header alone is a valid answer: a kernel without the driver. Tunables are required only
    // once a device line names it.
    ASSERT_EQ(parse_kernel_output("kernel 1\n", k, err), 0) << err;
    EXPECT_FALSE(k.has_q7a8);
}

}  // namespace
