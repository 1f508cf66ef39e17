// Selection lists: layout, drawing and the run over the caller's rows.
//
// SelectList left/top are absolute screen coordinates; ListRow column and row
// are relative to the list window.  Open lists sit on the list stack
// (screen/element.h): a list opened past its 20 entries is not shown.
#include "screen/list.h"

#include <cstring>

#include "screen/cell.h"
#include "screen/element.h"
#include "screen/kit_util.h"

static_assert(LIST_STACK_SIZE == ELEMENT_STACK_SIZE, "the list stack is an element stack");

namespace {

ElementStack list_stack;

// Like put_at, but does nothing at all when text is null.
void put_value(Window *w, int col, int row, const char *text, int count, int first, int second, int mask = 0)
{
    if (!text)
        return;
    put_at(w, col, row, text, count, first, second, mask);
}

// Number of cells of a row, limited to the record's ten.
int cell_count(const ListRow &row)
{
    if (row.cells < 0)
        return 0;
    return row.cells > LIST_CELLS ? LIST_CELLS : row.cells;
}

// True when the run can stop on the row.
bool focusable(const ListRow &row)
{
    if (row.flags & (LIST_SEPARATOR | LIST_DISPLAY) || cell_count(row) == 0)
        return false;
    return element_values_present(row.value, cell_count(row));
}

// Moves the current row by step (wrapping) and aligns the cells of the rows
// that have as many cells as the row left.
void move_row(SelectList *list, int step, int c0)
{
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

// Draws row i's label and the lines left of its cells on window row r, and
// the line under it with separators; returns the next row's window row.
int draw_row(SelectList *list, int i, int r)
{
    Window *win = list->window;
    ListRow &row = list->rows[i];
    if (row.flags & LIST_SEPARATOR) {
        line_at(win, 0, r, LINE_RIGHT, win->width);
        return r + 1;
    }
    int label = text_length(row.label);
    if (label > 0)
        put_value(win, 1, r, row.label, label, COLOR_TEXT, COLOR_BACK);
    for (int c = 0; c < cell_count(row); c++)
        line_at(win, row.column[c] - 1, r - 1, LINE_DOWN, 3);
    if (!list->separators)
        return r + 1;
    if (i != list->count - 1)
        line_at(win, 0, r + 1, LINE_RIGHT, win->width);
    return r + 2;
}

// Draws the frame, the title, the rows and the hints below them.
void draw_frame(SelectList *list, const ListLayout &layout)
{
    Window *win = list->window;
    window_draw_frame(win, FRAME_DOUBLE);
    if (list->title) {
        line_at(win, 0, 2, LINE_RIGHT | LINE_DOUBLE, layout.width + 1);
        window_put_centered(win, 1, list->title);
    }
    int r = layout.first_row;
    for (int i = 0; i < list->count; i++)
        r = draw_row(list, i, r);
    int hint_row = list->separators ? r : r + 1;
    for (int i = 0; i < layout.hints; i++)
        window_put_centered(win, hint_row + i, list->hints[i]);
    if (layout.hints > 0)
        line_at(win, 0, hint_row - 1, LINE_RIGHT | LINE_DOUBLE, win->width);
}

// True when the run can stop on row i of the list.
bool row_stoppable(const void *list, int i)
{
    return focusable(static_cast<const SelectList *>(list)->rows[i]);
}

// Cell c0 of the row as the cell run sees it.
CellStop cell_stop(const SelectList *list, const ListRow &row, int c0)
{
    CellStop stop{};
    stop.win = list->window;
    stop.kind = (row.flags & LIST_TEXT) ? CELL_TEXT : (row.flags & LIST_SECRET) ? CELL_SECRET : CELL_PLAIN;
    stop.column = row.column[c0];
    stop.row = row.row;
    stop.value = row.value[c0];
    stop.width = row.width[c0];
    stop.cursor_row = row.row;
    // A list cell goes back to (blue, normal), the other way round from a
    // grid cell: meant, the console shows it the same.
    stop.plain_first = COLOR_BACK;
    stop.plain_second = list->window->normal_color;
    stop.draw_empty = true;
    return stop;
}

// Acts on key at cell c0 of the current row; move is the row movement that
// passes over rows the run cannot stop on.  True when the run ends, with
// result set.
bool list_key(SelectList *list, ListRow &row, int c0, KeyCode key, KeyCode &move, KeyCode &result)
{
    int cells = cell_count(row);
    bool choice = focusable(row) && (row.flags & LIST_CHOICE);
    result = key;
    switch (key) {
    case KEY_TAB:
    case KEY_RIGHT:
        row.current_cell = c0 + 1 >= cells ? 0 : c0 + 1;
        if (choice) {
            move_row(list, 1, c0);
            move = KEY_DOWN;
        }
        return false;
    case KEY_LEFT:
        row.current_cell = c0 - 1 < 0 ? (cells > 0 ? cells - 1 : 0) : c0 - 1;
        return false;
    case KEY_DOWN:
    case KEY_UP:
        move_row(list, key == KEY_DOWN ? 1 : -1, c0);
        move = key;
        return false;
    case KEY_SPACE:
        if (choice) {
            row.choice[c0] = cell_next_choice(row.menu[c0], row.choice[c0]);
            list_draw_values(list);
        }
        result = KEY_ACCEPT;
        return row.flags & LIST_ENDS;
    case KEY_ENTER:
    case KEY_ACCEPT:
        if (choice)
            list_choose(list);
        result = KEY_ACCEPT;
        if (row.flags & LIST_ENDS)
            return true;
        if (row.flags & LIST_SECRET) {
            move_row(list, 1, c0);
            move = KEY_DOWN;
        }
        return false;
    case KEY_ESC:
        result = KEY_EXIT;
        return true;
    default:
        return true;
    }
}

}  // namespace

// Number of lists open.
int list_depth()
{
    return element_depth(list_stack);
}

// Works out the list's geometry and its rows' places without drawing.
ListLayout list_layout(SelectList *list)
{
    int w = list->title ? text_length(list->title) + 1 : 0;
    int r0 = list->title ? 3 : 1;
    int h = list->title ? list->count + 2 : list->count;
    int r = r0;
    for (int i = 0; i < list->count; i++) {
        ListRow &row = list->rows[i];
        row.row = r;
        if (row.flags & LIST_SEPARATOR) {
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
        r += list->separators ? 2 : 1;
        h += list->separators ? 1 : 0;
    }
    if (!list->separators)
        h += 1;
    int hints = count_hints(list->hints, LIST_HINTS, 2, w);
    if (hints > 0)
        h += hints + 1;
    return ListLayout{list->left == -1 ? (80 - w) / 2 : list->left, w, h, r0, hints};
}

// Lays out and draws frame, title, labels, lines and hints; pushes the list.
void list_open(SelectList *list)
{
    if (!element_admit(list_stack))
        return;
    ListLayout layout = list_layout(list);
    element_push(list_stack, list);
    list->left = layout.left;
    Window *win = window_create(list->left, list->top, list->left + layout.width, list->top + layout.height);
    list->window = win;
    window_save_under(win);
    set_color(win->first_color, win->second_color);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    draw_frame(list, layout);
}

// Draws every value cell of every row.
void list_draw_values(SelectList *list)
{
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
                put_value(win, row.column[c], row.row, value, width, COLOR_TEXT, COLOR_BACK);
            else if (row.flags & LIST_SECRET)
                put_value(win, row.column[c], row.row, value, width, COLOR_TEXT, COLOR_BACK, 1);
            else
                put_value(win, row.column[c], row.row, value, width, COLOR_FIELD, COLOR_BACK);
        }
    }
}

