// Form grids: layout, drawing and the run over the caller's columns.
//
// FormGrid left/top are absolute screen coordinates; GridColumn column and
// row are relative to the grid window.  Open grids sit on the grid stack; a
// grid opened past its 20 entries is not shown: its run returns KEY_EXIT and
// its close draws nothing, so that opening and closing stay paired.
#include "screen/grid.h"

#include <cstring>

#include "screen/editor.h"
#include "screen/kit_util.h"

namespace {

FormGrid *grid_stack[GRID_STACK_SIZE];
int grid_count = 0;
int grid_hidden = 0;

// Number of cells of a column, limited to the record's sixteen.
int cell_count(const GridColumn &col) {
    if (col.cells < 0)
        return 0;
    return col.cells > GRID_CELLS ? GRID_CELLS : col.cells;
}

// True when cell k of the column is disabled.
bool disabled(const GridColumn &col, int k) {
    return k >= 0 && k < cell_count(col) && col.choice[k] < 0;
}

// True when the run can stop on the column.
bool focusable(const GridColumn &col) {
    if (col.flags & (GRID_SKIP | GRID_DISPLAY) || cell_count(col) == 0)
        return false;
    for (int k = 0; k < cell_count(col); k++)
        if (!col.value[k])
            return false;
    return true;
}

// Header row: 3 with a title, 1 without, plus the free rows of 0x08 / 0x40.
int header_row(const FormGrid *grid) {
    int r0 = grid->title ? 3 : 1;
    if (grid->flags & GRID_TOP3)
        r0 += 3;
    if (grid->flags & GRID_TOP4)
        r0 += 4;
    return r0;
}

// The end row of a column: under its cells (and lines), plus the blank row.
int end_row(const FormGrid *grid, const GridColumn &col) {
    int cells = cell_count(col);
    int e = header_row(grid) + 2;
    for (int k = 0; k < cells; k++) {
        e += 1;
        if (grid->flags & GRID_LINES)
            e += 1;
        if ((grid->flags & GRID_PAIRS) && (k % 2) == 1 && k != cells - 1)
            e += 1;
    }
    if (grid->flags & (GRID_BLANK_ROW | GRID_PAIRS))
        e += 1;
    return e;
}

// True when the grid leaves no row under its cells for the hint separator:
// the hints then go one row lower and the grid grows by that row.
bool hints_go_lower(const FormGrid *grid) {
    return (grid->flags & (GRID_BLANK_ROW | GRID_LINES | GRID_PAIRS)) == 0;
}

// Moves the current column by step over disabled cells of row k and aligns
// the columns that have as many cells as the column left.
void move_column(FormGrid *grid, int step, int k) {
    int left_col = grid->current;
    int cells = grid->columns[left_col].cells;
    int c = left_col;
    for (int i = 0; i < grid->count; i++) {
        c += step;
        if (c >= grid->count)
            c = 0;
        if (c < 0)
            c = grid->count - 1;
        if (!disabled(grid->columns[c], k))
            break;
    }
    grid->current = c;
    for (int j = 0; j < grid->count; j++) {
        GridColumn &col = grid->columns[j];
        if (j != left_col && col.flags != 0 && col.cells == cells)
            col.current_cell = k;
    }
}

// Draws cell k of the column (and with pairs the cell under it) in the pair.
void draw_highlight(FormGrid *grid, GridColumn &col, int k, int first, int second) {
    Window *win = grid->window;
    put_nonempty(win, col.column, col.row[k], col.value[k], col.width[k], first, second);
    if ((grid->flags & GRID_PAIRS) && k + 1 < cell_count(col))
        put_nonempty(win, col.column, col.row[k + 1], col.value[k + 1], col.width[k + 1], first, second);
}

}  // namespace

// Number of grids open.
int grid_depth() {
    return grid_count + grid_hidden;
}

