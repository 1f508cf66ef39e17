// The console model: decodes a program's terminal output into the 80 by 25
// cells of an AT386 console.  Rows 0-24, columns 0-79; escape sequences
// address from 1 and are converted on arrival.
#include "tests/e2e/console.h"

#include <cstdio>
#include <vector>

#include "tools/cp437.h"

namespace {

// Longest parameter string kept; a longer sequence is dropped as garbage.
constexpr size_t MAX_SEQ = 64;

// Returns a blank cell in the colours of the pen.
ConsoleCell blank_cell(const Console &con)
{
    ConsoleCell c = con.pen;
    c.ch = ' ';
    c.bold = false;
    c.reverse = false;
    c.blink = false;
    return c;
}

// Returns a blank cell in the default colours.
ConsoleCell default_cell()
{
    return ConsoleCell{' ', 0, 0, false, false, false};
}

// Blanks columns from..to (inclusive) of a row with the pen's colours.
void erase_cells(Console &con, int row, int from, int to)
{
    for (int c = from; c <= to; ++c)
        con.cells[row][c] = blank_cell(con);
}

// Moves every row up by one and blanks the bottom row.
void scroll_up(Console &con)
{
    for (int r = 1; r < CONSOLE_ROWS; ++r)
        con.cells[r - 1] = con.cells[r];
    erase_cells(con, CONSOLE_ROWS - 1, 0, CONSOLE_COLS - 1);
}

// Moves the cursor down one row, scrolling at the bottom.
void line_feed(Console &con)
{
    if (con.row == CONSOLE_ROWS - 1)
        scroll_up(con);
    else
        ++con.row;
}

// Puts the cursor at (col, row), clamped to the screen; cancels a pending wrap.
void move_to(Console &con, int col, int row)
{
    con.col = col < 0 ? 0 : (col >= CONSOLE_COLS ? CONSOLE_COLS - 1 : col);
    con.row = row < 0 ? 0 : (row >= CONSOLE_ROWS ? CONSOLE_ROWS - 1 : row);
    con.wrap_pending = false;
}

// Stores one shown byte at the cursor and advances it.
void print_byte(Console &con, uint8_t b)
{
    if (con.wrap_pending) {
        con.col = 0;
        line_feed(con);
        con.wrap_pending = false;
    }
    if (con.graphics && b >= 0x30 && b <= 0x7F)
        b = static_cast<uint8_t>(b + 0x80);
    ConsoleCell cell = con.pen;
    cell.ch = b;
    con.cells[con.row][con.col] = cell;
    if (con.col == CONSOLE_COLS - 1)
        con.wrap_pending = true;
    else
        ++con.col;
}

// Splits the parameter string of a CSI sequence into numbers; an empty
// parameter is -1.
std::vector<int> csi_params(std::string_view seq)
{
    std::vector<int> out;
    int value = -1;
    for (char ch : seq) {
        if (ch >= '0' && ch <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (ch - '0');
            if (value > 9999)
                value = 9999;
        } else if (ch == ';' || ch == ':') {
            out.push_back(value);
            value = -1;
        }
    }
    out.push_back(value);
    return out;
}

// Returns parameter i, or def when it is absent or empty.
int param_or(const std::vector<int> &p, size_t i, int def)
{
    return i < p.size() && p[i] >= 0 ? p[i] : def;
}

// Applies one SGR attribute number to the pen.
void apply_sgr(Console &con, int n)
{
    switch (n) {
    case -1:
    case 0:
        con.pen.fg = 0;
        con.pen.bg = 0;
        con.pen.bold = false;
        con.pen.reverse = false;
        con.pen.blink = false;
        break;
    case 1:
        con.pen.bold = true;
        break;
    case 5:
        con.pen.blink = true;
        break;
    case 7:
        con.pen.reverse = true;
        break;
    case 10:
        con.graphics = false;
        break;
    case 12:
        con.graphics = true;
        break;
    case 22:
        con.pen.bold = false;
        break;
    case 25:
        con.pen.blink = false;
        break;
    case 27:
        con.pen.reverse = false;
        break;
    case 39:
        con.pen.fg = 0;
        break;
    case 49:
        con.pen.bg = 0;
        break;
    default:
        if (n >= 30 && n <= 37)
            con.pen.fg = static_cast<uint8_t>(n);
        if (n >= 40 && n <= 47)
            con.pen.bg = static_cast<uint8_t>(n);
        break;
    }
}

// Carries out a complete CSI sequence whose final byte is fin.
void run_csi(Console &con, char fin)
{
    bool priv = !con.seq.empty() && (con.seq[0] == '?' || con.seq[0] == '>' || con.seq[0] == '=');
    if (priv)
        return;  // private modes (cursor visibility and the like) change no cell
    std::vector<int> p = csi_params(con.seq);
    switch (fin) {
    case 'H':
    case 'f':
        move_to(con, param_or(p, 1, 1) - 1, param_or(p, 0, 1) - 1);
        break;
    case 'A':
        move_to(con, con.col, con.row - param_or(p, 0, 1));
        break;
    case 'B':
        move_to(con, con.col, con.row + param_or(p, 0, 1));
        break;
    case 'C':
        move_to(con, con.col + param_or(p, 0, 1), con.row);
        break;
    case 'D':
        move_to(con, con.col - param_or(p, 0, 1), con.row);
        break;
    case 'J': {
        int mode = param_or(p, 0, 0);
        if (mode == 0) {
            erase_cells(con, con.row, con.col, CONSOLE_COLS - 1);
            for (int r = con.row + 1; r < CONSOLE_ROWS; ++r)
                erase_cells(con, r, 0, CONSOLE_COLS - 1);
        } else if (mode == 1) {
            for (int r = 0; r < con.row; ++r)
                erase_cells(con, r, 0, CONSOLE_COLS - 1);
            erase_cells(con, con.row, 0, con.col);
        } else if (mode == 2) {
            for (int r = 0; r < CONSOLE_ROWS; ++r)
                erase_cells(con, r, 0, CONSOLE_COLS - 1);
        }
        con.wrap_pending = false;
        break;
    }
    case 'K': {
        int mode = param_or(p, 0, 0);
        if (mode == 0)
            erase_cells(con, con.row, con.col, CONSOLE_COLS - 1);
        if (mode == 1)
            erase_cells(con, con.row, 0, con.col);
        if (mode == 2)
            erase_cells(con, con.row, 0, CONSOLE_COLS - 1);
        con.wrap_pending = false;
        break;
    }
    case 'm':
        for (int n : p)
            apply_sgr(con, n);
        break;
    default:
        break;
    }
}

// Handles a byte in the ground state.
void ground_byte(Console &con, uint8_t b)
{
    switch (b) {
    case 0x1B:
        con.parse = ConsoleParse::escape;
        break;
    case '\r':
        con.col = 0;
        con.wrap_pending = false;
        break;
    case '\n':
    case 0x0B:
    case 0x0C:
        line_feed(con);
        con.wrap_pending = false;
        break;
    case '\b':
        if (con.wrap_pending)
            con.wrap_pending = false;
        else if (con.col > 0)
            --con.col;
        break;
    case '\t': {
        int next = (con.col / 8 + 1) * 8;
        con.col = next >= CONSOLE_COLS ? CONSOLE_COLS - 1 : next;
        con.wrap_pending = false;
        break;
    }
    default:
        if (b >= 0x20)
            print_byte(con, b);  // other control bytes show nothing
        break;
    }
}

// Handles the byte after ESC.
void escape_byte(Console &con, uint8_t b)
{
    con.parse = ConsoleParse::ground;
    switch (b) {
    case '[':
        con.parse = ConsoleParse::csi;
        con.seq.clear();
        break;
    case ']':
        con.parse = ConsoleParse::osc;
        break;
    case 'c':
        console_reset(con);
        break;
    case '(':
    case ')':
    case '*':
    case '+':
    case '#':
    case '%':
        con.parse = ConsoleParse::escape_skip_one;  // charset designations: one more byte
        break;
    case 0x1B:
        con.parse = ConsoleParse::escape;
        break;
    default:
        break;  // ESC 7, ESC 8, ESC =, ESC > and the like: consumed
    }
}

// Handles a byte inside ESC [ ... .
void csi_byte(Console &con, uint8_t b)
{
    if (b >= 0x40 && b <= 0x7E) {
        con.parse = ConsoleParse::ground;
        if (con.seq.size() <= MAX_SEQ)
            run_csi(con, static_cast<char>(b));
        con.seq.clear();
    } else if (b == 0x1B) {
        con.parse = ConsoleParse::escape;  // an interrupted sequence is abandoned
        con.seq.clear();
    } else if (b >= 0x20) {
        if (con.seq.size() <= MAX_SEQ)
            con.seq.push_back(static_cast<char>(b));
    } else {
        ground_byte(con, b);  // control bytes act even inside a sequence
    }
}

}  // namespace

