// Entry panels: layout, drawing and the run over the caller's rows.
//
// EntryPanel left/top are absolute screen coordinates; PanelField column and
// row are relative to the panel window.  The current row shows on window row
// 3 + current - first_visible.  Open panels sit on the panel stack; a panel
// opened past its 20 entries is not shown: its run returns KEY_EXIT and its
// close draws nothing, so that opening and closing stay paired.
#include "screen/panel.h"

#include <cstring>

#include "screen/editor.h"
#include "screen/kit_util.h"

namespace {

EntryPanel *panel_stack[PANEL_STACK_SIZE];
int panel_count = 0;
int panel_hidden = 0;

// Keeps first visible inside 0 to count - visible rows.
void clamp_first(EntryPanel *panel) {
    clamp_first_visible(panel->first_visible, panel->count, panel->visible_rows);
}

// Makes item index the row's choice, value and the menu's current item.
void take_choice(PanelField &row, int index) {
    Menu *menu = row.menu;
    row.choice = index;
    row.value = const_cast<char *>(menu->items[index].text);  // never written through
    menu->current = index;
    menu->first_visible = menu->rows > 0 ? menu->rows * (index / menu->rows) : 0;
}

}  // namespace

// Number of panels open.
int panel_depth() {
    return panel_count + panel_hidden;
}

// Lays out, draws and pushes the panel.
void panel_open(EntryPanel *panel) {
    if (panel_hidden > 0 || panel_count >= PANEL_STACK_SIZE) {
        panel_hidden++;
        return;
    }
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
    int hints = 0;
    while (hints < PANEL_HINTS && panel->hints[hints]) {
        if (text_length(panel->hints[hints]) > w)
            w = text_length(panel->hints[hints]);
        hints++;
    }
    if (panel->left == -1)
        panel->left = (79 - w) / 2;
    int visible = panel->visible_rows;
    int bottom = panel->top + visible + 3 + (hints > 0 ? hints + 1 : 0);
    Window *win = window_create(panel->left, panel->top, panel->left + w + 1, bottom);
    panel->window = win;
    window_save_under(win);
    set_color(win->first_color, win->second_color);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    window_draw_frame(win, FRAME_DOUBLE);
    win->cursor_col = 0;
    win->cursor_row = 2;
    window_draw_line(win, LINE_RIGHT | LINE_DOUBLE, win->width);
    if (panel->title)
        window_put_centered(win, 1, panel->title);
    if (hints > 0) {
        win->cursor_col = 0;
        win->cursor_row = visible + 3;
        window_draw_line(win, LINE_RIGHT | LINE_DOUBLE, win->width);
        for (int i = 0; i < hints; i++)
            window_put_centered(win, visible + 4 + i, panel->hints[i]);
    }
    panel->current = 0;
    panel->first_visible = 0;
    panel_stack[panel_count++] = panel;
    for (int i = 0; i < panel->count; i++) {
        PanelField &row = panel->rows[i];
        bool shown = i < visible;
        if (row.flags & (PANEL_TEXT | PANEL_SHOWN)) {
            row.column = lw + 3;
            row.row = i + 3;
            row.width = text_length(row.value);
            if (shown) {
                put_nonempty(win, 2, i + 3, row.label, text_length(row.label), win->normal_color, 44);
                put_nonempty(win, lw + 3, i + 3, row.value, row.width, win->normal_color, 44);
            }
        } else if (row.flags & PANEL_SEPARATOR) {
            if (shown) {
                win->cursor_col = 0;
                win->cursor_row = i + 3;
                window_draw_line(win, LINE_RIGHT, win->width);
            }
        } else if (row.flags == 0 && shown) {
            put_nonempty(win, 2, i + 3, row.label, text_length(row.label), win->disabled_color, 44);
            put_nonempty(win, lw + 3, i + 3, row.value, text_length(row.value), win->disabled_color, 44);
        }
    }
    panel->label_width = lw;
    panel->value_width = vw;
}

