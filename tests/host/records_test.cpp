// The driver's records as both sides see them: the stand-in's answers
// (host/q7a8d/control.h), byte for byte, read back as the programs read
// them (the PCI reply decoded by board discovery, the counters and the line
// error records taken into their structures as they came).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/discovery.h"
#include "host/q7a8d/control.h"
#include "platform/device_requests.h"

namespace {

// A driver whose every figure is its own: port p received 1000 + p and
// transmitted 2000 + p characters, error k of port p is p * 16 + k, change k
// is p * 64 + k; ports whose index is a multiple of 3 are not live.
uint32_t error_of(int p, int k)
{
    // The factor 16 keeps the figures of neighbouring ports apart while there are at most 16
    // kinds: port 2, kind 3 gives 35, but a kind 16 of port 1 would give 32, the same as kind 0 of
    // port 2.
    return static_cast<uint32_t>(p * 16 + k);
}
uint32_t change_of(int p, int k)
{
    // The larger factor keeps changes apart from errors on the same port: for port 2, kind 3 the
    // change is 131 and the error 35. On port 0 both formulas give just k, but that port is not
    // live and is expected as zeros.
    return static_cast<uint32_t>(p * 64 + k);
}
bool live(int p)
{
    // Ports 0, 3, 6 and so on are not live. The tests expect their figures as zeros in the error
    // and state records, and a request on the minor of port 3 to be refused.
    return p % 3 != 0;
}
void counts(int p, uint32_t &rx, uint32_t &tx)
{
    // The two bases let swapped directions show: port 5 has received 1005 and transmitted 2005.
    rx = 1000u + static_cast<uint32_t>(p);
    tx = 2000u + static_cast<uint32_t>(p);
}
void line_errors(int p, uint32_t e[LINE_ERROR_KINDS], uint32_t c[LINE_CHANGE_KINDS])
{
    for (int k = 0; k < LINE_ERROR_KINDS; k++)
        e[k] = error_of(p, k);
    for (int k = 0; k < LINE_CHANGE_KINDS; k++)
        c[k] = change_of(p, k);
}

// Each test sends a request through ask(), which has control_answer fill out from src, and then
// reads out the way a program would. src holds a pointer to machine, so both are members and live
// equally long. A test that needs more than the four members set in SetUp assigns them on src
// before it asks.
class RecordsTest : public ::testing::Test {
protected:
    Machine machine;
    ControlSource src{};
    // The 16 spare bytes let a test look at the byte right after a record, even one of
    // CONTROL_REPLY_MAX bytes.
    unsigned char out[CONTROL_REPLY_MAX + 16];

    void SetUp() override
    {
        // Nine PCI boards (one more than the reply holds) and an ISA board
        // among them, each with figures of its own.
        machine.boards.push_back(MachineBoard{1, false, 0, 0, 1, 0x180, 5});
        // Within one board the numbers all differ, so a mix-up of two fields shows: i = 2 gives 4,
        // 5, 16, 9, 0xE800 and 11.
        for (int i = 0; i < 9; i++)
            machine.boards.push_back(MachineBoard{i + 2, true, 3 + i, 14 + i, 7 + i, 0xE000u + 0x400u * i, 9 + i});
        src.machine = &machine;
        src.counts = counts;
        src.live = live;
        src.line_errors = line_errors;
        // A filler other than zero tells bytes that the answer cleared from bytes it never
        // touched.
        memset(out, 0xA5, sizeof out);
    }

