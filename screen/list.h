// Selection lists: framed tables of rows, a label on the left and up to ten
// value cells to its right, separated by vertical lines.
//
// The caller owns the SelectList record and its ListRow array.  list_open
// lays the list out (centring it horizontally when left is -1, stored back;
// top is always the caller's), draws frame, title, labels, lines and hints
// and pushes the list; list_draw_values draws the cells; list_run and
// list_close act on the most recently opened list.  The record keeps the
// current row, current cells and choices between runs.
//
// Rows are display-only (0x02), editable text (0x01), secret text (0x40),
// choices from a popup menu (0x10) or plain selection rows (none of 0x01,
// 0x02, 0x40), whose current cell is highlighted and acted on with keys.  A
// row is focusable unless it is a separator (0x80) or display-only, or has no
// cell.  A cell's width is the length of its value text when the list is
// opened; the value buffers stay space-padded to it.  ListRow column and row
// are window-relative positions; left and top are absolute.
#pragma once

#include <cstdint>

#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/terminal.h"
#include "screen/window.h"

constexpr int32_t LIST_TEXT = 0x01;
constexpr int32_t LIST_DISPLAY = 0x02;
constexpr int32_t LIST_ENDS = 0x08;  // Enter or Space end the list with 266
constexpr int32_t LIST_CHOICE = 0x10;
constexpr int32_t LIST_SECRET = 0x40;
constexpr int32_t LIST_SEPARATOR = 0x80;

constexpr int LIST_CELLS = 10;
constexpr int LIST_HINTS = 5;
constexpr int LIST_STACK_SIZE = 20;

struct ListRow {
    int32_t flags;
    const char *label;
    int32_t cells;  // at most 10
    int32_t current_cell;
    char *value[LIST_CELLS];     // the caller's buffers, space-padded to the width
    int32_t choice[LIST_CELLS];  // choice rows: index of the chosen item
    int32_t column[LIST_CELLS];  // set by list_open
    int32_t row;                 // set by list_open
    int32_t width[LIST_CELLS];   // set by list_open: the value's length
    Menu *menu[LIST_CELLS];      // choice rows: the cell's choices
};

struct SelectList {
    int32_t separators;  // non-zero: a single line between consecutive rows
    int32_t left;        // -1: centred by list_open (stored back)
    int32_t top;
    int32_t count;
    const char *title;  // null for none
    int32_t current;
    Window *window;                 // set by list_open; not owned
    const char *hints[LIST_HINTS];  // ends at the first null
    ListRow *rows;
};

// The geometry list_open gives a list.
struct ListLayout {
    int32_t left;           // the window's left column: the record's, or centred for -1
    int32_t width, height;  // right - left and bottom - top of the window
    int32_t first_row;      // window row of the first row
    int32_t hints;          // hint lines shown
};

// Works out the list's geometry and sets every row's row, cell columns and
// widths, drawing nothing and leaving the record's left as it is.
ListLayout list_layout(SelectList *list);
// Lays out and draws the list without its values, and pushes it.
void list_open(SelectList *list);
// Draws every value cell: display-only rows in 37, 44, secret rows masked in
// 37, 44, the others in 1, 44; choice cells show their item centred.
void list_draw_values(SelectList *list);
// Runs the most recently opened list until a key leaves it: KEY_EXIT (283)
// for Esc, KEY_ACCEPT (266) for Enter or Space on a row with 0x08, or any key
// the list does not handle.  A list without a focusable row waits for one
// key and returns it (Esc as 283).  -1 when no list is open.
KeyCode list_run();
// Redraws what lay under the most recently opened list and pops it.
void list_close();
// Pops up the menu of the current cell on its present choice; unless it is
// cancelled the chosen index becomes the cell's choice and the values are
// redrawn.
void list_choose(SelectList *list);
// Number of lists open.
int list_depth();