// Puts the console into its power-on state: like ESC c.
void console_reset(Console &con)
{
    for (auto &row : con.cells)
        row.fill(default_cell());
    con.row = 0;
    con.col = 0;
    con.wrap_pending = false;
    con.pen = default_cell();
    con.graphics = false;
    con.parse = ConsoleParse::ground;
    con.seq.clear();
}

// Feeds bytes written by the program to the console.
void console_feed(Console &con, std::string_view bytes)
{
    for (char ch : bytes) {
        uint8_t b = static_cast<uint8_t>(ch);
        switch (con.parse) {
        case ConsoleParse::ground:
            ground_byte(con, b);
            break;
        case ConsoleParse::escape:
            escape_byte(con, b);
            break;
        case ConsoleParse::csi:
            csi_byte(con, b);
            break;
        case ConsoleParse::escape_skip_one:
            con.parse = ConsoleParse::ground;
            break;
        case ConsoleParse::osc:
            if (b == 0x07)
                con.parse = ConsoleParse::ground;
            if (b == 0x1B)
                con.parse = ConsoleParse::osc_escape;
            break;
        case ConsoleParse::osc_escape:
            con.parse = b == '\\' ? ConsoleParse::ground : ConsoleParse::osc;
            break;
        }
    }
}

// Returns the character bytes of count cells of row from column col.
std::string console_text(const Console &con, int row, int col, int count)
{
    std::string out;
    if (row < 0 || row >= CONSOLE_ROWS || col < 0)
        return out;
    for (int c = col; c < CONSOLE_COLS && c < col + count; ++c)
        out.push_back(static_cast<char>(con.cells[row][c].ch));
    return out;
}

