// Entry panels: layout, drawing and the run over the caller's rows.
//
// EntryPanel left/top are absolute screen coordinates; PanelField column and
// row are relative to the panel window.  The current row shows on window row
// 3 + current - first_visible.  Open panels sit on the panel stack
// (screen/element.h): a panel opened past its 20 entries is not shown.
#include "screen/panel.h"

#include <cstring>

#include "screen/editor.h"
#include "screen/element.h"
#include "screen/kit_util.h"

static_assert(PANEL_STACK_SIZE == ELEMENT_STACK_SIZE, "the panel stack is an element stack");

namespace {

ElementStack panel_stack;

// Keeps first visible inside 0 to count - visible rows.
void clamp_first(EntryPanel *panel)
{
    clamp_first_visible(panel->first_visible, panel->count, panel->visible_rows);
}

// Makes item index the row's choice, value and the menu's current item.
void take_choice(PanelField &row, int index)
{
    Menu *menu = row.menu;
    row.choice = index;
    row.value = const_cast<char *>(menu->items[index].text);  // never written through
    menu->current = index;
    menu->first_visible = menu->rows > 0 ? menu->rows * (index / menu->rows) : 0;
}

// Draws the frame, the title and the hints of an open panel.
void draw_frame(EntryPanel *panel, int hints)
{
    Window *win = panel->window;
    int visible = panel->visible_rows;
    set_color(win->first_color, win->second_color);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    window_draw_frame(win, FRAME_DOUBLE);
    line_at(win, 0, 2, LINE_RIGHT | LINE_DOUBLE, win->width);
    if (panel->title)
        window_put_centered(win, 1, panel->title);
    if (hints > 0) {
        line_at(win, 0, visible + 3, LINE_RIGHT | LINE_DOUBLE, win->width);
        for (int i = 0; i < hints; i++)
            window_put_centered(win, visible + 4 + i, panel->hints[i]);
    }
}

// Places row i and draws it when it is among the first visible rows; the
// values start in column lw + 3.
void open_row(EntryPanel *panel, int i, int lw)
{
    Window *win = panel->window;
    PanelField &row = panel->rows[i];
    bool shown = i < panel->visible_rows;
    if (row.flags & (PANEL_TEXT | PANEL_SHOWN)) {
        row.column = lw + 3;
        row.row = i + 3;
        row.width = text_length(row.value);
        if (shown) {
            put_nonempty(win, 2, i + 3, row.label, text_length(row.label), win->normal_color, COLOR_BACK);
            put_nonempty(win, lw + 3, i + 3, row.value, row.width, win->normal_color, COLOR_BACK);
        }
    } else if (row.flags & PANEL_SEPARATOR) {
        if (shown)
            line_at(win, 0, i + 3, LINE_RIGHT, win->width);
    } else if (row.flags == 0 && shown) {
        put_nonempty(win, 2, i + 3, row.label, text_length(row.label), win->disabled_color, COLOR_BACK);
        put_nonempty(win, lw + 3, i + 3, row.value, text_length(row.value), win->disabled_color, COLOR_BACK);
    }
}

// Moves cur for a movement key; returns true when the rows are to be drawn
// again, false when only the highlight moved or key is no movement (moved
// tells which).
bool move(EntryPanel *panel, KeyCode key, int &cur, bool &moved)
{
    int visible = panel->visible_rows;
    int count = panel->count;
    bool redraw = false;
    moved = true;
    switch (key) {
    case KEY_UP:
        if (--cur < 0) {
            cur = count - 1;
            panel->first_visible = count - visible;
            clamp_first(panel);
            redraw = true;
        }
        if (cur < panel->first_visible) {
            panel->first_visible = cur;
            redraw = true;
        }
        return redraw;
    case KEY_DOWN:
        if (++cur >= count) {
            cur = 0;
            panel->first_visible = 0;
            redraw = true;
        }
        if (cur > panel->first_visible + visible - 1) {
            panel->first_visible++;
            redraw = true;
        }
        return redraw;
    case KEY_PGDN:
        if (panel->first_visible + visible < count - visible) {
            panel->first_visible += visible;
            cur += visible;
        } else {
            int offset = cur - panel->first_visible;
            panel->first_visible = count - visible;
            clamp_first(panel);
            cur = panel->first_visible + offset;
            if (cur > count - 1)
                cur = count - 1;
        }
        return true;
    case KEY_PGUP:
        if (panel->first_visible < visible) {
            cur -= panel->first_visible;
            panel->first_visible = 0;
        } else {
            panel->first_visible -= visible;
            cur -= visible;
        }
        return true;
    default:
        moved = false;
        return false;
    }
}

// Edits row cur or shows its value highlighted and waits for a key.
KeyCode row_key(EntryPanel *panel, int cur)
{
    Window *win = panel->window;
    PanelField &row = panel->rows[cur];
    int display_row = 3 + cur - panel->first_visible;
    // Every row's value sits in the column of the text rows.
    int column = panel->label_width + 3;
    if (row.flags & PANEL_TEXT)
        return edit_field(win, column, display_row, row.value, row.width, COLOR_FIELD, COLOR_BACK);
    int width = text_length(row.value);
    put_nonempty(win, column, display_row, row.value, width, win->highlight_color, COLOR_FIRST_ONLY);
    goto_xy(win->left + column, win->top + display_row);
    KeyCode key = get_key();
    put_nonempty(win, column, display_row, row.value, width, COLOR_TEXT, COLOR_BACK);
    return key;
}

}  // namespace

