// Board models, type codes, their conversions, the defaults and the choice menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "config/boards.h"

namespace {

// Screens back the record up by plain copy.
static_assert(std::is_trivially_copyable_v<BoardConfigRecord>);

// The record is first filled with 0xA5 so that a field which set_config_defaults() skipped would
// keep the junk and fail its check. Zeroed memory would hide such an omission, since several
// defaults are 0.
TEST(Boards, DefaultsOverwriteEveryField)
{
    memset(&BoardConfig, 0xA5, sizeof BoardConfig);
    set_config_defaults();
    for (int b = 0; b < MAX_BOARDS; b++) {
        EXPECT_EQ(BoardConfig.baseAddr[b], 0);
        EXPECT_EQ(BoardConfig.irq[b], 0);
        EXPECT_EQ(BoardConfig.PciInfo[b].BusNum, 0);
        EXPECT_EQ(BoardConfig.PciInfo[b].DevNum, 0);
        EXPECT_EQ(BoardConfig.boardType[b], 0);
        EXPECT_EQ(BoardConfig.HighBaudrate[b], 1);
    }
    for (int p = 0; p < MAX_PORTS; p++) {
        EXPECT_EQ(BoardConfig.RTSCTSflow[p], 0);
        EXPECT_EQ(BoardConfig.RxFifo[p], 3);
        EXPECT_EQ(BoardConfig.TxFifo[p], 16);
    }
}

TEST(Boards, TypeToPositionCoversEveryCode)
{
    // Position of each code 0 to 21; the codes the list does not offer give 0.
    const int expected[22] = {0, 1, 2, 0, 0, 0, 5, 3, 4, 6, 0, 0, 0, 7, 8, 0, 0, 9, 10, 11, 12, 0};
    for (int code = 0; code < 22; code++) {
        EXPECT_EQ(type_to_pos(code), expected[code]) << code;
        // Position 0 stands both for None and for the codes the list lacks, so it cannot be turned
        // back into one code; the way back is checked for the other positions. Code 6, for
        // example, gives position 5, and position 5 gives 6 again.
        if (expected[code] != 0) {
            EXPECT_EQ(pos_to_type(expected[code]), code) << code;
        }
    }
    EXPECT_EQ(type_to_pos(-1), 0);
    EXPECT_EQ(type_to_pos(65535), 0);
    EXPECT_EQ(pos_to_type(-1), 0);
    // MODEL_COUNT is the first index past the list, so this line and the one before probe both
    // edges of pos_to_type().
    EXPECT_EQ(pos_to_type(MODEL_COUNT), 0);
    // The QJ-7A4K board sits between the PCI models 4 and 6.
    EXPECT_EQ(board_models[5].type, 6);
}

TEST(Boards, BusOfEachPosition)
{
    const char bus[MODEL_COUNT + 1] = "-IIPPIPPPPPPP";
    for (int pos = 0; pos < MODEL_COUNT; pos++) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(is_pci_model(pos), bus[pos] == 'P');
        EXPECT_EQ(is_isa_model(pos), bus[pos] == 'I');
        EXPECT_EQ(is_pci_type(board_models[pos].type), bus[pos] == 'P');
        EXPECT_EQ(strlen(board_models[pos].text), 17u);
    }
    for (int code : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 15, 16, 21})
        EXPECT_FALSE(is_pci_type(code)) << code;
}

TEST(Boards, TypeNamesKeepTheirTrailingSpaces)
{
    EXPECT_STREQ(board_type_names[0], "NONE");
    EXPECT_STREQ(board_type_names[4], "QJ-7C2   ");
    EXPECT_STREQ(board_type_names[9], "QN-7A2  ");
    EXPECT_STREQ(board_type_names[20], "QN-7A2V ");
    // Names from code 9 on are 8 characters wide; the one for code 4 has 9 and NONE has 4, so the
    // loop cannot start at 0.
    for (int code = 9; code <= BOARD_TYPE_MAX; code++)
        EXPECT_EQ(strlen(board_type_names[code]), 8u) << code;
}

TEST(Boards, InterruptItems)
{
    struct Case {
        int irq;
        int item;
    };
    // Item 0 is the place of interrupt 2 and also the answer for a value that is not offered, such
    // as 1, 9 or 255.
    const Case cases[] = {{0, 0},  {1, 0},  {2, 0},  {3, 1},  {4, 2},  {5, 3},  {6, 0},  {7, 4},  {8, 0},  {9, 0},
                          {10, 5}, {11, 6}, {12, 7}, {13, 0}, {14, 0}, {15, 8}, {16, 0}, {-1, 0}, {255, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(irq_to_item(c.irq), c.item) << c.irq;
    // Every offered interrupt is shown as its own item and taken back unchanged.
    for (int item = 0; item < IRQ_CHOICES; item++)
        EXPECT_EQ(irq_to_item(irq_values[item]), item) << item;
    EXPECT_EQ(irq_values[irq_to_item(9)], 2);
}

TEST(Boards, ChoiceMenus)
{
    EXPECT_EQ(model_menu.left, -1);
    EXPECT_EQ(model_menu.top, 10);
    EXPECT_EQ(model_menu.title, nullptr);
    EXPECT_EQ(model_menu.count, MODEL_COUNT);
    EXPECT_EQ(model_menu.rows, MODEL_COUNT);
    EXPECT_EQ(model_menu.hints[0], nullptr);
    for (int i = 0; i < MODEL_COUNT; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(model_menu.items[i].text, board_models[i].text);
        EXPECT_TRUE(model_menu.items[i].selectable);
        // A single digit can name just the first nine entries; the later ones have no hotkey.
        EXPECT_EQ(model_menu.items[i].hotkey, i < 9 ? '1' + i : 0);
    }

    EXPECT_EQ(irq_menu.left, -1);
    EXPECT_EQ(irq_menu.top, 10);
    EXPECT_EQ(irq_menu.count, 9);
    EXPECT_EQ(irq_menu.rows, 9);
    EXPECT_EQ(irq_menu.hints[0], nullptr);
    EXPECT_STREQ(irq_menu.items[0].text, "      2    ");
    EXPECT_STREQ(irq_menu.items[5].text, "     10    ");
    // Item 9 lies past the count of 9 checked above, so the dashed text is stored with the choices
    // but is not one of them.
    EXPECT_STREQ(irq_menu.items[9].text, " --------- ");
    for (int i = 0; i < IRQ_ITEMS; i++) {
        EXPECT_EQ(irq_menu.items[i].hotkey, 0);
        EXPECT_EQ(strlen(irq_menu.items[i].text), 11u);
        if (i < IRQ_CHOICES) {
            EXPECT_EQ(atoi(irq_menu.items[i].text), irq_values[i]);
        }
    }
}

}  // namespace
