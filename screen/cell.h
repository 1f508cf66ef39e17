// The current cell of a list or a grid: how a run edits it or shows it and
// waits for a key, and how Space steps a choice.
//
// Internal to screen/.  A text cell is edited by the field editor and a secret
// cell by the secret editor, both in the field colours; any other cell is
// drawn highlighted, the terminal cursor is put on it and a key is awaited,
// then the highlight is taken back to the cell's own colours.  Positions are
// window-relative.
#pragma once

#include <cstdint>

#include "screen/menu.h"
#include "screen/window.h"

enum CellKind { CELL_TEXT, CELL_SECRET, CELL_PLAIN };

struct CellStop {
    Window *win;
    CellKind kind;
    int column, row;  // the cell
    char *value;
    int width;
    int pair_row;      // grids in pairs: the cell under it, highlighted with it
    char *pair_value;  // null for none
    int pair_width;
    int cursor_row;   // where the terminal cursor waits
    int plain_first;  // the pair the highlight is taken back to
    int plain_second;
    bool draw_empty;  // an empty cell still sets the colour (lists)
    bool poll;        // wait 0.2 s at most
};

// Edits the cell or shows it highlighted and waits for a key; returns the key.
// In poll mode -1 when no key came, the highlight then staying.
KeyCode cell_run(const CellStop &stop);
// Pops up menu on choice (menu_popup); unless it is cancelled the chosen
// index becomes choice and true is returned.
bool cell_popup(Menu *menu, int32_t &choice);
// The choice Space gives after choice: the next item of menu, or the first
// past the last or without a menu.
int cell_next_choice(const Menu *menu, int choice);
