// Board discovery through the driver's control device: the list of PCI
// boards the loaded driver found, its assignment to the configured PCI boards
// and the popup that offers the boards not yet assigned when the user gives a
// board a PCI model in the basic configuration grid.
//
// Principles of operation: read_pci_info asks the control node "/dev/q7a8"
// once per visit of the basic configuration screen for the PCI reply (request REQ_PCI_INFO, little-endian, decoded into pci_reply).  A
// configured PCI board is kept in BoardConfig only as its bus and device
// number; match_pci_boards finds, for boards 0 to 3 in turn, the first reply
// entry of the same bus, device and type not taken by an earlier board, and
// copies its I/O address and interrupt into BoardConfig.  A PCI board no entry
// fits gets address 0 and is shown as not found.
//
// Reply entries are 0 to count - 1; count is never above PCI_REPLY_BOARDS,
// whatever the driver put there.  The popup works on the grid given in
// pci_choice_grid: its column BASIC_TYPE_COLUMN holds the boards' model
// choices (one cell per board), BASIC_ADDRESS_COLUMN their addresses.  Its
// rows are taken from the work buffer and released before it returns.
#pragma once

#include <cstdint>

#include "config/boards.h"
#include "screen/grid.h"
#include "screen/list.h"

// Time-out of the PCI request, in seconds.
constexpr int PCI_REQUEST_TIMEOUT = 2;

// Columns of the basic configuration grid the popup works on.
constexpr int BASIC_TYPE_COLUMN = 1;
constexpr int BASIC_ADDRESS_COLUMN = 2;

// The PCI boards the driver found, decoded from the reply (PciReplyRecord,
// PCI_REPLY_SIZE bytes, platform/device_requests.h).
struct PciInfoReply {
    uint16_t count;                      // entries found, at most PCI_REPLY_BOARDS
    PciDevInfo place[PCI_REPLY_BOARDS];  // bus and device number of each entry
    uint16_t type[PCI_REPLY_BOARDS];     // BoardType code of each entry
    uint16_t irq[PCI_REPLY_BOARDS];      // interrupt line of each entry
    uint32_t io[PCI_REPLY_BOARDS];       // I/O base address of each entry
};

// The last reply; all zero (count 0) until a request succeeds.
extern PciInfoReply pci_reply;
// 1 when the last read_pci_info could open the control device.
extern uint8_t ctrl_device_ok;
// Per reply entry: already assigned to a board.
extern uint8_t pci_used[PCI_REPLY_BOARDS];
// Reply entries not assigned to a board.
extern int32_t pci_unassigned;
// Per board: the reply entry assigned to it, -1 for none.
extern int32_t pci_match[MAX_BOARDS];
// Per board: 1 when its model position is a PCI model.
extern uint8_t board_is_pci[MAX_BOARDS];
// The PCI board selection popup.
extern SelectList pci_select_list;
// The grid whose board type and address columns choose_pci_board works on;
// set by the basic configuration screen before it runs the grid.
extern FormGrid *pci_choice_grid;

// Decodes a PCI_REPLY_SIZE-byte little-endian reply into reply; a count above
// PCI_REPLY_BOARDS is taken as PCI_REPLY_BOARDS.
void pci_reply_decode(const uint8_t *raw, PciInfoReply *reply);

// Asks the driver for its PCI boards without a word to anyone: opens
// "/dev/q7a8" for reading and writing and sets ctrl_device_ok; a full answer
// replaces pci_reply.  Returns 1 when it did, 0 when the driver refused or did
// not answer (pci_reply as it was), -1 when the device could not be opened.
int query_pci_info();

// Asks the driver for its PCI boards.  Opens "/dev/q7a8" for reading and
// writing; when that works ctrl_device_ok is 1 and pci_reply takes the
// answer (a refused request leaves it as it was).  When the open fails
// ctrl_device_ok is 0 and, outside the installer, the box "Open /dev/q7a8
// failure!" waits for a key; the result is then -1, otherwise 1.
int read_pci_info();

// Assigns reply entries to the PCI boards of model_pos and copies their
// addresses and interrupts into BoardConfig; fills pci_used, pci_unassigned,
// pci_match and board_is_pci.  A board that is not a PCI model gets PciInfo
// 0, 0; a PCI board without an entry gets baseAddr 0.
void match_pci_boards();

// Prepares pci_select_list for the current cell of the board type column
// and its chosen model.  Returns the work-buffer mark to release to, or -1
// when there is nothing to show (no free board of the model, which is the
// model the board had when the screen was entered).
int prepare_pci_list();

// Writes the address, bus and device of each listed entry into its row and
// draws the values.
void fill_pci_list();

// The PCI selection for the current cell of the board type column, after a
// run of the grid ended with Space or Enter.  For a PCI model: the popup of
// the free boards of that model; a chosen one sets model_pos and PciInfo of
// the board, Esc puts the board's previous model back, and without a free
// board " Cannot Find Any %s Boards !!!" waits for a key and puts the
// previous model back.  Returns 1, or -1 in the installer while the control
// device could not be opened (the board is set to None; the caller shows
// its PCI information failure box).
int choose_pci_board();