// Number of panels open.
int panel_depth()
{
    return element_depth(panel_stack);
}

// Lays out, draws and pushes the panel.
void panel_open(EntryPanel *panel)
{
    if (!element_admit(panel_stack))
        return;
    int lw = 0, vw = 0, pw = 0;
    for (int i = 0; i < panel->count; i++) {
        const PanelField &row = panel->rows[i];
        int label = text_length(row.label);
        if (row.flags != 0) {
            if (label > lw)
                lw = label;
            if (text_length(row.value) > vw)
                vw = text_length(row.value);
        } else if (label > pw) {
            pw = label;
        }
    }
    int w = pw;
    if (lw + 3 + vw > w)
        w = lw + 3 + vw;
    if (text_length(panel->title) > w)
        w = text_length(panel->title);
    int hints = count_hints(panel->hints, PANEL_HINTS, 0, w);
    if (panel->left == -1)
        panel->left = (79 - w) / 2;
    int bottom = panel->top + panel->visible_rows + 3 + (hints > 0 ? hints + 1 : 0);
    panel->window = window_create(panel->left, panel->top, panel->left + w + 1, bottom);
    window_save_under(panel->window);
    draw_frame(panel, hints);
    panel->current = 0;
    panel->first_visible = 0;
    element_push(panel_stack, panel);
    for (int i = 0; i < panel->count; i++)
        open_row(panel, i, lw);
    panel->label_width = lw;
    panel->value_width = vw;
}

// Redraws the visible rows from first visible.
void panel_draw_rows(EntryPanel *panel)
{
    Window *win = panel->window;
    if (!win)
        return;
    int lw = panel->label_width, vw = panel->value_width;
    for (int i = 0; i < panel->visible_rows; i++) {
        put_nonempty(win, 2, i + 3, blank_line, lw, win->normal_color, COLOR_BACK);
        put_nonempty(win, lw + 3, i + 3, blank_line, vw, win->normal_color, COLOR_BACK);
        int index = panel->first_visible + i;
        if (index < 0 || index >= panel->count)
            continue;  // fewer rows than the panel shows: left blank
        const PanelField &row = panel->rows[index];
        put_nonempty(win, 2, i + 3, row.label, text_length(row.label), COLOR_TEXT, COLOR_BACK);
        put_nonempty(win, lw + 3, i + 3, row.value, text_length(row.value), win->normal_color, COLOR_BACK);
    }
}

// Pops up the current row's menu and takes the choice unless cancelled.
void panel_choose(EntryPanel *panel)
{
    PanelField &row = panel->rows[panel->current];
    Menu *menu = row.menu;
    if (!menu)
        return;
    menu_open(menu);
    int result = menu_run();
    menu_close();
    // Only an item index is taken: Esc (283) and Ctrl-T (20) on a shorter
    // menu leave the value as it was.
    if (result != KEY_EXIT && result >= 0 && result < menu->count) {
        row.value = const_cast<char *>(menu->items[result].text);  // never written through
        row.choice = result;
    }
}

// Runs the most recently opened panel until a key leaves it.
KeyCode panel_run()
{
    KeyCode result;
    EntryPanel *panel = static_cast<EntryPanel *>(element_top(panel_stack, result));
    if (!panel)
        return result;
    if (panel->count <= 0 || panel->visible_rows <= 0)
        return -1;
    int cur = panel->current;
    if (cur < 0 || cur >= panel->count)
        cur = 0;
    clamp_first(panel);
    if (cur < panel->first_visible || cur >= panel->first_visible + panel->visible_rows) {
        panel->first_visible = cur;
        clamp_first(panel);
        panel_draw_rows(panel);
    }
    for (;;) {
        panel->current = cur;
        PanelField &row = panel->rows[cur];
        KeyCode key = row_key(panel, cur);
        bool choice = (row.flags & PANEL_CHOICE) && row.menu && row.menu->count > 0;
        switch (key) {
        case KEY_ENTER:
            if (choice)
                panel_choose(panel);
            if (row.flags & PANEL_ENDS)
                return KEY_ACCEPT;
            continue;
        case KEY_SPACE:
            if (choice) {
                int next = row.choice + 1;
                take_choice(row, next >= 0 && next < row.menu->count ? next : 0);
            }
            if (row.flags & PANEL_ENDS)
                return KEY_SPACE;
            continue;
        case KEY_ESC:
            return KEY_EXIT;
        default:
            break;
        }
        bool moved;
        if (move(panel, key, cur, moved))
            panel_draw_rows(panel);
        if (!moved)
            return key;
    }
}

// Redraws what lay under the most recently opened panel and pops it.
void panel_close()
{
    EntryPanel *panel = static_cast<EntryPanel *>(element_pop(panel_stack));
    if (panel)
        element_close_window(panel->window);
}
