// The port throughput monitor: the driver's port counters, the arithmetic of
// the figures shown, and the screen that samples and shows them.  Screen
// coordinates are those of the grid's window unless a name says otherwise.
#include "monitor/throughput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "monitor/help.h"
#include "monitor/keywait.h"
#include "monitor/porttest_screen.h"
#include "monitor/status.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "screen/grid.h"
#include "screen/msgbox.h"
#include "screen/window.h"
#include "system/registration.h"
#include "system/workbuf.h"

namespace {

constexpr int MONITOR_COLUMNS = 7;

// Cell widths of the seven columns: device, then count, interval and average
// for received and for transmitted characters.
constexpr int column_widths[MONITOR_COLUMNS] = {10, 10, 8, 8, 10, 8, 8};

// What a cell of a row beyond the board's ports shows, by cell width.
const char *dash_text(int width)
{
    return width == 10 ? " -------- " : " ------ ";
}

// A reading of one port's line error counts.
struct ErrorReading {
    bool known;  // the driver gave them
    uint32_t count[LINE_ERROR_KINDS];
};

// The state of the monitor, kept for the whole run.
struct MonitorState {
    PortCounters base;                         // reading at the last reset
    PortCounters previous;                     // reading at the previous refresh
    PortCounters current;                      // reading at the latest refresh
    int64_t received[MAX_PORTS];               // characters received since the reset
    int64_t transmitted[MAX_PORTS];            // characters transmitted since the reset
    int64_t reset_ms;                          // clock_ms at the last reset
    int64_t previous_ms;                       // clock_ms of the previous refresh (the reset's at a reset)
    int64_t sample_ms;                         // clock_ms of the latest refresh
    bool restart_due;                          // the next good reading starts the figures again
    int board;                                 // board shown, 0 to 3
    int ports;                                 // its number of ports
    int interval;                              // refresh interval in seconds
    bool counters_failed;                      // the last reading found no driver
    bool tell_failure;                         // the user has yet to be told so
    const char *failure;                       // what to tell: the node failed, or the driver is silent
    bool show_errors;                          // the grid shows the line error counts (E)
    ErrorReading error_base[PORTS_PER_BOARD];  // per port of the board: at the last reset
    ErrorReading error_prev[PORTS_PER_BOARD];  // at the previous refresh
};

MonitorState monitor;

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

// Message when the control node cannot be opened.
constexpr const char CONTROL_FAILURE[] = "Open /dev/q7a8 failure!";

// Message when the driver does not answer within the bound of a request.
constexpr const char DRIVER_SILENT[] = "driver not answering";

// Writes text into a cell buffer of width characters, padded with spaces.
void set_cell(char *cell, int width, const char *text)
{
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
    memcpy(cell, text, static_cast<size_t>(n));
    memset(cell + n, ' ', static_cast<size_t>(width - n));
    cell[width] = '\0';
}

// Writes a number into a cell buffer, right-aligned in its width.
void set_number_cell(char *cell, int width, int64_t value)
{
    char text[24];
    snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(value));
    set_cell(cell, width, text);
}

// Reads the counters into record; false when the driver cannot be reached.
// The first reading that finds no driver (again after it answered once more)
// is to be told to the user.
bool read_counters(PortCounters &record)
{
    if (read_port_counters(record) == 0) {
        monitor.counters_failed = false;
        return true;
    }
    if (!monitor.counters_failed) {
        monitor.tell_failure = true;
        monitor.failure = errno == ETIME ? DRIVER_SILENT : CONTROL_FAILURE;
    }
    monitor.counters_failed = true;
    return false;
}

// Takes record as the new base: every figure back to 0, the clock started
// again at now.
void start_figures(const PortCounters &record, int64_t now)
{
    monitor.base = record;
    monitor.previous = record;
    monitor.current = record;
    memset(monitor.received, 0, sizeof monitor.received);
    memset(monitor.transmitted, 0, sizeof monitor.transmitted);
    monitor.reset_ms = now;
    monitor.previous_ms = now;
    monitor.sample_ms = now;
}

// Writes a line error count into a cell: the count since the reset, and
// when it grew in the interval " +N" after it, right-aligned; the change
// is left out where both do not fit.
void set_error_cell(char *cell, int width, int64_t count, int64_t delta)
{
    char text[48];
    if (delta > 0)
        snprintf(text, sizeof text, "%lld +%lld", static_cast<long long>(count), static_cast<long long>(delta));
    if (delta <= 0 || static_cast<int>(strlen(text)) > width)
        snprintf(text, sizeof text, "%lld", static_cast<long long>(count));
    char padded[48];
    snprintf(padded, sizeof padded, "%*s", width, text);
    set_cell(cell, width, padded);
}

