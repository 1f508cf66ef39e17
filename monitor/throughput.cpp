// The port throughput monitor's screen: the grid of the engine's cells
// (monitor/throughput_sampling.h), its headings and time line, and the key
// loop that refreshes them.  Screen coordinates are those of the grid's
// window unless a name says otherwise.
#include "monitor/throughput.h"

#include <cstdio>
#include <cstring>

#include "config/boards.h"
#include "monitor/cell_text.h"
#include "monitor/help.h"
#include "monitor/keywait.h"
#include "monitor/porttest_screen.h"
#include "monitor/status.h"
#include "monitor/throughput_sampling.h"
#include "platform/clock.h"
#include "screen/cells.h"
#include "screen/grid.h"
#include "screen/msgbox.h"
#include "screen/window.h"
#include "system/workbuf.h"

namespace {

GridColumn monitor_columns[MONITOR_COLUMNS];

FormGrid monitor_grid = {
    GRID_BLANK_ROW | GRID_TOP3 | GRID_POLL,
    -1,
    -1,
    MONITOR_COLUMNS,
    nullptr,
    1,
    nullptr,
    {"PgUp,PgDn:More Ports  Home:Reset Count  Esc:Exit  Enter:Port Status", nullptr, nullptr, nullptr, nullptr},
    monitor_columns,
};

// The fixed headings on window rows 2 to 4.
const char *const monitor_headings[3] = {
    "           ----------- Rx ------------- ----------- Tx ------------",
    " Device    Char Count  Throughput(BPS)  Char Count  Throughput(BPS)",
    "  name       (bytes)  Interval  Average   (bytes)  Interval  Average",
};

// The headings of the line error counts (E), over the same columns.
const char *const error_headings[3] = {
    "           ---- Line errors since the reset (+ in the interval) ----",
    " Device       Framing   Parity  Overrun      Break BufOverr Interval",
    "  name                                                         (all)",
};

// The next board from board (exclusive) in direction step whose type is not
// 0, or -1.
int next_board(int board, int step)
{
    for (int b = board + step; b >= 0 && b < MAX_BOARDS; b += step)
        if (BoardConfig.boardType[b] != 0)
            return b;
    return -1;
}

// Takes room for the cells of every column from the work buffer and sets the
// columns up.  Returns false when the buffer has no room.
bool build_columns()
{
    for (int c = 0; c < MONITOR_COLUMNS; c++) {
        GridColumn &col = monitor_columns[c];
        ColumnLayout layout = {c == 0 ? GRID_ENDS : GRID_DISPLAY, "", column_widths[c], nullptr};
        if (!grid_column_build(col, layout, PORTS_PER_BOARD, 1, work_alloc))
            return false;
        for (int p = 0; p < PORTS_PER_BOARD; p++)
            throughput.cell[c][p] = col.value[p];
    }
    monitor_grid.current = 1;
    return true;
}

// Puts the device pairs of the shown board into column 1 and dashes into the
// rows beyond its ports; the cursor goes to port 1.
void fill_board_rows()
{
    fill_board_cells();
    GridColumn &col = monitor_columns[0];
    for (int p = 0; p < PORTS_PER_BOARD; p++)
        col.choice[p] = p < throughput.ports ? 0 : -1;
    col.current_cell = 0;
}

// Draws the current port's cell highlighted, as the grid's run does, so
// that the port stays marked while the values change under it.
void draw_current_port()
{
    Window *w = monitor_grid.window;
    GridColumn &col = monitor_columns[0];
    int k = col.current_cell;
    if (!w || k < 0 || k >= throughput.ports || !col.value[k])
        return;
    w->cursor_col = col.column;
    w->cursor_row = col.row[k];
    window_put_text(w, col.value[k], col.width[k], w->highlight_color, -1, 0);
}

// On a dark board, writes over its rows' figure cells why it is dark,
// wrapped at words across the rows of its ports.
void draw_dark_rows()
{
    Window *w = monitor_grid.window;
    if (!w || !throughput.dark || throughput.ports <= 0)
        return;
    const GridColumn &first = monitor_columns[1], &last = monitor_columns[MONITOR_COLUMNS - 1];
    int span = last.column + column_widths[MONITOR_COLUMNS - 1] - first.column;
    if (span <= 0 || span > SCREEN_COLS)
        return;
    char text[BOARD_REASON_SIZE + 32];
    snprintf(text, sizeof text, "Board dark: %s", throughput.dark_reason);
    const char *at = text;
    for (int p = 0; p < throughput.ports; p++) {
        char line[SCREEN_COLS + 1];
        next_wrapped_line(at, span, line);
        w->cursor_col = first.column;
        w->cursor_row = first.row[p];
        window_put_text(w, line, span, COLOR_TEXT, COLOR_BACK, 0);
    }
}

// Draws the fixed headings.
void draw_headings()
{
    Window *w = monitor_grid.window;
    const char *const *headings = throughput.show_errors ? error_headings : monitor_headings;
    for (int i = 0; i < 3; i++) {
        char line[SCREEN_COLS + 1];
        // Each heading fills the row, so that one replaces the other whole.
        snprintf(line, sizeof line, "%-68s", headings[i]);
        w->cursor_col = 1;
        w->cursor_row = 2 + i;
        window_put_text(w, line, static_cast<int>(strlen(line)), COLOR_TEXT, COLOR_BACK, 0);
    }
}

// Blanks window row 1 and writes the time line on it.
void draw_time_line()
{
    Window *w = monitor_grid.window;
    char blank[SCREEN_COLS + 1];
    int width = w->width - 2;
    if (width < 0)
        width = 0;
    if (width > SCREEN_COLS)
        width = SCREEN_COLS;
    memset(blank, ' ', static_cast<size_t>(width));
    blank[width] = '\0';
    window_put_centered(w, 1, blank);
    char line[128];
    format_time_line(line, sizeof line, ((clock_ms() - throughput.reset_ms) / 1000), throughput.board,
                     BoardConfig.boardType[throughput.board], throughput.interval);
    window_put_centered(w, 1, line);
}

// Shows the status view of the current port, following Page Up and Page Down
// to the neighbouring ports; the cursor stays on the port shown last.
void status_of_current_port()
{
    GridColumn &col = monitor_columns[0];
    int n = throughput.ports;
    int r = col.current_cell;
    if (r < 0 || r >= n)
        r = 0;
    for (;;) {
        int position = r == 0 ? 0 : r == n - 1 ? 1 : 2;
        int step = port_status_view(col.value[r], throughput.interval, position);
        if (step == -1 && r > 0)
            r--;
        else if (step == 1 && r < n - 1)
            r++;
        else
            break;
    }
    col.current_cell = r;
}

}  // namespace

