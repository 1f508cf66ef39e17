// The port test screen: the grid of the ports' figures over the port test's
// engine.  Row and column numbers are those of the grid's window.
#include "monitor/porttest_screen.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "monitor/help.h"
#include "monitor/keywait.h"
#include "monitor/porttest.h"
#include "platform/signals.h"
#include "screen/grid.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "system/flags.h"
#include "system/workbuf.h"

namespace {

constexpr int TEST_COLUMNS = 9;

// Cell widths: device, whom it heard, sent, received, lost, corrupted,
// parity/framing, round trip, result.
constexpr int test_widths[TEST_COLUMNS] = {10, 6, 6, 6, 5, 5, 6, 9, 14};

// Headings of the columns, two rows.
const char *const test_headings[2][TEST_COLUMNS] = {
    {" Device", "Heard", "  Sent", "  Recv", " Lost", " Corr", "Par/Fr", " RTT ms", " Result"},
    {"  name", "", "", "", "", "", "", "min/av/mx", ""},
};

// The run shown.
PortTestRun test;

volatile sig_atomic_t stop_requested;

GridColumn test_columns[TEST_COLUMNS];

FormGrid test_grid = {
    GRID_BLANK_ROW | GRID_TOP3 | GRID_POLL,
    -1,
    -1,
    TEST_COLUMNS,
    nullptr,
    0,
    nullptr,
    {"+,-:Time  Enter:Start  Esc,DEL:Stop  F1:Help", nullptr, nullptr, nullptr, nullptr},
    test_columns,
};

const char *const test_help_lines[] = {
    " + / -     longer, shorter test time    ",
    " Enter     start the test               ",
    " Esc, DEL  stop the test, or leave it   ",
    " F1        this help                    ",
    nullptr,
};

// The interrupt (DEL) while the test runs: stop it.
void stop_on_interrupt(int)
{
    stop_requested = 1;
    signal_catch(SIGNAL_INTERRUPT, stop_on_interrupt);
}

// Writes text into a cell, padded with spaces.
void set_cell(char *cell, int width, const char *text)
{
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
    memcpy(cell, text, static_cast<size_t>(n));
    memset(cell + n, ' ', static_cast<size_t>(width - n));
    cell[width] = '\0';
}

// Writes text right-aligned into a cell.
void set_right(char *cell, int width, const char *text)
{
    char buf[48];
    snprintf(buf, sizeof buf, "%*s", width, text);
    set_cell(cell, width, buf);
}

// Writes a number right-aligned into a cell.
void set_number(char *cell, int width, int64_t v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    set_right(cell, width, buf);
}

// Takes room for the cells from the work buffer.
bool build_columns()
{
    for (int c = 0; c < TEST_COLUMNS; c++) {
        GridColumn &col = test_columns[c];
        col = GridColumn{};
        col.flags = GRID_DISPLAY | GRID_SKIP;
        col.header = "";
        col.cells = PORTS_PER_BOARD;
        for (int p = 0; p < PORTS_PER_BOARD; p++) {
            col.value[p] = static_cast<char *>(work_alloc(test_widths[c] + 1));
            if (!col.value[p])
                return false;
            col.width[p] = test_widths[c];
            set_cell(col.value[p], col.width[p], "");
        }
    }
    return true;
}

// Fills the figure cells of the ports from their figures; running shows
// the verdict column empty.
void fill_cells(bool finished)
{
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p >= test.ports) {
            for (int c = 0; c < TEST_COLUMNS; c++)
                set_cell(test_columns[c].value[p], test_widths[c], c == 0 ? " -------- " : " ---");
            continue;
        }
        const PortFigures &f = test.port[p].fig;
        char text[48];
        snprintf(text, sizeof text, "%10s", test.port[p].name);
        set_cell(test_columns[0].value[p], test_widths[0], text);
        format_heard(f, text, sizeof text);
        set_cell(test_columns[1].value[p], test_widths[1], text);
        set_number(test_columns[2].value[p], test_widths[2], f.sent);
        set_number(test_columns[3].value[p], test_widths[3], f.received);
        set_number(test_columns[4].value[p], test_widths[4], f.lost);
        set_number(test_columns[5].value[p], test_widths[5], f.corrupted);
        snprintf(text, sizeof text, "%lld/%lld", static_cast<long long>(f.parity), static_cast<long long>(f.framing));
        set_right(test_columns[6].value[p], test_widths[6], text);
        format_rtt(f, text, sizeof text);
        set_right(test_columns[7].value[p], test_widths[7], text);
        if (finished)
            verdict_cell(f, text, test_widths[8] + 1);
        else
            text[0] = '\0';
        set_cell(test_columns[8].value[p], test_widths[8], text);
    }
}

// Columns inside the grid window's frame.
int inner_width()
{
    int inner = test_grid.window->right - test_grid.window->left - 1;
    return inner < 0 ? 0 : inner > 78 ? 78 : inner;
}

