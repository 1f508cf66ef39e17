// A screen of character cells: the 80 by 25 console as the console adapter
// keeps it between the program's output (tools/console_screen.h builds it)
// and the user's terminal (tools/outer_display.h draws it).
//
// Cells are kept row after row, row 0 to 24, column 0 to 79 (0-based, as the
// programs address them); cell (row, col) is cells[row * CELL_COLS + col].
// A cell holds one Unicode character (the glyph the console shows: the code
// page 437 glyphs arrive as their Unicode characters), its two colours and
// its attributes.  Colours are the 16 ANSI colours 0 to 15 (0-7 the normal
// ones, as in SGR 30-37 and 40-47; 8-15 the bright ones), or DEFAULT_COLOUR
// for the terminal's own; other colours are brought to the nearest of those
// where the cells are made.
#pragma once

#include <array>
#include <cstdint>

constexpr int CELL_ROWS = 25;
constexpr int CELL_COLS = 80;

// The terminal's own colour (no SGR colour in force).
constexpr int8_t DEFAULT_COLOUR = -1;

// The character of an empty cell (shown as a space).
constexpr uint32_t EMPTY_CHAR = 0;
// The character of the right half of a character two cells wide.
constexpr uint32_t WIDE_TAIL = 0xFFFFFFFF;

// Attribute bits of a cell.
constexpr uint8_t ATTR_BOLD = 1;
constexpr uint8_t ATTR_UNDERLINE = 2;
constexpr uint8_t ATTR_BLINK = 4;
constexpr uint8_t ATTR_REVERSE = 8;

// One character cell.
struct TermCell {
    uint32_t ch;    // Unicode character, EMPTY_CHAR or WIDE_TAIL
    int8_t fg;      // 0-15 or DEFAULT_COLOUR
    int8_t bg;      // 0-15 or DEFAULT_COLOUR
    uint8_t attrs;  // ATTR_* bits
    uint8_t width;  // 1, or 2 for a character two cells wide
};

// A rectangle of cells, left, top, right, bottom inclusive; empty when right
// is below left.
struct CellRect {
    int left;
    int top;
    int right;
    int bottom;
};

// The whole screen: its cells and its cursor.
struct CellScreen {
    std::array<TermCell, CELL_ROWS * CELL_COLS> cells;
    int cursor_row;  // 0-24
    int cursor_col;  // 0-79
    bool cursor_visible;
};

// Returns a blank cell: a space in the terminal's own colours.
inline TermCell blank_cell()
{
    return TermCell{EMPTY_CHAR, DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 1};
}

// Returns true when both cells show the same.
inline bool cells_equal(const TermCell &a, const TermCell &b)
{
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.attrs == b.attrs && a.width == b.width;
}

// Returns an empty rectangle.
inline CellRect no_cells()
{
    return CellRect{0, 0, -1, -1};
}

// Joins rectangle r into *into: the smallest rectangle that holds both.
inline void join_cells(CellRect *into, CellRect r)
{
    if (r.right < r.left || r.bottom < r.top)
        return;
    if (into->right < into->left) {
        *into = r;
        return;
    }
    into->left = into->left < r.left ? into->left : r.left;
    into->top = into->top < r.top ? into->top : r.top;
    into->right = into->right > r.right ? into->right : r.right;
    into->bottom = into->bottom > r.bottom ? into->bottom : r.bottom;
}

// Returns the rectangle of the whole screen.
inline CellRect all_cells()
{
    return CellRect{0, 0, CELL_COLS - 1, CELL_ROWS - 1};
}