// Pops up the current cell's menu and takes the choice unless cancelled.
void list_choose(SelectList *list)
{
    ListRow &row = list->rows[list->current];
    int c = row.current_cell;
    Menu *menu = row.menu[c];
    if (!menu)
        return;
    if (cell_popup(menu, row.choice[c]))
        list_draw_values(list);
}

// Runs the most recently opened list until a key leaves it.
KeyCode list_run()
{
    KeyCode result;
    SelectList *list = static_cast<SelectList *>(element_top(list_stack, result));
    if (!list)
        return result;
    if (list->count <= 0)
        return -1;
    if (!element_find_stop(list->current, list->count, row_stoppable, list))
        return element_only_key(false);
    // The row movement that brought the run here: rows it cannot stop on are
    // passed over by repeating it.
    KeyCode move = KEY_DOWN;
    for (;;) {
        ListRow &row = list->rows[list->current];
        if (row.current_cell < 0 || row.current_cell >= cell_count(row))
            row.current_cell = 0;
        int c0 = row.current_cell;
        KeyCode key = focusable(row) ? cell_run(cell_stop(list, row, c0)) : move;
        if (list_key(list, row, c0, key, move, result))
            return result;
    }
}

// Redraws what lay under the most recently opened list and pops it.
void list_close()
{
    SelectList *list = static_cast<SelectList *>(element_pop(list_stack));
    if (list)
        element_close_window(list->window);
}