// Lays out, draws and pushes the grid, then draws its values.
void grid_open(FormGrid *grid) {
    if (grid_hidden > 0 || grid_count >= GRID_STACK_SIZE) {
        grid_hidden++;
        return;
    }
    int r0 = header_row(grid);
    int x = 1;
    int f = r0 + 2;
    for (int j = 0; j < grid->count; j++) {
        GridColumn &col = grid->columns[j];
        col.column = x;
        x += col.width[0] + 1;
        int r = r0 + 2;
        for (int k = 0; k < cell_count(col); k++) {
            col.row[k] = r;
            r += 1;
            if (grid->flags & GRID_LINES)
                r += 1;
            if ((grid->flags & GRID_PAIRS) && (k % 2) == 1)
                r += 1;
        }
        if (j == grid->count - 1)
            f = r;
    }
    int w = grid->title ? text_length(grid->title) + 1 : 0;
    if (x > w)
        w = x;
    int hints = 0;
    while (hints < GRID_HINTS && grid->hints[hints]) {
        int len = text_length(grid->hints[hints]) + 2;
        if (len > w)
            w = len;
        hints++;
    }
    int h = f;
    if (grid->flags & GRID_BLANK_ROW)
        h += 1;
    h += hints;
    if (hints > 0)
        h += 1;
    if (hints > 0 && hints_go_lower(grid))
        h += 1;

    if (grid->left == -1)
        grid->left = (80 - w) / 2;
    if (grid->top == -1)
        grid->top = (25 - h) / 2;
    Window *win = window_create(grid->left, grid->top, grid->left + w - 1, grid->top + h - 1);
    grid->window = win;
    window_save_under(win);
    win->first_color = 37;
    win->second_color = 44;
    set_color(37, 44);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    window_draw_frame(win, FRAME_DOUBLE);
    if (grid->title) {
        line_at(win, 0, 2, LINE_RIGHT | LINE_DOUBLE, w);
        window_put_centered(win, 1, grid->title);
    }
    line_at(win, 0, r0 + 1, LINE_RIGHT, win->width);

    int last_header = -1;
    for (int j = 0; j < grid->count; j++)
        if (text_length(grid->columns[j].header) > 0)
            last_header = j;
    int e = r0 + 2;
    for (int j = 0; j < grid->count; j++) {
        GridColumn &col = grid->columns[j];
        int cells = cell_count(col);
        e = end_row(grid, col);
        if (j <= last_header)
            put_nonempty(win, col.column, r0, col.header, text_length(col.header), 37, 44);
        for (int k = 0; k + 1 < cells; k++) {
            if (grid->flags & GRID_LINES)
                line_at(win, 0, col.row[k] + 1, LINE_RIGHT, win->width);
            if ((grid->flags & GRID_PAIRS) && (k % 2) == 1)
                line_at(win, 0, col.row[k] + 1, LINE_RIGHT, win->width);
        }
        if (j == grid->count - 1)
            break;
        bool later_header = last_header > j;
        int start = later_header ? r0 - 1 : r0 + 1;
        int length;
        if (grid->flags & (GRID_TOP3 | GRID_TOP4))
            length = later_header ? e - 1 : e - 5;
        else if (grid->title)
            length = later_header ? e - 2 : e - 3;
        else
            length = later_header ? e + 1 : e - 1;
        line_at(win, col.column + col.width[0], start, LINE_DOWN, length);
    }
    int hint_row = hints_go_lower(grid) ? e + 1 : e;
    for (int i = 0; i < hints; i++)
        window_put_centered(win, hint_row + i, grid->hints[i]);
    if (hints > 0)
        line_at(win, 0, hint_row - 1, LINE_RIGHT | LINE_DOUBLE, win->width);
    grid_stack[grid_count++] = grid;
    grid_draw_values(grid);
}

// Draws every cell of every column.
void grid_draw_values(FormGrid *grid) {
    Window *win = grid->window;
    if (!win)
        return;
    for (int j = 0; j < grid->count; j++) {
        GridColumn &col = grid->columns[j];
        for (int k = 0; k < cell_count(col); k++) {
            char *value = col.value[k];
            int width = col.width[k];
            if (!value || width <= 0)
                continue;
            int choice = col.choice[k];
            if ((col.flags & GRID_CHOICE) && choice < 0)
                menu_shown_item_centered(col.menu[k], -choice - 1, value, width);
            else if (col.flags & GRID_CHOICE)
                menu_item_centered(col.menu[k], choice, value, width);
            // A secret stays masked even in a disabled cell.
            int mask = (col.flags & GRID_SECRET) ? 1 : 0;
            if ((col.flags & GRID_DISPLAY) || choice < 0)
                put_nonempty(win, col.column, col.row[k], value, width, 37, 44, mask);
            else
                put_nonempty(win, col.column, col.row[k], value, width, win->normal_color, 44, mask);
        }
    }
}

// Pops up the current cell's menu and takes the choice unless cancelled.
void grid_choose(FormGrid *grid) {
    GridColumn &col = grid->columns[grid->current];
    int k = col.current_cell;
    if (k < 0 || k >= cell_count(col) || disabled(col, k) || !col.menu[k])
        return;
    int result = menu_popup(col.menu[k], col.choice[k]);
    if (result != KEY_EXIT && result >= 0) {
        col.choice[k] = result;
        grid_draw_values(grid);
    }
}

