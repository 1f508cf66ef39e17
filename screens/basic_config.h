// Basic configuration screen: where the boards are declared.  For each of
// the four board slots the user chooses a model; ISA models take an I/O
// address typed in hexadecimal and an interrupt from a popup, PCI models one
// of the boards the driver found, whose address and interrupt come from the
// driver.  Leaving asks whether to keep the changes; only the super-user can
// keep them, which sets config_saved so that the program writes the driver
// configuration and re-registers the driver when it ends.
//
// The screen is one form grid, basic_grid, centred at columns 5 to 74 and
// rows 4 to 19: one table row per board (board 1 at the top), columns board
// number, board type, I/O address, interrupt and PCI bus/device.  While it
// runs the boards' models live in model_pos; boardType follows them when the
// screen ends.  The grid's columns and cell buffers come from the work
// buffer and are given back when the screen ends.
#pragma once

#include <cstdint>

#include "config/boards.h"
#include "screen/grid.h"

// The record and model positions as they were on entering the screen.
struct BasicBackup {
    BoardConfigRecord config;
    uint8_t model_pos[MAX_BOARDS];
};

extern BasicBackup basic_backup;
extern FormGrid basic_grid;

// Runs the screen until it is left with a valid configuration; asks whether
// to keep changes.  The boards' types follow the form only when it ends and
// the changes are kept.  Returns 0.
int basic_config_screen();

// Builds basic_grid's columns and cells in the work buffer.  Returns the
// work-buffer mark taken before its allocations, or -1 when the work buffer
// refused (nothing is then held).
int build_basic_grid();

// Writes every board's cells from model_pos and BoardConfig and draws them.
void fill_basic_grid();

// Reads the cells back into model_pos and BoardConfig, then matches the PCI
// boards and redraws.  An ISA address that is not hexadecimal (or above
// FFFF) shows "The board number %d I/O address is error !" and stops the
// reading at that board; the result is then -1, otherwise 0.
int read_basic_grid();

// Parses an address cell of width characters: spaces and "-" are skipped,
// the rest must be hexadecimal digits making a value up to FFFF.  Returns 0
// with *value set, or -1.
int parse_board_address(const char *text, int width, uint16_t *value);

// Tests whether the configuration may be left: every ISA board has an
// address, no two configured boards lie closer than 0x40 addresses, and no
// ISA board shares its interrupt (2 and 9 being one line) with another
// board.  Returns 0, or 1 after showing the first fault in a notice.
int check_basic_config();

// Compares the boards with basic_backup.  Returns 0 when nothing changed,
// 1 otherwise.  A PCI board the driver does not report at the moment gets
// its known address back from the backup.
int basic_config_changed();
