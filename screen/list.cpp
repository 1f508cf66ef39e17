// Selection lists: layout, drawing and the run over the caller's rows.
//
// SelectList left/top are absolute screen coordinates; ListRow column and row
// are relative to the list window.  Open lists sit on the list stack; a list
// opened past the stack's 20 entries is not shown: its run returns KEY_EXIT
// and its close draws nothing, so that opening and closing stay paired.
#include "screen/list.h"

#include <cstring>

#include "screen/editor.h"
#include "screen/kit_util.h"

namespace {

SelectList *list_stack[LIST_STACK_SIZE];
int list_count = 0;
int list_hidden = 0;

// Like put_at, but does nothing at all when text is null.
void put_value(Window *w, int col, int row, const char *text, int count, int first, int second, int mask = 0) {
    if (!text)
        return;
    put_at(w, col, row, text, count, first, second, mask);
}

// Number of cells of a row, limited to the record's ten.
int cell_count(const ListRow &row) {
    if (row.cells < 0)
        return 0;
    return row.cells > LIST_CELLS ? LIST_CELLS : row.cells;
}

// True when the run can stop on the row.
bool focusable(const ListRow &row) {
    if (row.flags & (LIST_SEPARATOR | LIST_DISPLAY) || cell_count(row) == 0)
        return false;
    for (int c = 0; c < cell_count(row); c++)
        if (!row.value[c])
            return false;
    return true;
}

// Moves the current row by step (wrapping) and aligns the cells of the rows
// that have as many cells as the row left.
void move_row(SelectList *list, int step, int c0) {
    int left_row = list->current;
    int cells = list->rows[left_row].cells;
    list->current += step;
    if (list->current >= list->count)
        list->current = 0;
    if (list->current < 0)
        list->current = list->count - 1;
    for (int i = 0; i < list->count; i++) {
        ListRow &r = list->rows[i];
        if (i != left_row && r.flags != 0 && r.cells == cells)
            r.current_cell = c0;
    }
}

}  // namespace

// Number of lists open.
int list_depth() {
    return list_count + list_hidden;
}

// Lays out and draws frame, title, labels, lines and hints; pushes the list.
void list_open(SelectList *list) {
    if (list_hidden > 0 || list_count >= LIST_STACK_SIZE) {
        list_hidden++;
        return;
    }
    int w, r0, h;
    if (list->title) {
        w = text_length(list->title) + 1;
        r0 = 3;
        h = list->count + 2;
    } else {
        w = 0;
        r0 = 1;
        h = list->count;
    }
    int r = r0;
    for (int i = 0; i < list->count; i++) {
        ListRow &row = list->rows[i];
        if (row.flags & LIST_SEPARATOR) {
            row.row = r;
            r += 1;
            continue;
        }
        int label = text_length(row.label);
        int col = label + 2;
        int row_width = label + 1;
        for (int c = 0; c < cell_count(row); c++) {
            row.column[c] = col;
            row.width[c] = text_length(row.value[c]);
            col += row.width[c] + 1;
            row_width += row.width[c] + 1;
        }
        if (row_width > w)
            w = row_width;
        row.row = r;
        if (list->separators) {
            r += 2;
            h += 1;
        } else {
            r += 1;
        }
    }
    if (!list->separators)
        h += 1;
    int hints = 0;
    while (hints < LIST_HINTS && list->hints[hints]) {
        int len = text_length(list->hints[hints]) + 2;
        if (len > w)
            w = len;
        h += 1;
        hints++;
    }
    if (hints > 0)
        h += 1;

    list_stack[list_count++] = list;
    if (list->left == -1)
        list->left = (80 - w) / 2;
    Window *win = window_create(list->left, list->top, list->left + w, list->top + h);
    list->window = win;
    window_save_under(win);
    set_color(win->first_color, win->second_color);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    window_draw_frame(win, FRAME_DOUBLE);
    if (list->title) {
        line_at(win, 0, 2, LINE_RIGHT | LINE_DOUBLE, w + 1);
        window_put_centered(win, 1, list->title);
    }
    r = r0;
    for (int i = 0; i < list->count; i++) {
        ListRow &row = list->rows[i];
        if (row.flags & LIST_SEPARATOR) {
            line_at(win, 0, r, LINE_RIGHT, win->width);
            r += 1;
            continue;
        }
        int label = text_length(row.label);
        if (label > 0)
            put_value(win, 1, r, row.label, label, 37, 44);
        for (int c = 0; c < cell_count(row); c++)
            line_at(win, row.column[c] - 1, r - 1, LINE_DOWN, 3);
        if (list->separators) {
            if (i != list->count - 1)
                line_at(win, 0, r + 1, LINE_RIGHT, win->width);
            r += 2;
        } else {
            r += 1;
        }
    }
    int hint_row = list->separators ? r : r + 1;
    for (int i = 0; i < hints; i++)
        window_put_centered(win, hint_row + i, list->hints[i]);
    if (hints > 0)
        line_at(win, 0, hint_row - 1, LINE_RIGHT | LINE_DOUBLE, win->width);
}