// Returns the row's text with trailing spaces removed.
std::string console_row_trimmed(const Console &con, int row)
{
    std::string s = console_text(con, row);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Returns the row of the first occurrence of text on the screen, or -1.
int console_find(const Console &con, std::string_view text, int *col)
{
    for (int r = 0; r < CONSOLE_ROWS; ++r) {
        std::string row = console_text(con, r);
        size_t at = row.find(text);
        if (at != std::string::npos) {
            if (col)
                *col = static_cast<int>(at);
            return r;
        }
    }
    return -1;
}

// Returns true when every cell of the rectangle holds ch in fg on bg.
bool console_region_is(const Console &con, int left, int top, int right, int bottom, uint8_t ch, uint8_t fg, uint8_t bg,
                       int *bad_col, int *bad_row)
{
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            const ConsoleCell &cell = con.cells[r][c];
            if (cell.ch != ch || cell.fg != fg || cell.bg != bg) {
                if (bad_col)
                    *bad_col = c;
                if (bad_row)
                    *bad_row = r;
                return false;
            }
        }
    }
    return true;
}

// Returns the screen as UTF-8 glyphs followed by a lettered colour map.
std::string console_dump(const Console &con)
{
    struct Style {
        uint8_t fg, bg;
        bool bold, reverse, blink;
    };
    std::vector<Style> styles;
    std::string text =
        "     0         1         2         3         4         5         6         7\n"
        "     01234567890123456789012345678901234567890123456789012345678901234567890123456789\n";
    std::string map = text;
    char num[48];
    for (int r = 0; r < CONSOLE_ROWS; ++r) {
        std::snprintf(num, sizeof num, "%2d  |", r);
        text += num;
        map += num;
        for (int c = 0; c < CONSOLE_COLS; ++c) {
            const ConsoleCell &cell = con.cells[r][c];
            text += cp437_utf8(cell.ch);
            size_t i = 0;
            while (i < styles.size() &&
                   !(styles[i].fg == cell.fg && styles[i].bg == cell.bg && styles[i].bold == cell.bold &&
                     styles[i].reverse == cell.reverse && styles[i].blink == cell.blink))
                ++i;
            if (i == styles.size())
                styles.push_back(Style{cell.fg, cell.bg, cell.bold, cell.reverse, cell.blink});
            static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
            map.push_back(i < sizeof letters - 1 ? letters[i] : '?');
        }
        text += "|\n";
        map += "|\n";
    }
    std::snprintf(num, sizeof num, "cursor: col %d row %d\n", con.col, con.row);
    std::string out = "screen:\n" + text + num + "colour map:\n" + map;
    for (size_t i = 0; i < styles.size() && i < 52; ++i) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        char line[96];
        std::snprintf(line, sizeof line, "  %c = fg %d bg %d%s%s%s\n", letters[i], styles[i].fg, styles[i].bg,
                      styles[i].bold ? " bold" : "", styles[i].reverse ? " reverse" : "",
                      styles[i].blink ? " blink" : "");
        out += line;
    }
    return out;
}