// The device pair text of port p (0 to 7) of the shown board.
void port_pair(int p, char *pair, int capacity)
{
    snprintf(pair, static_cast<size_t>(capacity), "tty%c1%d/%c1%d", 'e' + monitor.board, p + 1, 'E' + monitor.board,
             p + 1);
}

// Reads the line error counts of every port from the control node into
// readings of the shown board's ports; a port the driver gives none for, or
// every port when it cannot be asked or refuses, is not known.
void read_errors(ErrorReading readings[PORTS_PER_BOARD])
{
    LineErrorRecord record{};
    bool ok = read_line_errors(record) == 0;
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        int i = monitor.board * PORTS_PER_BOARD + p;
        readings[p] = ErrorReading{};
        readings[p].known = ok && p < monitor.ports && (record.known >> i & 1u);
        if (readings[p].known)
            memcpy(readings[p].count, record.counts[i], sizeof readings[p].count);
    }
}

// Takes the line error counts of the shown board's ports as the new base.
void reset_errors()
{
    read_errors(monitor.error_base);
    for (int p = 0; p < PORTS_PER_BOARD; p++)
        monitor.error_prev[p] = monitor.error_base[p];
}

// Reads the line error counts of the shown board's ports; fills the figure
// columns from them when they are shown.  A port whose driver refuses the
// request shows "n/a"; the first reading it gives after that, or one whose
// counts went back (the driver started again), is its new base.
void sample_errors()
{
    ErrorReading readings[PORTS_PER_BOARD];
    read_errors(readings);
    for (int p = 0; p < monitor.ports; p++) {
        ErrorReading cur = readings[p];
        ErrorReading &base = monitor.error_base[p];
        ErrorReading &prev = monitor.error_prev[p];
        bool back = false;
        for (int k = 0; k < LINE_ERROR_KINDS; k++)
            back = back || (cur.known && prev.known && counter_delta(cur.count[k], prev.count[k]) < 0);
        if (cur.known && (!base.known || back))
            base = prev = cur;
        if (cur.known && !prev.known)
            prev = cur;
        if (monitor.show_errors) {
            int64_t all = 0;
            for (int k = 0; k < LINE_ERROR_KINDS; k++) {
                char *cell = monitor_columns[k + 1].value[p];
                int width = column_widths[k + 1];
                if (!cur.known) {
                    set_cell(cell, width, width == 10 ? "       n/a" : "     n/a");
                    continue;
                }
                int64_t delta = counter_delta(cur.count[k], prev.count[k]);
                all += delta;
                set_error_cell(cell, width, static_cast<uint32_t>(cur.count[k] - base.count[k]), delta);
            }
            char *cell = monitor_columns[MONITOR_COLUMNS - 1].value[p];
            if (cur.known)
                set_number_cell(cell, column_widths[MONITOR_COLUMNS - 1], all);
            else
                set_cell(cell, column_widths[MONITOR_COLUMNS - 1], "     n/a");
        }
        prev = cur.known ? cur : prev;
        if (!cur.known)
            prev.known = false;
    }
}

// Takes a new base reading and starts the clock again.  Without a driver the
// figures start from 0 all the same, and its first good reading becomes the
// base.
void monitor_reset()
{
    PortCounters record = monitor.base;
    monitor.restart_due = !read_counters(record);
    start_figures(record, clock_ms());
    reset_errors();
}

// True when a count of the latest reading is below the previous one: the
// driver counts from 0 again.
bool counts_went_back()
{
    for (int i = 0; i < MAX_PORTS; i++)
        if (counter_delta(monitor.current.received[i], monitor.previous.received[i]) < 0 ||
            counter_delta(monitor.current.transmitted[i], monitor.previous.transmitted[i]) < 0)
            return true;
    return false;
}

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
        col = GridColumn{};
        col.flags = c == 0 ? GRID_ENDS : GRID_DISPLAY;
        col.header = "";
        col.cells = PORTS_PER_BOARD;
        for (int p = 0; p < PORTS_PER_BOARD; p++) {
            col.value[p] = static_cast<char *>(work_alloc(column_widths[c] + 1));
            if (!col.value[p])
                return false;
            col.width[p] = column_widths[c];
            set_cell(col.value[p], col.width[p], "");
        }
    }
    monitor_grid.current = 1;
    return true;
}