// Draws every value cell of every row.
void list_draw_values(SelectList *list) {
    Window *win = list->window;
    if (!win)
        return;
    for (int i = 0; i < list->count; i++) {
        ListRow &row = list->rows[i];
        if (row.flags & LIST_SEPARATOR)
            continue;
        for (int c = 0; c < cell_count(row); c++) {
            char *value = row.value[c];
            int width = row.width[c];
            if (!value || width <= 0)
                continue;
            if (row.flags & LIST_CHOICE)
                menu_item_centered(row.menu[c], row.choice[c], value, width);
            if (row.flags & LIST_DISPLAY)
                put_value(win, row.column[c], row.row, value, width, 37, 44);
            else if (row.flags & LIST_SECRET)
                put_value(win, row.column[c], row.row, value, width, 37, 44, 1);
            else
                put_value(win, row.column[c], row.row, value, width, 1, 44);
        }
    }
}

// Pops up the current cell's menu and takes the choice unless cancelled.
void list_choose(SelectList *list) {
    ListRow &row = list->rows[list->current];
    int c = row.current_cell;
    Menu *menu = row.menu[c];
    if (!menu)
        return;
    int result = menu_popup(menu, row.choice[c]);
    if (result != KEY_EXIT && result >= 0) {
        row.choice[c] = result;
        list_draw_values(list);
    }
}

// Runs the most recently opened list until a key leaves it.
KeyCode list_run() {
    if (list_hidden > 0)
        return KEY_EXIT;
    if (list_count == 0)
        return -1;
    SelectList *list = list_stack[list_count - 1];
    Window *win = list->window;
    if (list->count <= 0)
        return -1;
    if (list->current < 0 || list->current >= list->count)
        list->current = 0;
    if (!focusable(list->rows[list->current])) {
        for (int i = 0; i < list->count; i++) {
            if (focusable(list->rows[i])) {
                list->current = i;
                break;
            }
        }
    }
    if (!focusable(list->rows[list->current])) {
        // Nothing to stop on: the caller only wants a key.
        KeyCode key = get_key();
        return key == KEY_ESC ? KEY_EXIT : key;
    }
    KeyCode key = -1;
    // The row movement that brought the run here: rows it cannot stop on are
    // passed over by repeating it.
    KeyCode move = KEY_DOWN;
    for (;;) {
        ListRow &row = list->rows[list->current];
        int cells = cell_count(row);
        if (row.current_cell < 0 || row.current_cell >= cells)
            row.current_cell = 0;
        int c0 = row.current_cell;
        if (!focusable(row)) {
            key = move;
        } else if (row.flags & LIST_TEXT) {
            key = edit_field(win, row.column[c0], row.row, row.value[c0], row.width[c0], 1, 44);
        } else if (row.flags & LIST_SECRET) {
            key = edit_secret_field(win, row.column[c0], row.row, row.value[c0], row.width[c0], 1, 44);
        } else {
            put_value(win, row.column[c0], row.row, row.value[c0], row.width[c0], win->highlight_color, -1);
            goto_xy(win->left + row.column[c0], win->top + row.row);
            key = get_key();
            put_value(win, row.column[c0], row.row, row.value[c0], row.width[c0], 44, win->normal_color);
        }
        bool choice = focusable(row) && (row.flags & LIST_CHOICE);
        switch (key) {
        case KEY_TAB:
        case KEY_RIGHT:
            row.current_cell = c0 + 1 >= cells ? 0 : c0 + 1;
            if (choice) {
                move_row(list, 1, c0);
                move = KEY_DOWN;
            }
            break;
        case KEY_LEFT:
            row.current_cell = c0 - 1 < 0 ? (cells > 0 ? cells - 1 : 0) : c0 - 1;
            break;
        case KEY_DOWN:
            move_row(list, 1, c0);
            move = KEY_DOWN;
            break;
        case KEY_UP:
            move_row(list, -1, c0);
            move = KEY_UP;
            break;
        case KEY_SPACE:
            if (choice) {
                Menu *menu = row.menu[c0];
                int next = row.choice[c0] + 1;
                row.choice[c0] = menu && next < menu->count ? next : 0;
                list_draw_values(list);
            }
            if (row.flags & LIST_ENDS)
                return KEY_ACCEPT;
            break;
        case KEY_ENTER:
        case KEY_ACCEPT:
            if (choice)
                list_choose(list);
            if (row.flags & LIST_ENDS)
                return KEY_ACCEPT;
            if (row.flags & LIST_SECRET) {
                move_row(list, 1, c0);
                move = KEY_DOWN;
            }
            break;
        case KEY_ESC:
            return KEY_EXIT;
        default:
            return key;
        }
    }
}

// Redraws what lay under the most recently opened list and pops it.
void list_close() {
    if (list_hidden > 0) {
        list_hidden--;
        return;
    }
    if (list_count == 0)
        return;
    SelectList *list = list_stack[--list_count];
    if (list->window) {
        window_restore_under(list->window);
        window_release(list->window);
    }
}
