// The cells of lists and grids as a screen builds them: the buffers of a
// grid column's or a list row's cells, and the texts written into them.
//
// A cell is a buffer of its width plus the extra bytes its screen asks for
// (one for a terminating NUL where the cell is also read as a string),
// space-filled to the width.  The kit takes no memory of its own: the caller
// hands over the allocator the cells come from (the work buffer's
// work_alloc, which gives zero-filled room), so a screen gives them back
// with the rest of its work.  The records built are those of screen/grid.h
// and screen/list.h; screen/cell.h is the run of the current cell.
#pragma once

#include <cstdint>

#include "screen/grid.h"
#include "screen/list.h"
#include "screen/menu.h"

// Zero-filled room of size bytes, or null when there is none.
using CellAlloc = void *(*)(int32_t size);

// One column of a grid as a screen lays it out: every cell of the column
// gets the same width and the same choices.
struct ColumnLayout {
    int32_t flags;
    const char *header;
    int32_t width;
    Menu *menu;  // null for a column without choices
};

// A cell of width + extra bytes from alloc, space-filled to the width (the
// extra bytes as alloc gave them: zero).  Null when alloc refused.
char *cell_alloc(int32_t width, int32_t extra, CellAlloc alloc);

// Sets col up afresh from layout: cells cells from cell_alloc, each of the
// layout's width and menu with choice 0, the first cell current.  False
// when alloc refused; what was taken is then still held.
bool grid_column_build(GridColumn &col, const ColumnLayout &layout, int cells, int32_t extra, CellAlloc alloc);

// Sets row up afresh: its flags and label and cells cells from cell_alloc
// of width + extra bytes, choice 0, the first cell current.  False when
// alloc refused; what was taken is then still held.
bool list_row_build(ListRow &row, int32_t flags, const char *label, int cells, int32_t width, int32_t extra,
                    CellAlloc alloc);

// Writes text into the width characters of a cell, cut or padded with
// spaces; the byte after the cell is left alone.
void put_cell_text(char *cell, int width, const char *text);

// Writes text into cell as put_cell_text does and terminates it at width
// (a cell of width + 1 bytes).
void set_cell(char *cell, int width, const char *text);
