// Board discovery: the decoding of the driver's PCI reply at its byte
// offsets, the assignment of reply entries to the configured boards, and
// the reading of the reply when the control device cannot be opened.
#include "config/discovery.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/system/host_fixture.h"

namespace {

// Puts a little-endian value of size bytes at offset.
void put_le(uint8_t *raw, int offset, uint32_t v, int size)
{
    for (int i = 0; i < size; i++)
        raw[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A reply whose entry j has bus j + 1, device 0x100 + j, type 7 + j,
// interrupt 0x200 + j and address 0xE0000 + 0x40 * j, every reserved byte
// 0xFF.
void sample_reply(uint8_t *raw, uint32_t count)
{
    memset(raw, 0xFF, PCI_REPLY_SIZE);
    put_le(raw, 0, count, 2);
    for (int j = 0; j < PCI_REPLY_BOARDS; j++) {
        put_le(raw, 2 + 4 * j, static_cast<uint32_t>(j) + 1, 2);
        put_le(raw, 4 + 4 * j, 0x100 + static_cast<uint32_t>(j), 2);
        put_le(raw, 34 + 2 * j, 7 + static_cast<uint32_t>(j), 2);
        put_le(raw, 50 + 2 * j, 0x200 + static_cast<uint32_t>(j), 2);
        put_le(raw, 68 + 4 * j, 0xE0000 + 0x40 * static_cast<uint32_t>(j), 4);
    }
}

TEST(PciReply, FieldsAreReadAtTheirOffsets)
{
    uint8_t raw[PCI_REPLY_SIZE];
    sample_reply(raw, 3);
    PciInfoReply reply;
    pci_reply_decode(raw, &reply);
    EXPECT_EQ(reply.count, 3);
    for (int j = 0; j < PCI_REPLY_BOARDS; j++) {
        SCOPED_TRACE(j);
        EXPECT_EQ(reply.place[j].BusNum, j + 1);
        EXPECT_EQ(reply.place[j].DevNum, 0x100 + j);
        EXPECT_EQ(reply.type[j], 7 + j);
        EXPECT_EQ(reply.irq[j], 0x200 + j);
        EXPECT_EQ(reply.io[j], 0xE0000u + 0x40u * static_cast<uint32_t>(j));
    }
}

TEST(PciReply, CountIsNeverAboveEight)
{
    struct Case {
        uint32_t raw_count;
        uint16_t count;
    } cases[] = {{0, 0}, {1, 1}, {8, 8}, {9, 8}, {0xFFFF, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw_count);
        uint8_t raw[PCI_REPLY_SIZE];
        sample_reply(raw, c.raw_count);
        PciInfoReply reply;
        pci_reply_decode(raw, &reply);
        EXPECT_EQ(reply.count, c.count);
    }
}

// Matching works on pci_reply, model_pos and BoardConfig.
class PciMatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_config_defaults();
        memset(model_pos, 0, sizeof model_pos);
        memset(&pci_reply, 0, sizeof pci_reply);
    }

    // Adds a reply entry.
    static void entry(int bus, int device, int type, uint32_t io, int irq)
    {
        int j = pci_reply.count++;
        pci_reply.place[j] = {static_cast<uint16_t>(bus), static_cast<uint16_t>(device)};
        pci_reply.type[j] = static_cast<uint16_t>(type);
        pci_reply.io[j] = io;
        pci_reply.irq[j] = static_cast<uint16_t>(irq);
    }

    // Configures board b with a model position and a PCI place.
    static void board(int b, int pos, int bus, int device)
    {
        model_pos[b] = static_cast<uint8_t>(pos);
        BoardConfig.PciInfo[b] = {static_cast<uint16_t>(bus), static_cast<uint16_t>(device)};
        BoardConfig.baseAddr[b] = 0x1234;
        BoardConfig.irq[b] = 3;
    }
};

TEST_F(PciMatch, FoundBoardTakesAddressAndInterruptOfItsEntry)
{
    entry(0, 16, 9, 0xE400, 10);
    entry(0, 14, 7, 0x1E000, 11);
    board(2, 3, 0, 14);  // position 3: type 7
    match_pci_boards();
    EXPECT_EQ(pci_match[2], 1);
    EXPECT_EQ(board_is_pci[2], 1);
    EXPECT_EQ(BoardConfig.baseAddr[2], 0xE000);  // the low 16 bits
    EXPECT_EQ(BoardConfig.irq[2], 11);
    EXPECT_EQ(pci_unassigned, 1);
    EXPECT_EQ(pci_used[0], 0);
    EXPECT_EQ(pci_used[1], 1);
}

TEST_F(PciMatch, BoardWithoutFittingEntryIsNotFound)
{
    struct Case {
        const char *name;
        int bus, device;  // of the configured board; the entry is at 0, 14, type 7
        int pos;
    } cases[] = {
        {"other device", 0, 15, 3}, {"other bus", 1, 14, 3}, {"other type", 0, 14, 4},  // position 4: type 8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        entry(0, 14, 7, 0xE000, 11);
        board(0, c.pos, c.bus, c.device);
        match_pci_boards();
        EXPECT_EQ(pci_match[0], -1);
        EXPECT_EQ(BoardConfig.baseAddr[0], 0);
        EXPECT_EQ(BoardConfig.irq[0], 3);
        EXPECT_EQ(BoardConfig.PciInfo[0].BusNum, c.bus);
        EXPECT_EQ(BoardConfig.PciInfo[0].DevNum, c.device);
        EXPECT_EQ(pci_unassigned, 1);
    }
}

TEST_F(PciMatch, EachEntryServesOneBoardAndEachBoardOneEntry)
{
    // The same place reported twice: the first board takes the first entry
    // only, the second board the other one; a third finds none.
    entry(0, 14, 7, 0xE000, 11);
    entry(0, 14, 7, 0xE800, 12);
    board(0, 3, 0, 14);
    board(1, 3, 0, 14);
    board(3, 3, 0, 14);
    match_pci_boards();
    EXPECT_EQ(pci_match[0], 0);
    EXPECT_EQ(BoardConfig.baseAddr[0], 0xE000);
    EXPECT_EQ(pci_match[1], 1);
    EXPECT_EQ(BoardConfig.baseAddr[1], 0xE800);
    EXPECT_EQ(pci_match[3], -1);
    EXPECT_EQ(BoardConfig.baseAddr[3], 0);
    EXPECT_EQ(pci_unassigned, 0);
}

TEST_F(PciMatch, BoardsThatAreNotPciLoseTheirPlace)
{
    entry(0, 14, 7, 0xE000, 11);
    board(0, 1, 0, 14);  // ISA
    board(1, 0, 0, 14);  // None
    match_pci_boards();
    for (int b = 0; b < 2; b++) {
        SCOPED_TRACE(b);
        EXPECT_EQ(board_is_pci[b], 0);
        EXPECT_EQ(pci_match[b], -1);
        EXPECT_EQ(BoardConfig.PciInfo[b].BusNum, 0);
        EXPECT_EQ(BoardConfig.PciInfo[b].DevNum, 0);
        EXPECT_EQ(BoardConfig.baseAddr[b], 0x1234);
    }
    EXPECT_EQ(pci_unassigned, 1);
}

TEST_F(PciMatch, CountAboveEightReadsOnlyTheEightEntries)
{
    pci_reply.count = 200;
    pci_reply.place[7] = {0, 14};
    pci_reply.type[7] = 7;
    pci_reply.io[7] = 0xE000;
    board(0, 3, 0, 14);
    match_pci_boards();
    EXPECT_EQ(pci_match[0], 7);
    EXPECT_EQ(pci_unassigned, 7);
}

// Reading the reply on a host without the driver's control node.
class PciRead : public HostTest {};

TEST_F(PciRead, UnopenableDeviceKeepsThePreviousReply)
{
    memset(&pci_reply, 0, sizeof pci_reply);
    pci_reply.count = 1;
    pci_reply.type[0] = 7;

    installer_mode = 1;
    ctrl_device_ok = 1;
    EXPECT_EQ(read_pci_info(), 1);
    EXPECT_EQ(ctrl_device_ok, 0);
    EXPECT_FALSE(rows_have(screen_rows(), "failure"));

    installer_mode = 0;
    type_when({{"Press any key to continue.", 'x'}});
    EXPECT_EQ(read_pci_info(), -1);
    const auto &shown = screen_at(0);
    EXPECT_FALSE(step_timed_out);
    EXPECT_TRUE(rows_have(shown, "Open /dev/q7a8 failure!"));
    EXPECT_FALSE(rows_have(screen_rows(), "failure"));
    EXPECT_EQ(ctrl_device_ok, 0);
    EXPECT_EQ(pci_reply.count, 1);
    EXPECT_EQ(pci_reply.type[0], 7);
}

}  // namespace
