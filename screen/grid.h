// Form grids: framed tables organised by columns, one GridColumn per
// setting, its cells stacked downwards, one per table row (a board or a port).
//
// The caller owns the FormGrid record and its GridColumn array.  grid_open
// lays the grid out (centring it when left or top is -1, stored back), draws
// frame, title, headers, lines and hints, pushes it on the grid stack and
// draws the values; grid_run and grid_close act on the most recently opened
// grid.  Current column, current cells and choices stay in the records.
//
// Columns are display-only (0x02), editable text (0x01), secret text (0x40),
// choices from a popup menu (0x10) or plain selection columns.  A negative
// choice marks a disabled cell in any column: it cannot be edited or
// highlighted; a disabled choice cell holds -(index + 1) and shows item index.
// A choice cell shows the item of its menu's table at its choice, even one
// past the items the menu offers (the table must hold it): such a cell is an
// ordinary stop, its popup offers the menu's items and Space goes on to the
// first.
// GridColumn column and row are window-relative positions; left and top are
// absolute.  All cells of a column have the width the caller gives.
#pragma once

#include <cstdint>

#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/terminal.h"
#include "screen/window.h"

// Grid flags.
constexpr int32_t GRID_BLANK_ROW = 0x01;  // a blank row below the cells
constexpr int32_t GRID_LINES = 0x02;      // a single line between cells
constexpr int32_t GRID_PAIRS = 0x04;      // cells in pairs, highlighted together
constexpr int32_t GRID_TOP3 = 0x08;       // three free rows above the headers
constexpr int32_t GRID_LEAVE = 0x10;      // Up on the first / Down on the last cell return 321 / 322
constexpr int32_t GRID_POLL = 0x20;       // the run returns -1 when no key came within 0.2 s
constexpr int32_t GRID_TOP4 = 0x40;       // four free rows above the headers

// Column flags.
constexpr int32_t GRID_TEXT = 0x01;
constexpr int32_t GRID_DISPLAY = 0x02;
constexpr int32_t GRID_ENDS = 0x08;  // Enter and Space end the grid with 266
constexpr int32_t GRID_CHOICE = 0x10;
constexpr int32_t GRID_SECRET = 0x40;
constexpr int32_t GRID_SKIP = 0x80;  // not focusable

constexpr int GRID_CELLS = 16;
constexpr int GRID_HINTS = 5;
constexpr int GRID_STACK_SIZE = 20;

struct GridColumn {
    int32_t flags;
    const char *header;  // may be empty
    int32_t cells;       // at most 16
    int32_t current_cell;
    char *value[GRID_CELLS];     // the caller's buffers, space-padded to the width
    int32_t choice[GRID_CELLS];  // chosen item; negative: disabled cell
    int32_t column;              // set by grid_open
    int32_t row[GRID_CELLS];     // set by grid_open
    int32_t width[GRID_CELLS];   // set by the caller
    Menu *menu[GRID_CELLS];      // choice columns: the cell's choices
};

struct FormGrid {
    int32_t flags;
    int32_t left;  // -1: centred by grid_open (stored back)
    int32_t top;   // -1: centred by grid_open (stored back)
    int32_t count;
    const char *title;  // null for none
    int32_t current;
    Window *window;                 // set by grid_open; not owned
    const char *hints[GRID_HINTS];  // ends at the first null
    GridColumn *columns;
};

// The geometry grid_open gives a grid.
struct GridLayout {
    int32_t left, top;      // the window's place: the record's, or centred for -1
    int32_t width, height;  // the window's size
    int32_t header_row;     // window row of the headers
    int32_t hints;          // hint lines shown
};

// Works out the grid's geometry and sets every column's column and cell rows,
// drawing nothing and leaving the record's left and top as they are.
GridLayout grid_layout(FormGrid *grid);
// Lays out and draws the grid, pushes it and draws its values.
void grid_open(FormGrid *grid);
// Runs the most recently opened grid.  Returns KEY_EXIT (283) for Esc,
// KEY_ACCEPT (266) for Enter or Space on a column with 0x08, -1 in poll mode
// when no key came within 0.2 s (the current cell stays highlighted) and
// whenever 0.2 s pass without a key on a disabled cell, 321 / 322 at the
// grid's ends with GRID_LEAVE, or any key the grid does not handle.  A grid
// without a focusable column waits for one key (0.2 s in poll mode) and
// returns it.  -1 when no grid is open.
KeyCode grid_run();
// Redraws what lay under the most recently opened grid and pops it.
void grid_close();
// Draws every cell; display-only columns and disabled cells in 37, 44, the
// others in 1, 44; secret columns masked, disabled cells included.
void grid_draw_values(FormGrid *grid);
// Pops up the current cell's menu on its present choice; unless cancelled the
// chosen index becomes the choice and the values are redrawn.  Does nothing
// on a disabled cell.
void grid_choose(FormGrid *grid);
// Number of grids open.
int grid_depth();
