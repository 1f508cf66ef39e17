// What a modern terminal shows of the console adapter's output, through
// libvterm.
#include "tests/tools/outer_screen.h"

#include <vterm.h>

#include "tools/outer_display.h"

namespace {

// Returns a colour as 0-15, or -1 for the terminal's own.
int colour_of(const VTermColor &c, bool background)
{
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c))
        return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 99;
}

}  // namespace

// Returns the screen a terminal of rows by cols shows after bytes.
OuterScreen outer_screen_of(std::string_view bytes, int rows, int cols)
{
    VTerm *vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    OuterScreen scr{rows, cols, {}, 0, 0};
    for (int r = 0; r < rows; r++) {
        std::vector<OuterCell> line;
        for (int c = 0; c < cols; c++) {
            VTermScreenCell v{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &v);
            std::string glyph;
            if (v.chars[0] == 0)
                glyph.push_back(' ');
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && v.chars[i] && v.chars[i] != 0xFFFFFFFF; i++)
                append_glyph(OuterAbilities{true, true}, v.chars[i], &glyph);
            line.push_back(OuterCell{glyph, colour_of(v.fg, false), colour_of(v.bg, true), v.attrs.bold != 0,
                                     v.attrs.reverse != 0});
        }
        scr.cells.push_back(line);
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    scr.cursor_row = pos.row;
    scr.cursor_col = pos.col;
    vterm_free(vt);
    return scr;
}

// Returns row's text, trailing spaces removed.
std::string outer_row(const OuterScreen &scr, int row)
{
    std::string text;
    for (const OuterCell &c : scr.cells[static_cast<size_t>(row)])
        text += c.glyph;
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Returns every row's text.
std::string outer_text(const OuterScreen &scr)
{
    std::string text;
    for (int r = 0; r < scr.rows; r++)
        text += outer_row(scr, r) + "\n";
    return text;
}
