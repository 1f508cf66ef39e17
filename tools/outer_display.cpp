// Drawing the console on the user's terminal: only the cells that differ
// from what it shows, or the notice of the size needed.
#include "tools/outer_display.h"
#include "tools/utf8.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>

namespace {

// Index of cell (row, col).
size_t at(int row, int col)
{
    return static_cast<size_t>(row * CELL_COLS + col);
}

// Returns the cell as the terminal is to show it: without colour where it
// has none.
TermCell rendered(const OuterDisplay &d, TermCell c)
{
    if (!d.can.colour) {
        c.fg = DEFAULT_COLOUR;
        c.bg = DEFAULT_COLOUR;
    }
    return c;
}

// Returns the ASCII stand-in of a character beyond ASCII.
char ascii_of(uint32_t ch)
{
    static const uint32_t across[] = {0x2500, 0x2501, 0x2504, 0x2505, 0x2508, 0x2509, 0x254C, 0x254D,
                                      0x2550, 0x2574, 0x2576, 0x2578, 0x257A, 0x257C, 0x257E};
    static const uint32_t down[] = {0x2502, 0x2503, 0x2506, 0x2507, 0x250A, 0x250B, 0x254E, 0x254F,
                                    0x2551, 0x2575, 0x2577, 0x2579, 0x257B, 0x257D, 0x257F};
    if (ch >= 0x2500 && ch <= 0x257F) {
        if (std::find(std::begin(across), std::end(across), ch) != std::end(across))
            return '-';
        if (std::find(std::begin(down), std::end(down), ch) != std::end(down))
            return '|';
        return '+';
    }
    if (ch == 0x2591)
        return ':';  // light shade
    if (ch == 0x2592)
        return '%';  // medium shade
    if (ch >= 0x2580 && ch <= 0x259F)
        return '#';  // dark shade and the blocks
    return '?';
}

// Returns the columns a modern terminal gives ch (the C library's table in
// the C.UTF-8 locale): 0 for a combining mark, -1 for no printable
// character, -2 when this machine has no such table.
int terminal_columns(uint32_t ch)
{
    static constexpr int8_t UNKNOWN = 127;
    static std::array<int8_t, 0x10000> known = [] {
        std::array<int8_t, 0x10000> a;
        a.fill(UNKNOWN);
        return a;
    }();  // the answers so far, for the characters below U+10000
    if (ch < known.size() && known[ch] != UNKNOWN)
        return known[ch];
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    int n = -2;
    if (utf8) {
        locale_t before = uselocale(utf8);
        n = wcwidth(static_cast<wchar_t>(ch));
        uselocale(before);
    }
    if (ch < known.size())
        known[ch] = static_cast<int8_t>(n);
    return n;
}

// Appends the text of cell c in the columns it takes: a character the
// terminal would give two columns in a narrow cell (the left half of a wide
// character whose right half was written over) or none (a lone combining
// mark) is shown as U+FFFD; a narrow character in a wide cell (written over
// the left half of a wide one), and without UTF-8 the stand-in of a wide
// one, are followed by a space for the second column.
void append_cell(const OuterAbilities &can, const TermCell &c, std::string *out)
{
    int columns = c.width == 2 ? 2 : 1;
    int n = 1;
    if (can.utf8 && c.ch >= 0x300 && c.ch != WIDE_TAIL)
        n = terminal_columns(c.ch);
    if (n == -2)
        n = columns;  // no table here: the console's own width
    if (n == columns) {
        append_glyph(can, c.ch, out);
        if (columns == 2 && !can.utf8)
            out->push_back(' ');
    } else if (n == 1) {
        append_glyph(can, c.ch, out);
        out->push_back(' ');
    } else {
        append_utf8(0xFFFD, out);
        if (columns == 2)
            out->push_back(' ');
    }
}

// Appends the cursor move to (row, col) unless the cursor stands there.
void move_to(OuterDisplay &d, int row, int col, std::string *out)
{
    if (d.row == row && d.col == col)
        return;
    out->append("\x1b[");
    out->append(std::to_string(row + 1));
    out->push_back(';');
    out->append(std::to_string(col + 1));
    out->push_back('H');
    d.row = row;
    d.col = col;
}

// Returns the number of decimal digits of n (n >= 0).
size_t digits(int n)
{
    return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// Moves the cursor to (row, col): where it stands a few cells before on the
// same row over cells the terminal already shows in the attributes in force,
// by writing those cells again when that is shorter than a cursor move (so
// that a changed word keeps its spaces), else with the cursor move.
void reach(OuterDisplay &d, const CellScreen &con, int row, int col, std::string *out)
{
    if (d.row == row && d.col >= 0 && d.col < col && d.pen_known) {
        size_t move_cost = 4 + digits(row + 1) + digits(col + 1);
        std::string gap;
        bool ok = true;
        for (int c = d.col; c < col && ok; c++) {
            const TermCell &now = d.shown[at(row, c)];
            ok = now.width == 1 && now.ch != WIDE_TAIL && now.fg == d.pen.fg && now.bg == d.pen.bg &&
                 now.attrs == d.pen.attrs && cells_equal(rendered(d, con.cells[at(row, c)]), now);
            if (ok)
                append_cell(d.can, now, &gap);
            ok = ok && gap.size() <= move_cost;
        }
        if (ok) {
            out->append(gap);
            d.col = col;
            return;
        }
    }
    move_to(d, row, col, out);
}

// Appends the SGR sequence of the attributes of c unless they are in force.
void set_pen(OuterDisplay &d, const TermCell &c, std::string *out)
{
    if (d.pen_known && d.pen.fg == c.fg && d.pen.bg == c.bg && d.pen.attrs == c.attrs)
        return;
    out->append("\x1b[0");
    bool bold = (c.attrs & ATTR_BOLD) || c.fg >= 8;
    if (bold)
        out->append(";1");
    if (c.attrs & ATTR_UNDERLINE)
        out->append(";4");
    if (c.attrs & ATTR_BLINK)
        out->append(";5");
    if (c.attrs & ATTR_REVERSE)
        out->append(";7");
    if (c.fg != DEFAULT_COLOUR) {
        out->append(";3");
        out->push_back(static_cast<char>('0' + (c.fg & 7)));
    }
    if (c.bg != DEFAULT_COLOUR) {
        out->append(";4");
        out->push_back(static_cast<char>('0' + (c.bg & 7)));
    }
    out->push_back('m');
    d.pen = c;
    d.pen_known = true;
}

// Appends the cursor's visibility unless it is so already.
void set_cursor_visible(OuterDisplay &d, bool visible, std::string *out)
{
    if (d.cursor_visible == (visible ? 1 : 0))
        return;
    out->append(visible ? "\x1b[?25h" : "\x1b[?25l");
    d.cursor_visible = visible ? 1 : 0;
}

// Appends the clearing of the whole terminal in normal attributes.
void clear_terminal(OuterDisplay &d, std::string *out)
{
    out->append("\x1b[0m\x1b[H\x1b[2J");
    d.pen = blank_cell();
    d.pen_known = true;
    d.row = 0;
    d.col = 0;
}

// Draws cell (row, col) of the console (and the right half of a wide one).
void draw_cell(OuterDisplay &d, const CellScreen &con, int row, int col, std::string *out)
{
    TermCell want = rendered(d, con.cells[at(row, col)]);
    bool wide = want.width == 2 && col + 1 < CELL_COLS;
    reach(d, con, row, col, out);
    set_pen(d, want, out);
    TermCell text = want;
    if (!wide)
        text.width = 1;  // a wide character cut at the edge shows as a narrow one
    append_cell(d.can, text, out);
    d.shown[at(row, col)] = want;
    int step = 1;
    if (wide) {
        d.shown[at(row, col + 1)] = rendered(d, con.cells[at(row, col + 1)]);
        step = 2;
    }
    d.col += step;
    if (d.col >= CELL_COLS) {
        d.row = -1;  // the terminal's wrap is pending: move before the next cell
        d.col = -1;
    }
}

// Appends one line of the notice, folded at spaces into lines of width.
void fold(std::string_view text, int width, std::vector<std::string> *lines)
{
    size_t w = static_cast<size_t>(std::max(width, 1));
    while (!text.empty()) {
        if (text.size() <= w) {
            lines->emplace_back(text);
            return;
        }
        size_t cut = text.rfind(' ', w);
        if (cut == std::string_view::npos || cut == 0) {
            lines->emplace_back(text.substr(0, w));
            text.remove_prefix(w);
        } else {
            lines->emplace_back(text.substr(0, cut));
            text.remove_prefix(cut + 1);
        }
        while (!text.empty() && text[0] == ' ')
            text.remove_prefix(1);
    }
}

// Draws the notice in the middle of the terminal.
void draw_notice(OuterDisplay &d, std::string *out)
{
    std::vector<std::string> lines = notice_lines(d.rows, d.cols);
    int count = std::min(static_cast<int>(lines.size()), d.rows);
    int top = std::max((d.rows - count) / 2, 0);
    set_cursor_visible(d, false, out);
    for (int i = 0; i < count; i++) {
        int left = std::max((d.cols - static_cast<int>(lines[static_cast<size_t>(i)].size())) / 2, 0);
        move_to(d, top + i, left, out);
        out->append(lines[static_cast<size_t>(i)]);
        d.col += static_cast<int>(lines[static_cast<size_t>(i)].size());
    }
    d.row = -1;
    d.col = -1;
}

}  // namespace

// Returns true when a terminal of rows by cols takes the console.
bool display_fits(int rows, int cols)
{
    if (rows <= 0 || cols <= 0)
        return true;
    return rows >= CELL_ROWS && cols >= CELL_COLS;
}

// Starts the display.
void display_open(OuterDisplay &d, OuterAbilities can, int rows, int cols, const CellScreen &con, std::string *out)
{
    d.can = can;
    d.showing = false;
    d.pen = blank_cell();
    d.pen_known = false;
    d.row = -1;
    d.col = -1;
    d.cursor_visible = -1;
    display_resize(d, rows, cols, con, out);
}

// Clears the terminal and shows the console or the notice.
void display_resize(OuterDisplay &d, int rows, int cols, const CellScreen &con, std::string *out)
{
    d.rows = rows;
    d.cols = cols;
    d.showing = display_fits(rows, cols);
    clear_terminal(d, out);
    d.shown.fill(rendered(d, blank_cell()));
    if (!d.showing) {
        draw_notice(d, out);
        return;
    }
    display_update(d, con, all_cells(), out);
}

// Draws the cells of changed that differ from what the terminal shows.
void display_update(OuterDisplay &d, const CellScreen &con, CellRect changed, std::string *out)
{
    if (!d.showing)
        return;
    int left = std::max(changed.left, 0);
    int right = std::min(changed.right, CELL_COLS - 1);
    int top = std::max(changed.top, 0);
    int bottom = std::min(changed.bottom, CELL_ROWS - 1);
    for (int row = top; row <= bottom; row++) {
        for (int col = left; col <= right; col++) {
            const TermCell &now = con.cells[at(row, col)];
            if (cells_equal(rendered(d, now), d.shown[at(row, col)]))
                continue;
            if (now.ch == WIDE_TAIL && col > 0 && con.cells[at(row, col - 1)].width == 2)
                draw_cell(d, con, row, col - 1, out);  // the wide character covers it
            else
                draw_cell(d, con, row, col, out);
        }
    }
    move_to(d, con.cursor_row, con.cursor_col, out);
    set_cursor_visible(d, con.cursor_visible, out);
}

// Leaves the terminal as a shell finds it.
void display_close(OuterDisplay &d, const CellScreen &con, std::string *out)
{
    if (d.showing) {
        out->append("\x1b[0m");
        set_cursor_visible(d, true, out);
        return;
    }
    clear_terminal(d, out);
    int last = -1;
    std::vector<std::string> lines;
    for (int row = 0; row < CELL_ROWS; row++) {
        std::string line;
        size_t kept = 0;
        for (int col = 0; col < CELL_COLS; col++) {
            const TermCell &c = con.cells[at(row, col)];
            if (c.ch == WIDE_TAIL)
                continue;
            append_cell(d.can, c, &line);
            if (c.ch != EMPTY_CHAR && c.ch != ' ')
                kept = line.size();
        }
        line.resize(kept);
        if (kept)
            last = row;
        lines.push_back(line);
    }
    for (int row = 0; row <= last; row++) {
        out->append(lines[static_cast<size_t>(row)]);
        out->append("\r\n");
    }
    d.cursor_visible = -1;
    set_cursor_visible(d, true, out);
}

// Leaves the terminal cleared, as a shell finds it.
void display_clear(OuterDisplay &d, std::string *out)
{
    clear_terminal(d, out);
    d.cursor_visible = -1;
    set_cursor_visible(d, true, out);
}

// Returns the notice's lines for a terminal of rows by cols.
std::vector<std::string> notice_lines(int rows, int cols)
{
    std::string size = "at386term needs a terminal of " + std::to_string(CELL_COLS) + " x " +
                       std::to_string(CELL_ROWS) + "; this one is " + std::to_string(cols) + " x " +
                       std::to_string(rows) + ".";
    std::vector<std::string> lines;
    fold(size, cols, &lines);
    lines.emplace_back();
    fold("Make it larger to go on, or press q or Ctrl-C to quit; other keys are ignored.", cols, &lines);
    return lines;
}

// Appends the terminal's text of one character.
void append_glyph(const OuterAbilities &can, uint32_t ch, std::string *out)
{
    if (ch == EMPTY_CHAR || ch == WIDE_TAIL || ch < 0x20 || ch == 0x7F) {
        out->push_back(' ');
    } else if (ch < 0x80) {
        out->push_back(static_cast<char>(ch));
    } else if (ch < 0xA0) {
        append_glyph(can, 0xFFFD, out);  // a C1 control, which a terminal would carry out
    } else if (can.utf8) {
        append_utf8(ch, out);
    } else {
        out->push_back(ascii_of(ch));
    }
}