// Runs the port monitor.
void port_monitor_screen()
{
    int board = next_board(-1, 1);
    if (board < 0) {
        notice("Not any RUVA serial board is installed !");
        return;
    }
    throughput.board = board;
    throughput.interval = MONITOR_INTERVAL_MIN;
    throughput.counters_failed = false;
    throughput.tell_failure = false;
    throughput.show_errors = false;
    uint32_t mark = work_mark();
    if (!build_columns()) {
        work_release(mark);
        return;
    }
    fill_board_rows();
    monitor_grid.left = -1;
    monitor_grid.top = -1;
    grid_open(&monitor_grid);
    draw_headings();
    // Figures of an earlier opening are not this one's.
    memset(&throughput.base, 0, sizeof throughput.base);
    monitor_reset();
    bool due = true;
    for (;;) {
        if (due) {
            monitor_sample();
            grid_draw_values(&monitor_grid);
            draw_current_port();
            draw_dark_rows();
            draw_time_line();
            due = false;
            // A key typed meanwhile (Esc while the driver kept it waiting)
            // goes first; the notice waits for the next refresh.
            // Esc at the notice leaves the monitor, as Esc anywhere in it.
            if (throughput.tell_failure && !wait_key_input_ms(0)) {
                throughput.tell_failure = false;
                KeyCode k = notice(throughput.failure);
                if (k == KEY_ESC || k == KEY_EXIT)
                    break;
            }
        }
        // Sleep until the next refresh is due (at most a second, for the
        // time line) unless a key comes first.
        int64_t wait = monitor_next_due_ms() - clock_ms();
        if (wait > 1000)
            wait = 1000;
        KeyCode key = -1;
        if (wait_key_input_ms(static_cast<int>(wait)))
            key = grid_run();
        if (key == KEY_EXIT)
            break;
        switch (key) {
        case '+':
            if (throughput.interval < MONITOR_INTERVAL_MAX)
                throughput.interval++;
            draw_time_line();
            break;
        case '-':
            if (throughput.interval > MONITOR_INTERVAL_MIN)
                throughput.interval--;
            draw_time_line();
            break;
        case KEY_ACCEPT:
            status_of_current_port();
            due = true;
            break;
        case 'E':
        case 'e':
            throughput.show_errors = !throughput.show_errors;
            draw_headings();
            due = true;
            break;
        case 'T':
        case 't':
            port_test_screen(throughput.board);
            due = true;
            break;
        case KEY_F1:
            show_key_help("[ Port monitor keys ]", monitor_help_lines);
            break;
        case KEY_HOME:
            monitor_reset();
            due = true;
            break;
        case KEY_PGDN:
        case KEY_PGUP: {
            int next_b = next_board(throughput.board, key == KEY_PGDN ? 1 : -1);
            if (next_b >= 0) {
                throughput.board = next_b;
                fill_board_rows();
                monitor_reset();
                due = true;
            }
            break;
        }
        default:
            if (clock_ms() >= monitor_next_due_ms())
                due = true;
            break;
        }
        // The grid's run leaves the cell it stopped on unmarked.
        if (key >= 0 && !due) {
            draw_current_port();
            draw_dark_rows();
        }
    }
    work_release(mark);
    grid_close();
}
