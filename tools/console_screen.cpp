// The console as a screen of cells, kept by libvterm and read back into a
// CellScreen after each feed.
#include "tools/console_screen.h"

#include <vterm.h>

#include <algorithm>

namespace {

// libvterm reports changed cells (end row and column exclusive): they are
// to be read.
int on_damage(VTermRect rect, void *user)
{
    int left = std::max(rect.start_col, 0);
    int top = std::max(rect.start_row, 0);
    int right = std::min(rect.end_col, CELL_COLS) - 1;
    int bottom = std::min(rect.end_row, CELL_ROWS) - 1;
    join_cells(&static_cast<ConsoleScreen *>(user)->unread, CellRect{left, top, right, bottom});
    return 1;
}

// libvterm reports a terminal property; the cursor's visibility is kept.
int on_termprop(VTermProp prop, VTermValue *val, void *user)
{
    if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<ConsoleScreen *>(user)->view.cursor_visible = val->boolean != 0;
    return 1;
}

// libvterm rings the bell.
int on_bell(void *user)
{
    static_cast<ConsoleScreen *>(user)->bells++;
    return 1;
}

// libvterm answers the program.
void on_output(const char *bytes, size_t len, void *user)
{
    static_cast<ConsoleScreen *>(user)->replies.append(bytes, len);
}

const VTermScreenCallbacks SCREEN_CALLBACKS = {
    on_damage, nullptr, nullptr, on_termprop, on_bell, nullptr, nullptr, nullptr,
};

// Returns the nearest of the 8 normal ANSI colours to an RGB colour.
int8_t nearest_normal_colour(const VTermColor &rgb)
{
    int bits = (rgb.rgb.red >= 128 ? 1 : 0) | (rgb.rgb.green >= 128 ? 2 : 0) | (rgb.rgb.blue >= 128 ? 4 : 0);
    return static_cast<int8_t>(bits);
}

// Returns a cell colour (0-15 or DEFAULT_COLOUR) of one of libvterm's.
int8_t cell_colour(const ConsoleScreen &con, VTermColor c, bool background)
{
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c))
        return DEFAULT_COLOUR;
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16)
        return static_cast<int8_t>(c.indexed.idx);
    vterm_screen_convert_color_to_rgb(con.screen, &c);
    return nearest_normal_colour(c);
}

// Returns the cell of one of libvterm's.
TermCell cell_of(const ConsoleScreen &con, const VTermScreenCell &v)
{
    TermCell c = blank_cell();
    c.ch = v.chars[0];
    c.width = v.width == 2 ? 2 : 1;
    c.fg = cell_colour(con, v.fg, false);
    c.bg = cell_colour(con, v.bg, true);
    c.attrs = static_cast<uint8_t>((v.attrs.bold ? ATTR_BOLD : 0) | (v.attrs.underline ? ATTR_UNDERLINE : 0) |
                                   (v.attrs.blink ? ATTR_BLINK : 0) | (v.attrs.reverse ? ATTR_REVERSE : 0));
    return c;
}

// Copies the cells of rect from libvterm into the view.  A right half is
// one only beside its left half: libvterm leaves the right half of a wide
// character whose left half was written over, which shows as a blank.
void read_cells(ConsoleScreen &con, CellRect rect)
{
    for (int row = rect.top; row <= rect.bottom; row++) {
        TermCell *line = &con.view.cells[static_cast<size_t>(row * CELL_COLS)];
        for (int col = rect.left; col <= rect.right; col++) {
            VTermScreenCell v;
            TermCell &c = line[col];
            if (vterm_screen_get_cell(con.screen, VTermPos{row, col}, &v))
                c = cell_of(con, v);
            else
                c = blank_cell();
        }
        for (int col = rect.left; col <= rect.right; col++) {
            TermCell &c = line[col];
            if (c.ch == WIDE_TAIL) {
                bool beside_left_half = col > 0 && line[col - 1].ch != WIDE_TAIL && line[col - 1].width == 2;
                if (!beside_left_half)
                    c.ch = EMPTY_CHAR;
                c.width = 1;
            } else if (c.width == 2 && (col + 1 >= CELL_COLS || line[col + 1].ch != WIDE_TAIL)) {
                c.width = 1;
            }
        }
    }
}

}  // namespace

// Opens the screen: libvterm's terminal of 80 by 25 in UTF-8.
bool console_screen_open(ConsoleScreen &con)
{
    con.vt = vterm_new(CELL_ROWS, CELL_COLS);
    if (!con.vt)
        return false;
    vterm_set_utf8(con.vt, 1);
    vterm_output_set_callback(con.vt, on_output, &con);
    con.screen = vterm_obtain_screen(con.vt);
    vterm_screen_set_callbacks(con.screen, &SCREEN_CALLBACKS, &con);
    vterm_screen_set_damage_merge(con.screen, VTERM_DAMAGE_SCREEN);
    vterm_screen_reset(con.screen, 1);
    con.view.cells.fill(blank_cell());
    con.view.cursor_row = 0;
    con.view.cursor_col = 0;
    con.view.cursor_visible = true;
    con.damage = no_cells();
    con.unread = no_cells();
    con.replies.clear();
    con.bells = 0;
    console_controls_reset(con.controls);
    return true;
}

// Closes the screen.
void console_screen_close(ConsoleScreen &con)
{
    if (con.vt)
        vterm_free(con.vt);
    con.vt = nullptr;
    con.screen = nullptr;
}

// Gives translated output to libvterm.
void console_screen_write(ConsoleScreen &con, std::string_view bytes)
{
    con.fed.clear();
    console_controls_feed(con.controls, bytes, &con.fed);
    if (!con.fed.empty())
        vterm_input_write(con.vt, con.fed.data(), con.fed.size());
}

// Reads what libvterm changed into the view.  libvterm reports changes at
// the flush, and also amid a write (before a scroll, say): all since the
// last read are read.
void console_screen_read(ConsoleScreen &con)
{
    vterm_screen_flush_damage(con.screen);
    CellRect &r = con.unread;
    if (r.right >= r.left) {
        // The cells beside: a wide character's other half may be one of them.
        r.left = std::max(r.left - 1, 0);
        r.right = std::min(r.right + 1, CELL_COLS - 1);
        read_cells(con, r);
        join_cells(&con.damage, r);
    }
    r = no_cells();
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(con.vt), &pos);
    con.view.cursor_row = std::clamp(pos.row, 0, CELL_ROWS - 1);
    con.view.cursor_col = std::clamp(pos.col, 0, CELL_COLS - 1);
}

// Feeds translated output to the screen.
void console_screen_feed(ConsoleScreen &con, std::string_view bytes)
{
    console_screen_write(con, bytes);
    console_screen_read(con);
}
