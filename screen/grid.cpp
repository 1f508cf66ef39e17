// Form grids: layout, drawing and the run over the caller's columns.
//
// FormGrid left/top are absolute screen coordinates; GridColumn column and
// row are relative to the grid window.  Open grids sit on the grid stack
// (screen/element.h): a grid opened past its 20 entries is not shown.
#include "screen/grid.h"

#include <cstring>

#include "screen/cell.h"
#include "screen/element.h"
#include "screen/kit_util.h"

static_assert(GRID_STACK_SIZE == ELEMENT_STACK_SIZE, "the grid stack is an element stack");

namespace {

ElementStack grid_stack;

// Number of cells of a column, limited to the record's sixteen.
int cell_count(const GridColumn &col)
{
    if (col.cells < 0)
        return 0;
    return col.cells > GRID_CELLS ? GRID_CELLS : col.cells;
}

// True when cell k of the column is disabled.
bool disabled(const GridColumn &col, int k)
{
    return k >= 0 && k < cell_count(col) && col.choice[k] < 0;
}

// True when the run can stop on the column.
bool focusable(const GridColumn &col)
{
    if (col.flags & (GRID_SKIP | GRID_DISPLAY) || cell_count(col) == 0)
        return false;
    return element_values_present(col.value, cell_count(col));
}

// Header row: 3 with a title, 1 without, plus the free rows of 0x08 / 0x40.
int header_row(const FormGrid *grid)
{
    int r0 = grid->title ? 3 : 1;
    if (grid->flags & GRID_TOP3)
        r0 += 3;
    if (grid->flags & GRID_TOP4)
        r0 += 4;
    return r0;
}

// The end row of a column: under its cells (and lines), plus the blank row.
int end_row(const FormGrid *grid, const GridColumn &col)
{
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
bool hints_go_lower(const FormGrid *grid)
{
    return (grid->flags & (GRID_BLANK_ROW | GRID_LINES | GRID_PAIRS)) == 0;
}

// Moves the current column by step over disabled cells of row k and aligns
// the columns that have as many cells as the column left.
void move_column(FormGrid *grid, int step, int k)
{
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

// Moves the current cell of the column from k by step (1 down, -1 up) over
// disabled cells, two at a time with pairs.  False when the move leaves the
// grid at its end instead (GRID_LEAVE).
bool move_cell(const FormGrid *grid, GridColumn &col, int k, int step)
{
    int cells = cell_count(col);
    bool leave = grid->flags & GRID_LEAVE;
    int end = step > 0 ? cells - 1 : 0;
    if (k == end && leave)
        return false;
    int n = k;
    for (int i = 0; i < cells; i++) {
        n += step;
        if (n >= cells)
            n = 0;
        if (n < 0)
            n = cells - 1;
        if (!disabled(col, n))
            break;
    }
    if (grid->flags & GRID_PAIRS) {
        n += step;
        if (n < 0 || n >= cells) {
            if (leave) {
                col.current_cell = end;
                return false;
            }
            n = step > 0 ? 0 : (cells - 2 < 0 ? 0 : cells - 2);
        }
    }
    col.current_cell = n;
    return true;
}

// Draws the frame, the title, the line under the headers and the hints.
void draw_frame(FormGrid *grid, const GridLayout &layout)
{
    Window *win = grid->window;
    window_draw_frame(win, FRAME_DOUBLE);
    if (grid->title) {
        line_at(win, 0, 2, LINE_RIGHT | LINE_DOUBLE, layout.width);
        window_put_centered(win, 1, grid->title);
    }
    line_at(win, 0, layout.header_row + 1, LINE_RIGHT, win->width);
}

// Draws the hints under the cells: from row end (one lower when the grid
// leaves no row for their separator) with the separator above them.
void draw_hints(FormGrid *grid, int hints, int end)
{
    Window *win = grid->window;
    int hint_row = hints_go_lower(grid) ? end + 1 : end;
    for (int i = 0; i < hints; i++)
        window_put_centered(win, hint_row + i, grid->hints[i]);
    if (hints > 0)
        line_at(win, 0, hint_row - 1, LINE_RIGHT | LINE_DOUBLE, win->width);
}

// Draws column j's header (when a header follows it or it has one), the
// lines between its cells and the vertical line to its right; returns the
// column's end row.
int draw_column(FormGrid *grid, int j, int last_header)
{
    Window *win = grid->window;
    GridColumn &col = grid->columns[j];
    int r0 = header_row(grid);
    int cells = cell_count(col);
    int e = end_row(grid, col);
    if (j <= last_header)
        put_nonempty(win, col.column, r0, col.header, text_length(col.header), COLOR_TEXT, COLOR_BACK);
    for (int k = 0; k + 1 < cells; k++) {
        if (grid->flags & GRID_LINES)
            line_at(win, 0, col.row[k] + 1, LINE_RIGHT, win->width);
        if ((grid->flags & GRID_PAIRS) && (k % 2) == 1)
            line_at(win, 0, col.row[k] + 1, LINE_RIGHT, win->width);
    }
    if (j == grid->count - 1)
        return e;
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
    return e;
}

// True when the run can stop on column j of the grid.
bool column_stoppable(const void *grid, int j)
{
    return focusable(static_cast<const FormGrid *>(grid)->columns[j]);
}

// The current cell k of the column as the cell run sees it.
CellStop cell_stop(const FormGrid *grid, const GridColumn &col, int k, bool poll)
{
    CellStop stop{};
    stop.win = grid->window;
    stop.kind = (col.flags & GRID_TEXT) ? CELL_TEXT : (col.flags & GRID_SECRET) ? CELL_SECRET : CELL_PLAIN;
    stop.column = col.column;
    stop.row = col.row[k];
    stop.value = col.value[k];
    stop.width = col.width[k];
    stop.cursor_row = col.row[k];
    if ((grid->flags & GRID_PAIRS) && k + 1 < cell_count(col)) {
        stop.pair_row = col.row[k + 1];
        stop.pair_value = col.value[k + 1];
        stop.pair_width = col.width[k + 1];
        stop.cursor_row = col.row[k + 1];
    }
    // A grid cell goes back to (normal, blue); a list cell goes back the
    // other way round.
    stop.plain_first = grid->window->normal_color;
    stop.plain_second = COLOR_BACK;
    stop.poll = poll;
    return stop;
}

// Acts on key at cell k of the current column.  True when the run ends, with
// result set.
bool grid_key(FormGrid *grid, GridColumn &col, int k, bool off, KeyCode key, KeyCode &result)
{
    bool stop = focusable(col) && !off;
    bool choice = stop && (col.flags & GRID_CHOICE);
    result = key;
    switch (key) {
    case KEY_TAB:
    case KEY_RIGHT:
        move_column(grid, 1, k);
        return false;
    case KEY_LEFT:
        move_column(grid, -1, k);
        return false;
    case KEY_DOWN:
    case KEY_UP:
        return !move_cell(grid, col, k, key == KEY_DOWN ? 1 : -1);
    case KEY_SPACE:
        if (choice) {
            col.choice[k] = cell_next_choice(col.menu[k], col.choice[k]);
            grid_draw_values(grid);
        }
        result = KEY_ACCEPT;
        return col.flags & GRID_ENDS;
    case KEY_ENTER:
        if (choice)
            grid_choose(grid);
        result = KEY_ACCEPT;
        return col.flags & GRID_ENDS;
    case KEY_ESC:
        result = KEY_EXIT;
        return true;
    default:
        // A secret cell keeps every other key.
        return !(key != -1 && stop && (col.flags & GRID_SECRET));
    }
}

}  // namespace

// Number of grids open.
int grid_depth()
{
    return element_depth(grid_stack);
}

// Works out the grid's geometry and its cells' places without drawing.
GridLayout grid_layout(FormGrid *grid)
{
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
    int hints = count_hints(grid->hints, GRID_HINTS, 2, w);
    int h = f;
    if (grid->flags & GRID_BLANK_ROW)
        h += 1;
    h += hints;
    if (hints > 0)
        h += 1;
    if (hints > 0 && hints_go_lower(grid))
        h += 1;
    int left = grid->left == -1 ? (80 - w) / 2 : grid->left;
    int top = grid->top == -1 ? (25 - h) / 2 : grid->top;
    return GridLayout{left, top, w, h, r0, hints};
}

// Lays out, draws and pushes the grid, then draws its values.
void grid_open(FormGrid *grid)
{
    if (!element_admit(grid_stack))
        return;
    GridLayout layout = grid_layout(grid);
    grid->left = layout.left;
    grid->top = layout.top;
    Window *win = window_create(grid->left, grid->top, grid->left + layout.width - 1, grid->top + layout.height - 1);
    grid->window = win;
    window_save_under(win);
    win->first_color = COLOR_TEXT;
    win->second_color = COLOR_BACK;
    set_color(COLOR_TEXT, COLOR_BACK);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    draw_frame(grid, layout);
    int last_header = -1;
    for (int j = 0; j < grid->count; j++)
        if (text_length(grid->columns[j].header) > 0)
            last_header = j;
    int end = layout.header_row + 2;
    for (int j = 0; j < grid->count; j++)
        end = draw_column(grid, j, last_header);
    draw_hints(grid, layout.hints, end);
    element_push(grid_stack, grid);
    grid_draw_values(grid);
}

// Draws every cell of every column.
void grid_draw_values(FormGrid *grid)
{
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
            // A choice cell shows the item of its table whose index is the
            // choice, also one past the items the menu offers.
            int choice = col.choice[k];
            if (col.flags & GRID_CHOICE)
                menu_shown_item_centered(col.menu[k], choice < 0 ? -choice - 1 : choice, value, width);
            // A secret stays masked even in a disabled cell.
            int mask = (col.flags & GRID_SECRET) ? 1 : 0;
            if ((col.flags & GRID_DISPLAY) || choice < 0)
                put_nonempty(win, col.column, col.row[k], value, width, COLOR_TEXT, COLOR_BACK, mask);
            else
                put_nonempty(win, col.column, col.row[k], value, width, win->normal_color, COLOR_BACK, mask);
        }
    }
}