// Redraws the visible rows from first visible.
void panel_draw_rows(EntryPanel *panel) {
    Window *win = panel->window;
    if (!win)
        return;
    int lw = panel->label_width, vw = panel->value_width;
    for (int i = 0; i < panel->visible_rows; i++) {
        put_nonempty(win, 2, i + 3, blank_line, lw, win->normal_color, 44);
        put_nonempty(win, lw + 3, i + 3, blank_line, vw, win->normal_color, 44);
        int index = panel->first_visible + i;
        if (index < 0 || index >= panel->count)
            continue;  // fewer rows than the panel shows: left blank
        const PanelField &row = panel->rows[index];
        put_nonempty(win, 2, i + 3, row.label, text_length(row.label), 37, 44);
        put_nonempty(win, lw + 3, i + 3, row.value, text_length(row.value), win->normal_color, 44);
    }
}

// Pops up the current row's menu and takes the choice unless cancelled.
void panel_choose(EntryPanel *panel) {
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
KeyCode panel_run() {
    if (panel_hidden > 0)
        return KEY_EXIT;
    if (panel_count == 0)
        return -1;
    EntryPanel *panel = panel_stack[panel_count - 1];
    Window *win = panel->window;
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
    int visible = panel->visible_rows;
    for (;;) {
        panel->current = cur;
        PanelField &row = panel->rows[cur];
        int display_row = 3 + cur - panel->first_visible;
        // Every row's value sits in the column of the text rows.
        int column = panel->label_width + 3;
        KeyCode key;
        if (row.flags & PANEL_TEXT) {
            key = edit_field(win, column, display_row, row.value, row.width, 1, 44);
        } else {
            int width = text_length(row.value);
            put_nonempty(win, column, display_row, row.value, width, win->highlight_color, -1);
            goto_xy(win->left + column, win->top + display_row);
            key = get_key();
            put_nonempty(win, column, display_row, row.value, width, 37, 44);
        }
        bool choice = (row.flags & PANEL_CHOICE) && row.menu && row.menu->count > 0;
        switch (key) {
        case KEY_ENTER:
            if (choice)
                panel_choose(panel);
            if (row.flags & PANEL_ENDS)
                return KEY_ACCEPT;
            break;
        case KEY_SPACE:
            if (choice) {
                int next = row.choice + 1;
                take_choice(row, next >= 0 && next < row.menu->count ? next : 0);
            }
            if (row.flags & PANEL_ENDS)
                return KEY_SPACE;
            break;
        case KEY_ESC:
            return KEY_EXIT;
        case KEY_UP:
            cur--;
            if (cur < 0) {
                cur = panel->count - 1;
                panel->first_visible = panel->count - visible;
                clamp_first(panel);
                panel_draw_rows(panel);
            }
            if (cur < panel->first_visible) {
                panel->first_visible = cur;
                panel_draw_rows(panel);
            }
            break;
        case KEY_DOWN:
            cur++;
            if (cur >= panel->count) {
                cur = 0;
                panel->first_visible = 0;
                panel_draw_rows(panel);
            }
            if (cur > panel->first_visible + visible - 1) {
                panel->first_visible++;
                panel_draw_rows(panel);
            }
            break;
        case KEY_PGDN:
            if (panel->first_visible + visible < panel->count - visible) {
                panel->first_visible += visible;
                cur += visible;
            } else {
                int offset = cur - panel->first_visible;
                panel->first_visible = panel->count - visible;
                clamp_first(panel);
                cur = panel->first_visible + offset;
                if (cur > panel->count - 1)
                    cur = panel->count - 1;
            }
            panel_draw_rows(panel);
            break;
        case KEY_PGUP:
            if (panel->first_visible < visible) {
                cur -= panel->first_visible;
                panel->first_visible = 0;
            } else {
                panel->first_visible -= visible;
                cur -= visible;
            }
            panel_draw_rows(panel);
            break;
        default:
            return key;
        }
    }
}

// Redraws what lay under the most recently opened panel and pops it.
void panel_close() {
    if (panel_hidden > 0) {
        panel_hidden--;
        return;
    }
    if (panel_count == 0)
        return;
    EntryPanel *panel = panel_stack[--panel_count];
    if (panel->window) {
        window_restore_under(panel->window);
        window_release(panel->window);
    }
}