    // Answers a request on a minor with room for length bytes.
    DeviceWireReply ask(int command, int minor, int length)
    {
        DeviceWireRequest req{};
        req.command = command;
        req.minor = minor;
        req.length = length;
        return control_answer(src, req, out);
    }
};

// The ISA board stands first in the machine and must not appear in the reply, so the reply's
// entries begin with the second board of the list.
TEST_F(RecordsTest, PciReplyDecodesAsTheMachineHasIt)
{
    DeviceWireReply rep = ask(REQ_PCI_INFO, CONTROL_MINOR, PCI_REPLY_SIZE);
    ASSERT_EQ(rep.result, 0);
    ASSERT_EQ(rep.length, PCI_REPLY_SIZE);
    PciInfoReply reply{};
    pci_reply_decode(out, &reply);
    // The machine has one PCI board too many, so this also shows that the surplus board is left
    // out of the count.
    ASSERT_EQ(reply.count, PCI_REPLY_BOARDS);
    for (int j = 0; j < PCI_REPLY_BOARDS; j++) {
        // The offset of 1 skips the ISA board: entry 0 of the reply is compared with
        // machine.boards[1].
        const MachineBoard &b = machine.boards[static_cast<size_t>(j) + 1];
        EXPECT_EQ(reply.place[j].BusNum, b.bus) << j;
        EXPECT_EQ(reply.place[j].DevNum, b.device) << j;
        EXPECT_EQ(reply.type[j], b.type) << j;
        EXPECT_EQ(reply.irq[j], b.irq) << j;
        EXPECT_EQ(reply.io[j], b.io) << j;
    }
    // The reserved bytes are zero, nothing is written beyond the record.
    PciReplyRecord raw;
    // The raw record is copied out because a plain byte array gives no promise of the alignment
    // the structure needs.
    memcpy(&raw, out, sizeof raw);
    EXPECT_EQ(raw.reserved1, 0);
    for (uint32_t r : raw.reserved2)
        EXPECT_EQ(r, 0u);
    EXPECT_EQ(out[PCI_REPLY_SIZE], 0xA5);
}

TEST_F(RecordsTest, PortCountersReadIntoTheProgramsRecord)
{
    DeviceWireReply rep = ask(REQ_PORT_COUNTERS, CONTROL_MINOR, PORT_COUNTERS_SIZE);
    ASSERT_EQ(rep.length, PORT_COUNTERS_SIZE);
    PortCounters c;
    memcpy(&c, out, sizeof c);
    EXPECT_EQ(c.first, 0u);
    // Ports that are not live are included: the counters carry 1000 + p and 2000 + p for them too,
    // unlike the line error record, which shows zeros.
    for (int p = 0; p < DRIVER_PORTS; p++) {
        EXPECT_EQ(c.received[p], 1000u + static_cast<uint32_t>(p)) << p;
        EXPECT_EQ(c.transmitted[p], 2000u + static_cast<uint32_t>(p)) << p;
    }
    EXPECT_EQ(out[PORT_COUNTERS_SIZE], 0xA5);
}

TEST_F(RecordsTest, LineErrorRecordWholeAndShort)
{
    // The same request is answered in two lengths: the full structure, and a short form from which
    // only the mask and the error counts are checked.
    for (int room : {static_cast<int>(sizeof(LineErrorRecord)), LINE_ERROR_RECORD_SHORT}) {
        memset(out, 0xA5, sizeof out);
        bool whole = room == static_cast<int>(sizeof(LineErrorRecord));
        DeviceWireReply rep = ask(REQ_LINE_ERRORS, CONTROL_MINOR, room);
        ASSERT_EQ(rep.length, room);
        // The structure starts as zeros because the short form fills only its first bytes.
        LineErrorRecord r{};
        memcpy(&r, out, static_cast<size_t>(room));
        for (int p = 0; p < DRIVER_PORTS; p++) {
            // Bit p of known tells whether port p is live: with ports 1, 2, 4 and 5 live and 0 and
            // 3 not, the low six bits are 0x36.
            EXPECT_EQ((r.known >> p) & 1u, live(p) ? 1u : 0u) << p;
            for (int k = 0; k < LINE_ERROR_KINDS; k++)
                EXPECT_EQ(r.counts[p][k], live(p) ? error_of(p, k) : 0u) << p << " " << k;
            // With whole false the loop body never runs, as the short form is not expected to
            // bring changes.
            for (int k = 0; whole && k < LINE_CHANGE_KINDS; k++)
                EXPECT_EQ(r.changes[p][k], live(p) ? change_of(p, k) : 0u) << p << " " << k;
        }
        // For the short form this byte lies inside the full structure, so an answer that ignored
        // the given length would overwrite it.
        EXPECT_EQ(out[room], 0xA5) << room;
    }
}

TEST_F(RecordsTest, PortStateRecordReadIntoTheProgramsRecord)
{
    src.port_open = [](int p) { return p == 4; };
    src.settings = [](int p) { return 0x8b0u + static_cast<uint32_t>(p); };
    src.line_status = [](int p) { return p & 7; };
    src.modem_out = [](int p) { return p & 3; };
    src.output_queue = [](int p) { return p * 10; };
    src.port_opens = [](int p) { return static_cast<uint32_t>(p * 2); };
    // One byte too few is refused outright; this record has no short form.
    ASSERT_EQ(ask(REQ_PORT_STATES, CONTROL_MINOR, PORT_STATE_RECORD_SIZE - 1).result, -1);
    DeviceWireReply rep = ask(REQ_PORT_STATES, CONTROL_MINOR, PORT_STATE_RECORD_SIZE);
    ASSERT_EQ(rep.length, PORT_STATE_RECORD_SIZE);
    PortStateRecord r;
    memcpy(&r, out, sizeof r);
    for (int p = 0; p < DRIVER_PORTS; p++) {
        bool given = live(p);
        EXPECT_EQ((r.known >> p) & 1u, given ? 1u : 0u) << p;
        const PortStateEntry &e = r.port[p];
        if (!given) {
            // One sum checks six fields. For port 3 the functions would give, among others, a
            // queue of 30 and 6 opens, so values let through for a port that is not live make it
            // nonzero.
            EXPECT_EQ(e.open + e.cflag + e.lines + e.modem_out + e.output_queue + e.opens, 0u) << p;
            continue;
        }
        EXPECT_EQ(e.open, p == 4 ? 1u : 0u) << p;
        EXPECT_EQ(e.cflag, 0x8b0u + static_cast<uint32_t>(p)) << p;
        EXPECT_EQ(e.lines, static_cast<uint32_t>(p & 7)) << p;
        EXPECT_EQ(e.modem_out, static_cast<uint32_t>(p & 3)) << p;
        EXPECT_EQ(e.output_queue, static_cast<uint32_t>(p * 10)) << p;
        EXPECT_EQ(e.opens, static_cast<uint32_t>(p * 2)) << p;
    }
    EXPECT_EQ(out[PORT_STATE_RECORD_SIZE], 0xA5);
}

// Slot 0 empty, 1 answering, 2 dark with a reason that fills the field,
// 3 dark with a short one.
uint32_t board_state(int slot, char *reason)
{
    // For slots 0 and 1 reason is left untouched, so the empty text expected of slot 0 has to come
    // from the answer itself, not from here.
    if (slot == 2)
        memset(reason, 'x', BOARD_REASON_SIZE);  // the answer ends it all the same
    if (slot == 3)
        snprintf(reason, BOARD_REASON_SIZE, "no ISA board at 0x180");
    return slot == 0 ? BOARD_EMPTY : slot == 1 ? BOARD_ANSWERING : BOARD_DARK;
}

TEST_F(RecordsTest, BoardStateRecordTellsWhyABoardIsDark)
{
    src.board_state = board_state;
    ASSERT_EQ(ask(REQ_BOARD_STATES, CONTROL_MINOR, BOARD_STATE_RECORD_SIZE - 1).result, -1);
    // A port's minor is refused even with enough room; the record is asked for on the control
    // node.
    ASSERT_EQ(ask(REQ_BOARD_STATES, 1, BOARD_STATE_RECORD_SIZE).result, -1);
    memset(out, 0xA5, sizeof out);
    DeviceWireReply rep = ask(REQ_BOARD_STATES, CONTROL_MINOR, BOARD_STATE_RECORD_SIZE);
    ASSERT_EQ(rep.length, BOARD_STATE_RECORD_SIZE);
    BoardStateRecord r;
    memcpy(&r, out, sizeof r);
    EXPECT_EQ(r.board[0].state, BOARD_EMPTY);
    EXPECT_STREQ(r.board[0].reason, "");
    EXPECT_EQ(r.board[1].state, BOARD_ANSWERING);
    EXPECT_EQ(r.board[2].state, BOARD_DARK);
    // The last byte of the field gives way to the terminator, so one x fewer than the field's size
    // comes back. Making a string of the field relies on that terminator.
    EXPECT_EQ(std::string(r.board[2].reason), std::string(BOARD_REASON_SIZE - 1, 'x'));
    EXPECT_EQ(r.board[3].state, BOARD_DARK);
    EXPECT_STREQ(r.board[3].reason, "no ISA board at 0x180");
    EXPECT_EQ(out[BOARD_STATE_RECORD_SIZE], 0xA5);
}

TEST_F(RecordsTest, OnePortsLineErrorsOnBothMinors)
{
    // The index must not be a multiple of 3, or the port would not be live and the request would
    // be refused.
    int p = DRIVER_PORTS - 1;
    // A port answers on two minors, p and p + MODEM_MINOR, and both must give the same figures.
    for (int minor : {p, p + MODEM_MINOR})
        for (int room : {PORT_LINE_ERRORS_SIZE, PORT_LINE_ERRORS_SHORT}) {
            memset(out, 0xA5, sizeof out);
            DeviceWireReply rep = ask(REQ_LINE_ERRORS, minor, room);
            ASSERT_EQ(rep.length, room);
            PortLineErrors r{};
            memcpy(&r, out, static_cast<size_t>(room));
            for (int k = 0; k < LINE_ERROR_KINDS; k++)
                EXPECT_EQ(r.counts[k], error_of(p, k));
            for (int k = 0; room == PORT_LINE_ERRORS_SIZE && k < LINE_CHANGE_KINDS; k++)
                EXPECT_EQ(r.changes[k], change_of(p, k));
            EXPECT_EQ(out[room], 0xA5);
        }
}

// Too little room, or a port beyond the driver's, is refused and fills
// nothing.
TEST_F(RecordsTest, RefusedRequestsFillNothing)
{
    // The EINVAL cases are each one byte under the least room accepted. The ENXIO cases have room
    // enough, so the port alone is the reason for the refusal.
    struct Case {
        int command, minor, length, err;
    } cases[] = {
        {REQ_PCI_INFO, CONTROL_MINOR, PCI_REPLY_SIZE - 1, EINVAL},
        {REQ_PORT_COUNTERS, CONTROL_MINOR, PORT_COUNTERS_SIZE - 1, EINVAL},
        {REQ_LINE_ERRORS, CONTROL_MINOR, LINE_ERROR_RECORD_SHORT - 1, EINVAL},
        {REQ_LINE_ERRORS, 1, PORT_LINE_ERRORS_SHORT - 1, EINVAL},
        {REQ_LINE_ERRORS, DRIVER_PORTS, PORT_LINE_ERRORS_SIZE, ENXIO},
        {REQ_LINE_ERRORS, MODEM_MINOR + DRIVER_PORTS, PORT_LINE_ERRORS_SIZE, ENXIO},
        {REQ_LINE_ERRORS, 3, PORT_LINE_ERRORS_SIZE, ENXIO},  // not live
    };
    for (const Case &c : cases) {
        // The filler is renewed for each case, so that no case is judged by what an earlier one
        // left in out.
        memset(out, 0xA5, sizeof out);
        DeviceWireReply rep = ask(c.command, c.minor, c.length);
        EXPECT_EQ(rep.result, -1) << c.command << " " << c.minor << " " << c.length;
        EXPECT_EQ(rep.error, c.err) << c.command << " " << c.minor << " " << c.length;
        EXPECT_EQ(out[0], 0xA5);
    }
}

}  // namespace