// Pops up the current cell's menu and takes the choice unless cancelled.
void grid_choose(FormGrid *grid)
{
    GridColumn &col = grid->columns[grid->current];
    int k = col.current_cell;
    if (k < 0 || k >= cell_count(col) || disabled(col, k) || !col.menu[k])
        return;
    if (cell_popup(col.menu[k], col.choice[k]))
        grid_draw_values(grid);
}

// Runs the most recently opened grid until a key leaves it.
KeyCode grid_run()
{
    KeyCode result;
    FormGrid *grid = static_cast<FormGrid *>(element_top(grid_stack, result));
    if (!grid)
        return result;
    if (grid->count <= 0)
        return -1;
    bool poll = grid->flags & GRID_POLL;
    if (!element_find_stop(grid->current, grid->count, column_stoppable, grid))
        return element_only_key(poll);
    KeyCode key = -1;
    // Columns the run cannot stop on repeat the key that moved onto them;
    // after a whole round of them (every stop disabled on this row) the run
    // waits as on a disabled cell.
    int passed = 0;
    for (;;) {
        GridColumn &col = grid->columns[grid->current];
        if (col.current_cell < 0 || col.current_cell >= cell_count(col))
            col.current_cell = 0;
        int k = col.current_cell;
        bool off = disabled(col, k);
        if (!focusable(col) && passed <= grid->count) {
            passed++;  // key stays the movement that came here
        } else if (!focusable(col) || off) {
            passed = 0;
            key = poll_key();
        } else {
            passed = 0;
            key = cell_run(cell_stop(grid, col, k, poll));
            if (poll && key == -1)
                return -1;
        }
        if (grid_key(grid, col, k, off, key, result))
            return result;
    }
}

// Redraws what lay under the most recently opened grid and pops it.
void grid_close()
{
    FormGrid *grid = static_cast<FormGrid *>(element_pop(grid_stack));
    if (grid)
        element_close_window(grid->window);
}