// Draws the headings over the columns.
void draw_headings()
{
    Window *w = test_grid.window;
    int inner = inner_width();
    char blank[80];
    memset(blank, ' ', static_cast<size_t>(inner));
    blank[inner] = '\0';
    for (int r = 0; r < 3; r++) {
        w->cursor_col = 1;
        w->cursor_row = 2 + r;
        window_put_text(w, blank, inner, COLOR_TEXT, COLOR_BACK, 0);
    }
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < TEST_COLUMNS; c++) {
            const char *h = test_headings[r][c];
            w->cursor_col = test_columns[c].column;
            w->cursor_row = 3 + r;
            window_put_text(w, h, static_cast<int>(strlen(h)), COLOR_TEXT, COLOR_BACK, 0);
        }
}

// Writes the state line on window row 1.
void draw_state(const char *text)
{
    Window *w = test_grid.window;
    char line[80];
    snprintf(line, sizeof line, "%-*s", inner_width(), "");
    window_put_centered(w, 1, line);
    window_put_centered(w, 1, text);
}

// The state line before a run.
void draw_idle_state()
{
    char line[80];
    snprintf(line, sizeof line, "Port test Board #%d  Time %d sec <+/->  Enter:Start  Esc:Exit", test.board + 1,
             test.seconds);
    draw_state(line);
}

// Writes the report of the run; the line to show of it.
void write_report(char *shown, int capacity, bool stopped)
{
    int r = porttest_write_report(test);
    if (r == -1)
        snprintf(shown, static_cast<size_t>(capacity), "Report %s refused", test.report);
    else if (r < 0)
        snprintf(shown, static_cast<size_t>(capacity), "Report %s write error", test.report);
    else
        snprintf(shown, static_cast<size_t>(capacity), "%s  Report: %s", stopped ? "Stopped." : "Done.", test.report);
}

// Runs the test; false when it was stopped.
bool run_test()
{
    stop_requested = 0;
    signal_catch(SIGNAL_INTERRUPT, stop_on_interrupt);
    porttest_start(test);
    int64_t shown = -1000;
    bool stopped = false;
    for (;;) {
        if (porttest_time_over(test))
            break;
        if (stop_requested) {
            stopped = true;
            break;
        }
        int64_t held = test.held_ms;
        int input = porttest_pass(test, key_fd, 10);
        // The notice that held the run took the interrupt signal back.
        if (test.held_ms != held)
            signal_catch(SIGNAL_INTERRUPT, stop_on_interrupt);
        if (input) {
            KeyCode k = poll_key();
            if (k == KEY_ESC || k == KEY_EXIT) {
                stopped = true;
                break;
            }
        }
        int64_t elapsed = porttest_elapsed_ms(test);
        if (elapsed - shown >= 250) {
            shown = elapsed;
            porttest_update(test);
            fill_cells(false);
            grid_draw_values(&test_grid);
            char line[80];
            snprintf(line, sizeof line, "Testing %lld of %d sec   Esc,DEL:Stop", static_cast<long long>(elapsed / 1000),
                     test.seconds);
            draw_state(line);
        }
    }
    if (stopped)
        porttest_stop(test);
    porttest_finish(test);
    if (program_interrupt_handler)
        signal_catch(SIGNAL_INTERRUPT, program_interrupt_handler);
    else
        signal_default(SIGNAL_INTERRUPT);
    fill_cells(!stopped);
    grid_draw_values(&test_grid);
    return !stopped;
}

}  // namespace

// Runs the port test screen.
void port_test_screen(int board)
{
    int seconds = test.seconds;
    if (seconds < PORTTEST_TIME_MIN || seconds > PORTTEST_TIME_MAX)
        seconds = PORTTEST_TIME_DEFAULT;
    porttest_prepare(test, board, seconds);
    uint32_t mark = work_mark();
    if (!build_columns()) {
        work_release(mark);
        return;
    }
    fill_cells(false);
    test_grid.left = -1;
    test_grid.top = -1;
    grid_open(&test_grid);
    draw_headings();
    draw_idle_state();
    for (;;) {
        KeyCode key = -1;
        if (wait_key_input_ms(1000))
            key = get_key();
        if (key == KEY_ESC || key == KEY_EXIT)
            break;
        switch (key) {
        case '+':
            if (test.seconds < PORTTEST_TIME_MAX)
                test.seconds += PORTTEST_TIME_STEP;
            draw_idle_state();
            break;
        case '-':
            if (test.seconds > PORTTEST_TIME_MIN)
                test.seconds -= PORTTEST_TIME_STEP;
            draw_idle_state();
            break;
        case KEY_F1:
            show_key_help("[ Port test keys ]", test_help_lines);
            break;
        case KEY_ENTER:
        case '\r':
        case KEY_ACCEPT: {
            char line[160];
            bool finished = run_test();
            write_report(line, sizeof line, !finished);
            draw_state(line);
            break;
        }
        default:
            break;
        }
    }
    work_release(mark);
    grid_close();
}
