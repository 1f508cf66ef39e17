// What a modern terminal shows of the console adapter's output: the bytes
// fed to a fresh libvterm terminal of the user's terminal's size and read
// back as cells and rows of UTF-8 text.  Rows and columns are 0-based.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One cell as the terminal shows it.
struct OuterCell {
    std::string glyph;  // UTF-8 text; " " for an empty cell
    int fg;             // 0-15, or -1 for the terminal's own colour
    int bg;
    bool bold;
    bool reverse;
};

// A whole terminal screen.
struct OuterScreen {
    int rows;
    int cols;
    std::vector<std::vector<OuterCell>> cells;  // [row][col]
    int cursor_row;
    int cursor_col;
};

// Returns the screen a terminal of rows by cols shows after bytes.
OuterScreen outer_screen_of(std::string_view bytes, int rows, int cols);

// Returns row's text, trailing spaces removed.
std::string outer_row(const OuterScreen &scr, int row);

// Returns every row's text, trailing spaces removed, each followed by "\n".
std::string outer_text(const OuterScreen &scr);
