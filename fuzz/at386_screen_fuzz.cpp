// Fuzz target: at386term's screen of cells and its drawing on the user's
// terminal.  Any bytes the program writes, cut into writes anyhow, drawn
// change by change, leave the terminal showing what one whole redraw of the
// console shows: the same characters (an empty cell and a space alike),
// attributes and colours in every cell (the right half of a wide character
// is its left half's) and the cursor in the same place (both read back
// through libvterm).  And what libvterm is given does not depend on how the
// writes are cut either.
//
// Input: a byte that chooses how the stream is cut, a byte whose low bits
// choose colour and UTF-8, then the stream.
#include <vterm.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/at386_translate.h"
#include "tools/console_controls.h"
#include "tools/console_screen.h"
#include "tools/outer_display.h"

namespace {

// The terminal that the bytes are shown on, as libvterm reads them.
struct Shown {
    VTerm *vt;
    VTermScreen *screen;
};

// Returns a terminal of the console's size after bytes.
Shown show(const std::string &bytes)
{
    Shown s{vterm_new(CELL_ROWS, CELL_COLS), nullptr};
    vterm_set_utf8(s.vt, 1);
    s.screen = vterm_obtain_screen(s.vt);
    vterm_screen_reset(s.screen, 1);
    vterm_input_write(s.vt, bytes.data(), bytes.size());
    return s;
}

// Returns the character a cell shows: an empty one shows a space.
uint32_t shown_char(const VTermScreenCell &c)
{
    return c.chars[0] == 0 ? ' ' : c.chars[0];
}

// Returns true when both terminals show the same cells and cursor.
bool same(const Shown &a, const Shown &b)
{
    for (int row = 0; row < CELL_ROWS; row++) {
        for (int col = 0; col < CELL_COLS; col++) {
            VTermScreenCell x{}, y{};
            vterm_screen_get_cell(a.screen, VTermPos{row, col}, &x);
            vterm_screen_get_cell(b.screen, VTermPos{row, col}, &y);
            if (x.chars[0] == WIDE_TAIL || y.chars[0] == WIDE_TAIL) {
                if (x.chars[0] != y.chars[0])
                    return false;
                continue;  // the right half of a wide character shows as its left half does
            }
            if (shown_char(x) != shown_char(y) || x.attrs.bold != y.attrs.bold || x.attrs.reverse != y.attrs.reverse ||
                x.attrs.underline != y.attrs.underline || x.attrs.blink != y.attrs.blink ||
                !vterm_color_is_equal(&x.fg, &y.fg) || !vterm_color_is_equal(&x.bg, &y.bg))
                return false;
        }
    }
    VTermPos p, q;
    vterm_state_get_cursorpos(vterm_obtain_state(a.vt), &p);
    vterm_state_get_cursorpos(vterm_obtain_state(b.vt), &q);
    return p.row == q.row && p.col == q.col;
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned cut = data[0];
    OuterAbilities can{(data[1] & 1) != 0, (data[1] & 2) != 0};
    std::string_view in(reinterpret_cast<const char *>(data + 2), size - 2);

    static ConsoleScreen con{};
    if (!console_screen_open(con))
        return 0;
    OutputFilter filter;
    output_filter_reset(filter);
    OuterDisplay step{};
    std::string by_steps;
    display_open(step, can, CELL_ROWS, CELL_COLS, con.view, &by_steps);
    std::string translated, fed;
    size_t at = 0;
    while (at < in.size()) {
        cut = cut * 1103515245u + 12345u;
        size_t n = 1 + (cut >> 16) % 64;
        std::string text;
        output_filter_feed(filter, in.substr(at, n), &text);
        translated += text;
        console_screen_feed(con, text);
        fed += con.fed;
        display_update(step, con.view, con.damage, &by_steps);
        con.damage = no_cells();
        at += n;
    }
    ConsoleControls controls;
    console_controls_reset(controls);
    std::string fed_whole;
    console_controls_feed(controls, translated, &fed_whole);
    FUZZ_CHECK(fed == fed_whole, "what libvterm is given depends on how the writes are cut");
    OuterDisplay whole{};
    std::string at_once;
    display_open(whole, can, CELL_ROWS, CELL_COLS, con.view, &at_once);
    console_screen_close(con);

    Shown a = show(by_steps), b = show(at_once);
    bool equal = same(a, b);
    vterm_free(a.vt);
    vterm_free(b.vt);
    FUZZ_CHECK(equal, "the changes drawn one by one show another screen than a whole redraw");
    return 0;
}
