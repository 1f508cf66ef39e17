// The current cell of lists and grids: editors, highlight and Space.
#include "screen/cell.h"

#include "screen/editor.h"
#include "screen/kit_util.h"

namespace {

// Draws the cell (and the one paired with it) in the colour pair.
void draw_stop(const CellStop &stop, int first, int second)
{
    if (stop.value && (stop.draw_empty || stop.width > 0))
        put_at(stop.win, stop.column, stop.row, stop.value, stop.width, first, second);
    put_nonempty(stop.win, stop.column, stop.pair_row, stop.pair_value, stop.pair_width, first, second);
}

}  // namespace

// Edits the cell or highlights it and waits for a key.
KeyCode cell_run(const CellStop &stop)
{
    Window *win = stop.win;
    if (stop.kind == CELL_TEXT)
        return edit_field(win, stop.column, stop.row, stop.value, stop.width, COLOR_FIELD, COLOR_BACK);
    if (stop.kind == CELL_SECRET)
        return edit_secret_field(win, stop.column, stop.row, stop.value, stop.width, COLOR_FIELD, COLOR_BACK);
    draw_stop(stop, win->highlight_color, COLOR_FIRST_ONLY);
    goto_xy(win->left + stop.column, win->top + stop.cursor_row);
    KeyCode key = stop.poll ? poll_key() : get_key();
    if (stop.poll && key == -1)
        return -1;
    draw_stop(stop, stop.plain_first, stop.plain_second);
    return key;
}

// Pops up the menu on the choice and takes what is chosen.
bool cell_popup(Menu *menu, int32_t &choice)
{
    int result = menu_popup(menu, choice);
    if (result == KEY_EXIT || result < 0)
        return false;
    choice = result;
    return true;
}

// The next choice, or the first after the last.
int cell_next_choice(const Menu *menu, int choice)
{
    int next = choice + 1;
    return menu && next < menu->count ? next : 0;
}
