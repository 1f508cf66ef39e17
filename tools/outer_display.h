// The user's terminal as the console adapter draws on it: the 80 by 25
// console (a CellScreen, tools/cell_screen.h) in its top left corner while
// the terminal is large enough, a notice of the size it needs while it is
// not.  Every operation appends the terminal's bytes to *out; the caller
// writes them in one piece.
//
// Principles of operation
//
// - The display keeps what the terminal shows of the console (shown), the
//   attributes the terminal writes with (pen) and where its cursor is, so
//   that display_update sends only the cells that differ, with a cursor move
//   only where the next cell is not where the cursor stands and an SGR
//   sequence only where the attributes change.  A few unchanged cells
//   between two changed ones on a row, in the attributes in force, are
//   written again where that is shorter than the cursor move (a changed
//   line of text goes out whole, its spaces included).  Then the cursor goes
//   to the console's cursor, shown or hidden as the console's is.
// - display_resize clears the terminal and draws everything again: the whole
//   console when the terminal has at least 80 columns and 25 rows (or its
//   size is unknown, 0), else the notice, centred:
//     "at386term needs a terminal of 80 x 25; this one is C x R."
//     "Make it larger to go on, or press q or Ctrl-C to quit; other keys are
//      ignored."
//   each sentence folded at spaces to the terminal's width.  While the
//   notice stands, display_update draws nothing.
// - Sequences sent: ESC [ r ; c H (cursor), ESC [ 0 ; ... m (attributes:
//   1 bold, 4 underline, 5 blink, 7 reverse, 30-37 and 40-47 colours; the
//   bright colours 8-15 as bold on 30-37 and as 40-47), ESC [ H ESC [ 2 J
//   (clear), ESC [ ? 25 h / l (cursor shown / hidden).  Without colour no
//   colour is sent, and cells that differ in colour alone are not drawn again.
// - Characters go out in UTF-8; without UTF-8, as ASCII: the box lines as
//   "-", "|" and "+", the shades and blocks as ":", "%" and "#", every other
//   character beyond ASCII as "?".  C1 controls (U+0080-U+009F), which a
//   terminal would carry out, go out as U+FFFD ("?").  A character the terminal would give
//   other columns than its cell has (by the C library's table in C.UTF-8:
//   the left half of a wide character whose right half was written over, a
//   lone combining mark) goes out as U+FFFD, so that no cell moves.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cell_screen.h"
#include "tools/outer_terminal.h"

// What the terminal shows and how it stands.
struct OuterDisplay {
    OuterAbilities can;
    int rows;  // the terminal's size, 0 when unknown
    int cols;
    bool showing;                                       // the console is shown (false: the notice)
    std::array<TermCell, CELL_ROWS * CELL_COLS> shown;  // the console's cells as the terminal shows them
    TermCell pen;                                       // attributes in force on the terminal (ch unused)
    bool pen_known;
    int row;  // the terminal's cursor, -1 when unknown
    int col;
    int cursor_visible;  // 1 shown, 0 hidden, -1 unknown
};

// Returns true when a terminal of rows by cols takes the console (a size of
// 0 is unknown and taken as large enough).
bool display_fits(int rows, int cols);

// Starts the display on a terminal of rows by cols with the abilities can:
// clears it and shows the console or the notice.
void display_open(OuterDisplay &d, OuterAbilities can, int rows, int cols, const CellScreen &con, std::string *out);

// The terminal is now rows by cols: clears it and shows the console or the
// notice.
void display_resize(OuterDisplay &d, int rows, int cols, const CellScreen &con, std::string *out);

// Draws the cells of changed that differ from what the terminal shows, then
// puts the cursor where the console has it.  Draws nothing under the notice.
void display_update(OuterDisplay &d, const CellScreen &con, CellRect changed, std::string *out);

// Leaves the terminal as a shell finds it: normal attributes, the cursor
// shown, under the console's last screen; the notice gives way to the
// console's text, the rows up to the last one that is not blank, as lines.
void display_close(OuterDisplay &d, const CellScreen &con, std::string *out);

// Leaves the terminal as a shell finds it after a program that was ended:
// normal attributes, the screen cleared, the cursor home and shown.
void display_clear(OuterDisplay &d, std::string *out);

// Returns the notice's lines for a terminal of rows by cols, folded to the
// width (empty lines between the sentences included).
std::vector<std::string> notice_lines(int rows, int cols);

// Appends the terminal's text of one character as the display sends it.
void append_glyph(const OuterAbilities &can, uint32_t ch, std::string *out);