// Puts the device pairs of the shown board into column 1 and dashes into the
// rows beyond its ports; the cursor goes to port 1.
void fill_board_rows()
{
    monitor.ports = device_port_count(BoardConfig.boardType[monitor.board]);
    if (monitor.ports > PORTS_PER_BOARD)
        monitor.ports = PORTS_PER_BOARD;
    GridColumn &col = monitor_columns[0];
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p < monitor.ports) {
            char pair[16];
            port_pair(p, pair, sizeof pair);
            char text[16];
            snprintf(text, sizeof text, "%10s", pair);
            set_cell(col.value[p], col.width[p], text);
            col.choice[p] = 0;
        } else {
            set_cell(col.value[p], col.width[p], dash_text(col.width[p]));
            col.choice[p] = -1;
        }
    }
    col.current_cell = 0;
}

// Takes a reading and fills the figure columns from it.  A reading that
// fails changes no count; the one after it, or one whose counts went back,
// starts the figures again from 0.
void sample()
{
    int64_t now = clock_ms();
    if (!read_counters(monitor.current)) {
        monitor.current = monitor.previous;
        monitor.restart_due = true;
    } else if (monitor.restart_due || counts_went_back()) {
        monitor.restart_due = false;
        start_figures(monitor.current, now);
    }
    monitor.sample_ms = now;
    int64_t span = now - monitor.previous_ms;
    int64_t elapsed = now - monitor.reset_ms;
    int64_t rx_delta[MAX_PORTS], tx_delta[MAX_PORTS];
    for (int i = 0; i < MAX_PORTS; i++) {
        int64_t rx = monitor.received[i], tx = monitor.transmitted[i];
        counter_advance(monitor.received[i], monitor.previous.received[i], monitor.current.received[i]);
        counter_advance(monitor.transmitted[i], monitor.previous.transmitted[i], monitor.current.transmitted[i]);
        rx_delta[i] = monitor.received[i] - rx;
        tx_delta[i] = monitor.transmitted[i] - tx;
    }
    int first = monitor.board * PORTS_PER_BOARD;
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p >= monitor.ports) {
            for (int c = 1; c < MONITOR_COLUMNS; c++)
                set_cell(monitor_columns[c].value[p], column_widths[c], dash_text(column_widths[c]));
            continue;
        }
        int i = first + p;
        PortRates rx = port_rates(monitor.received[i], rx_delta[i], span, elapsed);
        PortRates tx = port_rates(monitor.transmitted[i], tx_delta[i], span, elapsed);
        const int64_t values[MONITOR_COLUMNS - 1] = {rx.count, rx.interval, rx.average,
                                                     tx.count, tx.interval, tx.average};
        if (!monitor.show_errors)
            for (int c = 1; c < MONITOR_COLUMNS; c++)
                set_number_cell(monitor_columns[c].value[p], column_widths[c], values[c - 1]);
    }
    monitor.previous = monitor.current;
    monitor.previous_ms = now;
    sample_errors();
}

// Draws the current port's cell highlighted, as the grid's run does, so
// that the port stays marked while the values change under it.
void draw_current_port()
{
    Window *w = monitor_grid.window;
    GridColumn &col = monitor_columns[0];
    int k = col.current_cell;
    if (!w || k < 0 || k >= monitor.ports || !col.value[k])
        return;
    w->cursor_col = col.column;
    w->cursor_row = col.row[k];
    window_put_text(w, col.value[k], col.width[k], w->highlight_color, -1, 0);
}

// Draws the fixed headings.
void draw_headings()
{
    Window *w = monitor_grid.window;
    const char *const *headings = monitor.show_errors ? error_headings : monitor_headings;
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
    format_time_line(line, sizeof line, ((clock_ms() - monitor.reset_ms) / 1000), monitor.board,
                     BoardConfig.boardType[monitor.board], monitor.interval);
    window_put_centered(w, 1, line);
}

