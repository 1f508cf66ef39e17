// The cells of lists and grids: their buffers and their texts.
#include "screen/cells.h"

#include <cstring>

// Takes a cell from alloc and fills it with spaces.
char *cell_alloc(int32_t width, int32_t extra, CellAlloc alloc)
{
    auto *cell = static_cast<char *>(alloc(width + extra));
    if (cell)
        memset(cell, ' ', static_cast<size_t>(width));
    return cell;
}

// Sets the column's record and its cells up from the layout.
bool grid_column_build(GridColumn &col, const ColumnLayout &layout, int cells, int32_t extra, CellAlloc alloc)
{
    col = GridColumn{};
    col.flags = layout.flags;
    col.header = layout.header;
    col.cells = cells;
    col.current_cell = 0;
    for (int i = 0; i < cells; i++) {
        col.value[i] = cell_alloc(layout.width, extra, alloc);
        if (!col.value[i])
            return false;
        col.width[i] = layout.width;
        col.choice[i] = 0;
        col.menu[i] = layout.menu;
    }
    return true;
}

// Sets the row's record and its cells up.
bool list_row_build(ListRow &row, int32_t flags, const char *label, int cells, int32_t width, int32_t extra,
                    CellAlloc alloc)
{
    row = ListRow{};
    row.flags = flags;
    row.label = label;
    row.cells = cells;
    row.current_cell = 0;
    for (int i = 0; i < cells; i++) {
        row.value[i] = cell_alloc(width, extra, alloc);
        if (!row.value[i])
            return false;
        row.choice[i] = 0;
    }
    return true;
}

// Cuts or pads the text to the cell.
void put_cell_text(char *cell, int width, const char *text)
{
    size_t n = strnlen(text, static_cast<size_t>(width));
    memcpy(cell, text, n);
    memset(cell + n, ' ', static_cast<size_t>(width) - n);
}

// Cuts or pads the text to the cell and terminates it.
void set_cell(char *cell, int width, const char *text)
{
    put_cell_text(cell, width, text);
    cell[width] = '\0';
}