// Runs the most recently opened grid until a key leaves it.
KeyCode grid_run() {
    if (grid_hidden > 0)
        return KEY_EXIT;
    if (grid_count == 0)
        return -1;
    FormGrid *grid = grid_stack[grid_count - 1];
    Window *win = grid->window;
    if (grid->count <= 0)
        return -1;
    bool poll = grid->flags & GRID_POLL;
    if (grid->current < 0 || grid->current >= grid->count)
        grid->current = 0;
    if (!focusable(grid->columns[grid->current])) {
        for (int j = 0; j < grid->count; j++) {
            if (focusable(grid->columns[j])) {
                grid->current = j;
                break;
            }
        }
    }
    if (!focusable(grid->columns[grid->current])) {
        // Nothing to stop on: the caller only wants a key.
        KeyCode key = poll ? poll_key() : get_key();
        return key == KEY_ESC ? KEY_EXIT : key;
    }
    {
        GridColumn &col = grid->columns[grid->current];
        if (col.current_cell < 0 || col.current_cell >= cell_count(col))
            col.current_cell = 0;
    }
    KeyCode key = -1;
    // Columns the run cannot stop on repeat the key that moved onto them;
    // after a whole round of them (every stop disabled on this row) the run
    // waits as on a disabled cell.
    int passed = 0;
    for (;;) {
        GridColumn &col = grid->columns[grid->current];
        int cells = cell_count(col);
        if (col.current_cell < 0 || col.current_cell >= cells)
            col.current_cell = 0;
        int k = col.current_cell;
        bool off = disabled(col, k);
        if (!focusable(col) && passed <= grid->count) {
            passed++;  // key stays the movement that came here
        } else if (!focusable(col) || off) {
            passed = 0;
            key = poll_key();
        } else if (col.flags & GRID_TEXT) {
            passed = 0;
            key = edit_field(win, col.column, col.row[k], col.value[k], col.width[k], 1, 44);
        } else if (col.flags & GRID_SECRET) {
            passed = 0;
            key = edit_secret_field(win, col.column, col.row[k], col.value[k], col.width[k], 1, 44);
        } else {
            passed = 0;
            draw_highlight(grid, col, k, win->highlight_color, -1);
            int cursor_row = (grid->flags & GRID_PAIRS) && k + 1 < cells ? col.row[k + 1] : col.row[k];
            goto_xy(win->left + col.column, win->top + cursor_row);
            if (poll) {
                key = poll_key();
                if (key == -1)
                    return -1;
            } else {
                key = get_key();
            }
            draw_highlight(grid, col, k, win->normal_color, 44);
        }
        bool choice = focusable(col) && (col.flags & GRID_CHOICE) && !off;
        switch (key) {
        case KEY_TAB:
        case KEY_RIGHT:
            move_column(grid, 1, k);
            break;
        case KEY_LEFT:
            move_column(grid, -1, k);
            break;
        case KEY_DOWN: {
            if (k == cells - 1 && (grid->flags & GRID_LEAVE))
                return KEY_DOWN;
            int n = k;
            for (int i = 0; i < cells; i++) {
                n = n + 1 >= cells ? 0 : n + 1;
                if (!disabled(col, n))
                    break;
            }
            if (grid->flags & GRID_PAIRS) {
                n++;
                if (n >= cells) {
                    if (grid->flags & GRID_LEAVE) {
                        col.current_cell = cells - 1;
                        return KEY_DOWN;
                    }
                    n = 0;
                }
            }
            col.current_cell = n;
            break;
        }
        case KEY_UP: {
            if (k == 0 && (grid->flags & GRID_LEAVE))
                return KEY_UP;
            int n = k;
            for (int i = 0; i < cells; i++) {
                n = n - 1 < 0 ? cells - 1 : n - 1;
                if (!disabled(col, n))
                    break;
            }
            if (grid->flags & GRID_PAIRS) {
                n--;
                if (n < 0) {
                    if (grid->flags & GRID_LEAVE) {
                        col.current_cell = 0;
                        return KEY_UP;
                    }
                    n = cells - 2 < 0 ? 0 : cells - 2;
                }
            }
            col.current_cell = n;
            break;
        }
        case KEY_SPACE:
            if (choice) {
                Menu *menu = col.menu[k];
                int next = col.choice[k] + 1;
                col.choice[k] = menu && next < menu->count ? next : 0;
                grid_draw_values(grid);
            }
            if (col.flags & GRID_ENDS)
                return KEY_ACCEPT;
            break;
        case KEY_ENTER:
            if (choice)
                grid_choose(grid);
            if (col.flags & GRID_ENDS)
                return KEY_ACCEPT;
            break;
        case KEY_ESC:
            return KEY_EXIT;
        default:
            if (key != -1 && focusable(col) && !off && (col.flags & GRID_SECRET))
                break;
            return key;
        }
    }
}

// Redraws what lay under the most recently opened grid and pops it.
void grid_close() {
    if (grid_hidden > 0) {
        grid_hidden--;
        return;
    }
    if (grid_count == 0)
        return;
    FormGrid *grid = grid_stack[--grid_count];
    if (grid->window) {
        window_restore_under(grid->window);
        window_release(grid->window);
    }
}