// Shows the status view of the current port, following Page Up and Page Down
// to the neighbouring ports; the cursor stays on the port shown last.
void status_of_current_port()
{
    GridColumn &col = monitor_columns[0];
    int n = monitor.ports;
    int r = col.current_cell;
    if (r < 0 || r >= n)
        r = 0;
    for (;;) {
        int position = r == 0 ? 0 : r == n - 1 ? 1 : 2;
        int step = port_status_view(col.value[r], monitor.interval, position);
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

// The signed 32-bit difference of two counts.
int32_t counter_delta(uint32_t now, uint32_t then)
{
    return static_cast<int32_t>(now - then);
}

// Adds what was counted between two readings to the total.
bool counter_advance(int64_t &total, uint32_t previous, uint32_t current)
{
    int32_t delta = counter_delta(current, previous);
    if (delta < 0)
        return false;
    total += delta;
    return true;
}

// The count and throughputs of one direction of one port.
PortRates port_rates(int64_t total, int64_t delta, int64_t span_ms, int64_t elapsed_ms)
{
    // Within the first second after a reset both divide by one second: the
    // figures of the refresh that comes with the reset are its counts.
    if (elapsed_ms < 1000)
        elapsed_ms = 1000;
    if (span_ms < 1000 && elapsed_ms == 1000)
        span_ms = 1000;
    if (span_ms < 1)
        span_ms = 1;
    PortRates r;
    r.count = total;
    r.interval = delta * 1000 / span_ms;
    r.average = total * 1000 / elapsed_ms;
    return r;
}

// Formats the time line.
int format_time_line(char *buffer, int capacity, long elapsed, int board, int type, int interval)
{
    if (elapsed < 0)
        elapsed = 0;
    const char *name = type >= 0 && type <= BOARD_TYPE_MAX ? board_type_names[type] : board_type_names[0];
    char board_text[48];
    snprintf(board_text, sizeof board_text, " Board #%d Type: %s", board + 1, name);
    int n = snprintf(buffer, static_cast<size_t>(capacity), "Time[%02ld:%02ld:%02ld] %-30s Interval %d sec <+/->",
                     elapsed / 3600, (elapsed / 60) % 60, elapsed % 60, board_text, interval);
    if (n < 0)
        n = 0;
    return n < capacity ? n : capacity - 1;
}

// Runs the port monitor.
void port_monitor_screen()
{
    int board = next_board(-1, 1);
    if (board < 0) {
        notice("Not any RUVA serial board is installed !");
        return;
    }
    monitor.board = board;
    monitor.interval = MONITOR_INTERVAL_MIN;
    monitor.counters_failed = false;
    monitor.tell_failure = false;
    monitor.show_errors = false;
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
    memset(&monitor.base, 0, sizeof monitor.base);
    monitor_reset();
    bool due = true;
    for (;;) {
        if (due) {
            sample();
            grid_draw_values(&monitor_grid);
            draw_current_port();
            draw_time_line();
            due = false;
            // A key typed meanwhile (Esc while the driver kept it waiting)
            // goes first; the notice waits for the next refresh.
            if (monitor.tell_failure && !wait_key_input_ms(0)) {
                monitor.tell_failure = false;
                notice(monitor.failure);
            }
        }
        // Sleep until the next refresh is due (at most a second, for the
        // time line) unless a key comes first.
        int64_t next = monitor.sample_ms + monitor.interval * 1000LL;
        int64_t wait = next - clock_ms();
        if (wait > 1000)
            wait = 1000;
        KeyCode key = -1;
        if (wait_key_input_ms(static_cast<int>(wait)))
            key = grid_run();
        if (key == KEY_EXIT)
            break;
        switch (key) {
        case '+':
            if (monitor.interval < MONITOR_INTERVAL_MAX)
                monitor.interval++;
            draw_time_line();
            break;
        case '-':
            if (monitor.interval > MONITOR_INTERVAL_MIN)
                monitor.interval--;
            draw_time_line();
            break;
        case KEY_ACCEPT:
            status_of_current_port();
            due = true;
            break;
        case 'E':
        case 'e':
            monitor.show_errors = !monitor.show_errors;
            draw_headings();
            due = true;
            break;
        case 'T':
        case 't':
            port_test_screen(monitor.board);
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
            int next_b = next_board(monitor.board, key == KEY_PGDN ? 1 : -1);
            if (next_b >= 0) {
                monitor.board = next_b;
                fill_board_rows();
                monitor_reset();
                due = true;
            }
            break;
        }
        default:
            if (clock_ms() - monitor.sample_ms >= monitor.interval * 1000LL)
                due = true;
            break;
        }
        // The grid's run leaves the cell it stopped on unmarked.
        if (key >= 0 && !due)
            draw_current_port();
    }
    work_release(mark);
    grid_close();
}
