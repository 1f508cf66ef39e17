// Board models and the configuration record: the vocabulary of the board
// family and the one record that holds the settings of its boards and ports.
//
// Numbering: boards are 0 to 3 inside the record (1 to 4 on the screens);
// port p (0 to 7) of board b is entry b * PORTS_PER_BOARD + p of every
// per-port array.  A BoardType is the driver's own type code (0 = no board,
// 1 to 20); a model position is a row of board_models, the shorter ordered
// list the screens offer (0 = "None", 1 to 12).
//
// BoardConfig is plain data without pointers: screens take a backup by
// copying the whole record and undo by copying it back.
#pragma once

#include <cstdint>

#include "platform/device_requests.h"
#include "screen/menu.h"

// The boards and ports of the driver (its records count them alike).
constexpr int MAX_BOARDS = DRIVER_BOARDS;
constexpr int PORTS_PER_BOARD = DRIVER_BOARD_PORTS;
constexpr int MAX_PORTS = DRIVER_PORTS;

// The driver's board type code.
using BoardType = uint16_t;

// Highest board type code the driver knows.
constexpr int BOARD_TYPE_MAX = 20;

// Names of the board types, indexed by code 0 to BOARD_TYPE_MAX; the trailing
// spaces are part of the names.
extern const char *const board_type_names[BOARD_TYPE_MAX + 1];

// One row of the model list.
struct BoardModel {
    int32_t type;      // BoardType code
    int32_t ports;     // live ports of the model on the screens
    const char *text;  // 17-character list text, the model_menu item
};

constexpr int MODEL_COUNT = 13;

// The model list the screens offer, by position.
extern const BoardModel board_models[MODEL_COUNT];

// PCI bus and device number of a PCI board.
struct PciDevInfo {
    uint16_t BusNum;
    uint16_t DevNum;
};

// Receive trigger choices: code c (0 to RX_FIFO_CODES - 1) triggers at
// rx_fifo_levels[c] characters.  Transmit trigger levels run from 1 to
// TX_FIFO_LEVEL_MAX characters, stored as the number itself.
constexpr int RX_FIFO_CODES = 4;
extern const int rx_fifo_levels[RX_FIFO_CODES];
constexpr int TX_FIFO_LEVEL_MAX = 16;

// The settings of all boards and ports, fields named after the driver's
// tunables.
struct BoardConfigRecord {
    uint16_t baseAddr[MAX_BOARDS];     // I/O base address; 0 = not set
    int32_t irq[MAX_BOARDS];           // interrupt line; 0 = not set
    uint8_t RTSCTSflow[MAX_PORTS];     // hardware flow control: 0 off, 1 on
    PciDevInfo PciInfo[MAX_BOARDS];    // 0, 0 for boards that are not PCI
    uint16_t boardType[MAX_BOARDS];    // BoardType code
    uint8_t HighBaudrate[MAX_BOARDS];  // 0 Low Band, 1 High Band
    uint8_t RxFifo[MAX_PORTS];         // receive trigger choice 0..3 (1, 4, 8, 14 characters)
    uint8_t TxFifo[MAX_PORTS];         // transmit trigger level 1..16
};

// The process-wide configuration record.
extern BoardConfigRecord BoardConfig;

// Each board's position in board_models while a configuration screen runs;
// boardType is derived from it when the screen ends.
extern uint8_t model_pos[MAX_BOARDS];

// Resets BoardConfig to the defaults: addresses, interrupts, PCI numbers and
// types 0, band 1 (High), flow control 0, receive trigger 3, transmit level 16.
void set_config_defaults();

// Position in board_models of a type code; 0 ("None") for a code the list
// does not offer (0, 3, 4, 5, 10, 11, 12, 15, 16 and anything above 20).
int type_to_pos(int code);

// Type code of a position; 0 for a position outside the list.
int pos_to_type(int position);

// True for the PCI positions of board_models (3, 4, 6 to 12).
bool is_pci_model(int position);

// True for the PCI type codes (7, 8, 9, 13, 14, 17, 18, 19, 20).
bool is_pci_type(int code);

// True for the ISA positions whose address and interrupt the user sets (1, 2, 5).
bool is_isa_model(int position);

// Number of interrupt choices offered, and entries of the item table (the
// last, " --------- ", is never offered: it is what a disabled interrupt cell
// shows).
constexpr int IRQ_CHOICES = 9;
constexpr int IRQ_ITEMS = 10;

// Interrupt number of each irq_menu item.
extern const int irq_values[IRQ_ITEMS];

// The irq_menu item showing an interrupt number: 3->1, 4->2, 5->3, 7->4,
// 10->5, 11->6, 12->7, 15->8, and 0 (the item "2") for every other number,
// also outside 0 to 15 (possible only in a hand-edited tunables file).
int irq_to_item(int irq);

// The model choice popup: the 13 list texts, centred, top 10, hotkeys "1" to
// "9" on items 0 to 8.
extern Menu model_menu;

// The interrupt choice popup: the first IRQ_CHOICES items, centred, top 10.
extern Menu irq_menu;
