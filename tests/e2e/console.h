// The console model: an 80 by 25 AT386 console screen rebuilt from the bytes
// a program writes to its terminal.
//
// Coordinates are 0-based: column 0 to 79, row 0 to 24, as the programs use
// them; the escape sequences themselves address rows and columns from 1.
//
// A cell holds the byte the console shows (a code page 437 byte: while the
// graphics font (SGR 12) is in force the bytes 0x30-0x7F stand for 0xB0-0xFF
// and are stored as such), its colour pair and its reverse, bold and blink
// flags.  Colours are the SGR numbers themselves (30-37 foreground, 40-47
// background); 0 means the console's default (no colour set since the last
// reset).
//
// Understood: ESC c (reset: spaces, default attributes, cursor home, normal
// font), ESC [ r ; c H and ESC [ r ; c f, ESC [ n A/B/C/D, ESC [ n J (0, 1,
// 2, 3), ESC [ n K (0, 1, 2), ESC [ ... m (0, 1, 5, 7, 10, 12, 22, 25, 27,
// 30-37, 39, 40-47, 49), CR, LF, BS, TAB.  Every other sequence is consumed
// and not shown; other control bytes are ignored.  Writing into column 79
// leaves the cursor there with a pending wrap: the next printed byte goes to
// column 0 of the next row (scrolling at the bottom), a cursor move cancels
// it.  Erasing fills with spaces in the current colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int CONSOLE_COLS = 80;
constexpr int CONSOLE_ROWS = 25;

// One character cell as the console shows it.
struct ConsoleCell {
    uint8_t ch;  // code page 437 byte
    uint8_t fg;  // 30-37, or 0 for the default
    uint8_t bg;  // 40-47, or 0 for the default
    bool bold;
    bool reverse;
    bool blink;
};

// Where the decoder is inside an escape sequence.
enum class ConsoleParse { ground, escape, csi, escape_skip_one, osc, osc_escape };

// The whole console: cells, cursor, current attributes and decoder state.
struct Console {
    std::array<std::array<ConsoleCell, CONSOLE_COLS>, CONSOLE_ROWS> cells;
    int row;
    int col;
    bool wrap_pending;
    ConsoleCell pen;  // attributes given to the next printed byte (ch unused)
    bool graphics;    // SGR 12 in force
    ConsoleParse parse;
    std::string seq;  // parameter bytes of the sequence being read
};

// Puts the console into its power-on state: like ESC c.
void console_reset(Console &con);

// Feeds bytes written by the program to the console.
void console_feed(Console &con, std::string_view bytes);

// Returns the character bytes of row (0-24) from column col, count cells
// (clipped to the row), as they are stored (code page 437 bytes).
std::string console_text(const Console &con, int row, int col = 0, int count = CONSOLE_COLS);

// Returns the row's text with trailing spaces removed.
std::string console_row_trimmed(const Console &con, int row);

// Returns the row (0-24) of the first occurrence of text on the screen, or -1;
// the column is stored in *col when col is not null.
int console_find(const Console &con, std::string_view text, int *col = nullptr);

// Returns true when every cell of the rectangle (inclusive) holds byte ch with
// colours fg on bg; the first differing cell goes to *bad_col, *bad_row.
bool console_region_is(const Console &con, int left, int top, int right, int bottom, uint8_t ch, uint8_t fg, uint8_t bg,
                       int *bad_col = nullptr, int *bad_row = nullptr);

// Returns the screen as UTF-8 text (code page 437 glyphs), one numbered line
// per row, followed by a colour map: one letter per cell naming its
// attributes, with a legend of the letters used.
std::string console_dump(const Console &con);
