// Board models, type codes, their conversions and the configuration record.
#include "config/boards.h"

const char *const board_type_names[BOARD_TYPE_MAX + 1] = {
    "NONE",           "Q7A8 ISA Series", "Q7A4 ISA Series", "Q7A2 ISA", "QJ-7C2   ", "QJ-7C4   ",
    "QJ-7A4K Series", "Q7A8 PCI Series", "Q7A4 PCI Series", "QN-7A2  ", "QN-7A4K ",  "QN-7C2  ",
    "QN-7C4  ",       "QN-7A4V ",        "QN-7A8V ",        "QN-7C2V ", "QN-7C4V ",  "QN-7A4KV",
    "QN-7E8V ",       "QN-7A2VL",        "QN-7A2V ",
};

const BoardModel board_models[MODEL_COUNT] = {
    {0, 0, "     None        "},  {1, 8, " Q7A8 ISA Series "},  {2, 4, " Q7A4 ISA Series "},
    {7, 8, " Q7A8 PCI Series "},  {8, 4, " Q7A4 PCI Series "},  {6, 4, " QJ-7A4K Series  "},
    {9, 2, " QN-7A2 Series   "},  {13, 4, " QN-7A4V Series  "}, {14, 8, " QN-7A8V Series  "},
    {17, 4, " QN-7A4KV Series "}, {18, 8, " QN-7E8V Series  "}, {19, 2, " QN-7A2VL Series "},
    {20, 2, " QN-7A2V Series  "},
};

const int rx_fifo_levels[RX_FIFO_CODES] = {1, 4, 8, 14};

BoardConfigRecord BoardConfig;
uint8_t model_pos[MAX_BOARDS];

// Resets the configuration record to its defaults.
void set_config_defaults()
{
    for (int b = 0; b < MAX_BOARDS; b++) {
        BoardConfig.baseAddr[b] = 0;
        BoardConfig.irq[b] = 0;
        BoardConfig.PciInfo[b] = {0, 0};
        BoardConfig.boardType[b] = 0;
        BoardConfig.HighBaudrate[b] = 1;
    }
    for (int p = 0; p < MAX_PORTS; p++) {
        BoardConfig.RTSCTSflow[p] = 0;
        BoardConfig.RxFifo[p] = 3;
        BoardConfig.TxFifo[p] = 16;
    }
}

// Finds the list position of a type code.
int type_to_pos(int code)
{
    if (code == 0)
        return 0;
    for (int pos = 1; pos < MODEL_COUNT; pos++) {
        if (board_models[pos].type == code)
            return pos;
    }
    return 0;
}

// Gives the type code of a list position.
int pos_to_type(int position)
{
    if (position < 0 || position >= MODEL_COUNT)
        return 0;
    return board_models[position].type;
}

// Tells whether a list position is a PCI model.
bool is_pci_model(int position)
{
    return position == 3 || position == 4 || (position >= 6 && position <= 12);
}

// Tells whether a type code is a PCI board.
bool is_pci_type(int code)
{
    switch (code) {
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 17:
    case 18:
    case 19:
    case 20:
        return true;
    default:
        return false;
    }
}

// Tells whether a list position is an ISA model with a user-set address.
bool is_isa_model(int position)
{
    return position == 1 || position == 2 || position == 5;
}

const int irq_values[IRQ_ITEMS] = {2, 3, 4, 5, 7, 10, 11, 12, 15, 0};

namespace {

// The item of each interrupt number 0 to 15.
const int irq_item_of[16] = {0, 0, 0, 1, 2, 3, 0, 4, 0, 0, 5, 6, 7, 0, 0, 8};

}  // namespace

// Finds the interrupt menu item of an interrupt number.
int irq_to_item(int irq)
{
    if (irq < 0 || irq > 15)
        return 0;
    return irq_item_of[irq];
}

namespace {

MenuItem model_items[MODEL_COUNT] = {
    {1, board_models[0].text, '1', 0, 0}, {1, board_models[1].text, '2', 0, 0}, {1, board_models[2].text, '3', 0, 0},
    {1, board_models[3].text, '4', 0, 0}, {1, board_models[4].text, '5', 0, 0}, {1, board_models[5].text, '6', 0, 0},
    {1, board_models[6].text, '7', 0, 0}, {1, board_models[7].text, '8', 0, 0}, {1, board_models[8].text, '9', 0, 0},
    {1, board_models[9].text, 0, 0, 0},   {1, board_models[10].text, 0, 0, 0},  {1, board_models[11].text, 0, 0, 0},
    {1, board_models[12].text, 0, 0, 0},
};

}  // namespace

Menu model_menu = {-1, 10,      nullptr,     MODEL_COUNT, 0,
                   0,  nullptr, MODEL_COUNT, model_items, {nullptr, nullptr, nullptr, nullptr, nullptr},
                   0};

namespace {

MenuItem irq_menu_items[IRQ_ITEMS] = {
    {1, "      2    ", 0, 0, 0}, {1, "      3    ", 0, 0, 0}, {1, "      4    ", 0, 0, 0}, {1, "      5    ", 0, 0, 0},
    {1, "      7    ", 0, 0, 0}, {1, "     10    ", 0, 0, 0}, {1, "     11    ", 0, 0, 0}, {1, "     12    ", 0, 0, 0},
    {1, "     15    ", 0, 0, 0}, {1, " --------- ", 0, 0, 0},
};

}  // namespace

Menu irq_menu = {-1, 10,      nullptr,     IRQ_CHOICES,    0,
                 0,  nullptr, IRQ_CHOICES, irq_menu_items, {nullptr, nullptr, nullptr, nullptr, nullptr},
                 0};
