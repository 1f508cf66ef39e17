// The port test screen: the grid of the ports' figures over the port test's
// engine.  Row and column numbers are those of the grid's window.
#include "monitor/porttest_screen.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "monitor/cell_text.h"
#include "monitor/help.h"
#include "monitor/keywait.h"
#include "platform/signals.h"
#include "porttest/porttest.h"
#include "porttest/sweep.h"
#include "screen/cells.h"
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

// Headings of the columns, two rows, of the figures and of the latency
// and pins (V).
const char *const test_headings[2][TEST_COLUMNS] = {
    {" Device", "Heard", "  Sent", "  Recv", " Lost", " Corr", "Par/Fr", " RTT ms", " Result"},
    {"  name", "", "", "", "", "", "", "min/av/mx", ""},
};
const char *const latency_headings[2][TEST_COLUMNS] = {
    {" Device", "RTT ms", "median", "  p99", "  max", " Rx/s", "Line/s", "  Share", " Pins"},
    {"  name", "   min", "", "", "", "", "", "", ""},
};

// The run shown, and the sweep it is a step of.
PortTestRun test;
PortTestSweep sweep;

// What the next run is asked to do; its time, speed, frame and load stay
// for the next opening of the screen.
PortTestOptions chosen;

// The board the screen was opened on, and the board whose ports it shows.
int screen_board;
int shown_board;

// True while the latency and pins are shown instead of the figures.
bool latency_view;

volatile sig_atomic_t stop_requested;

// The state line last drawn (window row 1).
char state_text[160];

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
    " + / -     longer, shorter test time    ", " Enter     start the test               ",
    " Esc, DEL  stop the test, or leave it   ", " S         speed, 300 up to the band's  ",
    " F         frame: 8N1, 8E1, 7E1 ...     ", " L         load: 90 % or the full rate  ",
    " A         test every board at once     ", " W         sweep every speed and frame  ",
    " V         figures, or latency and pins ", " PgUp,PgDn the boards of the run        ",
    " F1        this help                    ", nullptr,
};

// The interrupt (DEL) while the test runs: stop it.
void stop_on_interrupt(int)
{
    stop_requested = 1;
    signal_catch(SIGNAL_INTERRUPT, stop_on_interrupt);
}

// Takes room for the cells from the work buffer.
bool build_columns()
{
    for (int c = 0; c < TEST_COLUMNS; c++) {
        ColumnLayout layout = {GRID_DISPLAY | GRID_SKIP, "", test_widths[c], nullptr};
        if (!grid_column_build(test_columns[c], layout, PORTS_PER_BOARD, 1, work_alloc))
            return false;
    }
    return true;
}

// The pin verdict of a port for a cell of width characters.
void pins_cell(const PortFigures &f, char *text, int width)
{
    char full[48];
    pin_verdict(f, full, sizeof full);
    // "DSR does not follow DTR" as "DSR no follow" (the output it follows is
    // always the same one), "no lines driven" as "no lines".
    char *follow = strstr(full, " does not follow");
    if (static_cast<int>(strlen(full)) > width && follow != nullptr)
        snprintf(follow, sizeof full - static_cast<size_t>(follow - full), " no follow");
    while (static_cast<int>(strlen(full)) > width) {
        char *space = strrchr(full, ' ');
        if (space == nullptr)
            break;
        *space = '\0';
    }
    snprintf(text, static_cast<size_t>(width + 1), "%s", full);
}

// Fills the latency and pins cells of port p of the grid from f.
void fill_latency(int p, const PortFigures &f, bool finished)
{
    char text[48];
    format_ms(f.rtt_count > 0 ? f.rtt_min : -1, text, sizeof text);
    set_right(test_columns[1].value[p], test_widths[1], text);
    format_ms(f.rtt_median, text, sizeof text);
    set_right(test_columns[2].value[p], test_widths[2], text);
    format_ms(f.rtt_p99, text, sizeof text);
    set_right(test_columns[3].value[p], test_widths[3], text);
    format_ms(f.rtt_count > 0 ? f.rtt_max : -1, text, sizeof text);
    set_right(test_columns[4].value[p], test_widths[4], text);
    set_number_cell(test_columns[5].value[p], test_widths[5], f.bytes_per_second);
    set_number_cell(test_columns[6].value[p], test_widths[6], f.line_rate);
    snprintf(text, sizeof text, "%d %%", line_share(f));
    set_right(test_columns[7].value[p], test_widths[7], text);
    if (finished)
        pins_cell(f, text, test_widths[8] - 1);
    else
        text[0] = '\0';
    char padded[48];
    snprintf(padded, sizeof padded, " %s", text);
    set_cell(test_columns[8].value[p], test_widths[8], finished ? padded : "");
}

// Fills the cells of the ports of the board shown from their figures;
// running shows the verdict column empty.
void fill_cells(bool finished)
{
    int count = test.first[shown_board] < 0 ? 0 : test.count[shown_board];
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p >= count) {
            for (int c = 0; c < TEST_COLUMNS; c++)
                set_cell(test_columns[c].value[p], test_widths[c], c == 0 ? " -------- " : " ---");
            continue;
        }
        const PortTestPort &t = test.port[porttest_position(test, shown_board, p)];
        const PortFigures &f = t.fig;
        char text[48];
        snprintf(text, sizeof text, "%10s", t.name);
        set_cell(test_columns[0].value[p], test_widths[0], text);
        if (latency_view) {
            fill_latency(p, f, finished);
            continue;
        }
        format_heard(f, text, sizeof text);
        set_cell(test_columns[1].value[p], test_widths[1], text);
        set_number_cell(test_columns[2].value[p], test_widths[2], f.sent);
        set_number_cell(test_columns[3].value[p], test_widths[3], f.received);
        set_number_cell(test_columns[4].value[p], test_widths[4], f.lost);
        set_number_cell(test_columns[5].value[p], test_widths[5], f.corrupted);
        set_pair_cell(test_columns[6].value[p], test_widths[6], f.parity, f.framing);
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
            const char *h = latency_view ? latency_headings[r][c] : test_headings[r][c];
            w->cursor_col = test_columns[c].column;
            w->cursor_row = 3 + r;
            window_put_text(w, h, static_cast<int>(strlen(h)), COLOR_TEXT, COLOR_BACK, 0);
        }
}

// Writes text centred on window row, over a blank row.
void draw_centered_row(int row, const char *text)
{
    Window *w = test_grid.window;
    char blank[80];
    snprintf(blank, sizeof blank, "%-*s", inner_width(), "");
    window_put_centered(w, row, blank);
    window_put_centered(w, row, text);
}

// Writes the state line on window row 1.
void draw_state(const char *text)
{
    snprintf(state_text, sizeof state_text, "%s", text);
    draw_centered_row(1, text);
}

// The line of the run's settings on window row 2: speed, frame and load
// with their keys, then the keys of the other runs, or the board shown
// when the run has several.
void draw_settings()
{
    char line[96];
    int n = snprintf(line, sizeof line, "Speed %d <S>  Frame %s <F>  Load %d %% <L>  ", chosen.speed,
                     porttest_frames[chosen.frame].name, chosen.load);
    if (test.options.board == PORTTEST_ALL_BOARDS)
        snprintf(line + n, sizeof line - static_cast<size_t>(n), "Board #%d <PgUp/PgDn>", shown_board + 1);
    else
        snprintf(line + n, sizeof line - static_cast<size_t>(n), "W:Sweep  A:All  V:View");
    draw_centered_row(2, line);
}

// The state line before a run.
void draw_idle_state()
{
    char line[80];
    snprintf(line, sizeof line, "Port test Board #%d  Time %d sec <+/->  Enter:Start  Esc:Exit", screen_board + 1,
             chosen.seconds);
    draw_state(line);
    draw_settings();
}

// Draws the headings and the cells of the board shown again.
void redraw_ports(bool finished)
{
    draw_headings();
    draw_settings();
    fill_cells(finished);
    grid_draw_values(&test_grid);
}

// Shows the next (dir 1) or the previous (dir -1) board of the run.
bool page_board(int dir, bool finished)
{
    int b = porttest_next_board(test, shown_board, dir);
    if (b < 0)
        return false;
    shown_board = b;
    redraw_ports(finished);
    return true;
}

// Writes the report of the run; the line to show of it.
void write_report(char *shown, int capacity, bool stopped)
{
    int r = porttest_write_report(test);
    if (r == -1)
        snprintf(shown, static_cast<size_t>(capacity), "No report: %s", porttest_report_reason());
    else if (r < 0)
        snprintf(shown, static_cast<size_t>(capacity), "Report write error: %s", porttest_report_reason());
    else
        snprintf(shown, static_cast<size_t>(capacity), "%s  Report: %s", stopped ? "Stopped." : "Done.", test.report);
}

// Runs the test set up in test; false when it was stopped.  step, when
// not empty, leads the state line (a step of a sweep).
bool run_test(const char *step)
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
        bool redraw = false;
        if (input) {
            KeyCode k = poll_key();
            if (k == KEY_ESC || k == KEY_EXIT) {
                stopped = true;
                break;
            }
            if (k == KEY_PGDN || k == KEY_PGUP)
                redraw = page_board(k == KEY_PGDN ? 1 : -1, false);
            if (k == 'V' || k == 'v') {
                latency_view = !latency_view;
                draw_headings();
                redraw = true;
            }
        }
        int64_t elapsed = porttest_elapsed_ms(test);
        if (elapsed - shown >= 250 || redraw) {
            shown = elapsed;
            porttest_update(test);
            fill_cells(false);
            grid_draw_values(&test_grid);
            char line[96];
            snprintf(line, sizeof line, "%sTesting %lld of %d sec   Esc,DEL:Stop", step,
                     static_cast<long long>(elapsed / 1000), test.seconds);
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

// Sets the run up for board (0 to 3, or PORTTEST_ALL_BOARDS) as chosen,
// the screen's board shown.
void setup_run(int board)
{
    PortTestOptions o = chosen;
    o.board = board;
    porttest_setup(test, o);
    shown_board = screen_board;
}

// Runs one test of board (or every board) and shows how it ended; false
// when it was stopped.
bool run_once(int board)
{
    setup_run(board);
    redraw_ports(false);
    char line[160];
    bool finished = run_test("");
    write_report(line, sizeof line, !finished);
    draw_state(line);
    return finished;
}

// Runs a sweep of the screen's board: every speed of its band at every
// frame, the test's time shared among the steps; false when it was
// stopped.
bool run_sweep()
{
    PortTestOptions o = chosen;
    o.board = screen_board;
    sweep_plan_band(sweep, o);
    bool finished = true;
    for (int i = 0; i < sweep.steps && finished; i++) {
        porttest_setup(test, sweep_step_options(sweep, i));
        shown_board = screen_board;
        // How long the sweep still takes, this step's time included.
        char step[64];
        snprintf(step, sizeof step, "Step %d of %d %d %s, %s left  ", i + 1, sweep.steps, sweep.step[i].speed,
                 porttest_frames[sweep.step[i].frame].name, sweep_time_text(sweep_seconds(sweep, i)).c_str());
        finished = run_test(step);
        sweep_record(sweep, i, test);
        if (!finished)
            sweep_stop(sweep, i);
    }
    int passed = 0;
    for (int i = 0; i < sweep.steps; i++)
        passed += sweep.step[i].done && sweep.step[i].passed == sweep.step[i].ports;
    int r = sweep_write_report(sweep);
    char line[160];
    if (r == -1)
        snprintf(line, sizeof line, "No report: %s", porttest_report_reason());
    else if (r < 0)
        snprintf(line, sizeof line, "Report write error: %s", porttest_report_reason());
    else {
        snprintf(line, sizeof line, "%s %d/%d steps passed  Report: %s", finished ? "Done." : "Stopped.", passed,
                 sweep.steps, sweep.report);
        // Too long for the row: the report's name alone, in the reports'
        // directory the manual names.
        const char *name = strrchr(sweep.report, '/');
        if (static_cast<int>(strlen(line)) > inner_width() && name != nullptr)
            snprintf(line, sizeof line, "%s %d/%d steps passed  Report: %s", finished ? "Done." : "Stopped.", passed,
                     sweep.steps, name + 1);
    }
    draw_state(line);
    return finished;
}

// Moves the chosen speed to the next of the screen's board's band, the
// frame to the next frame, or the load between 90 % and the full rate.
void choose(KeyCode key)
{
    if (key == 'S' || key == 's') {
        int i = porttest_speed_find(chosen.speed) + 1;
        chosen.speed = porttest_speeds[i < porttest_band_speeds(screen_board) ? i : 0];
    } else if (key == 'F' || key == 'f') {
        chosen.frame = (chosen.frame + 1) % PORTTEST_FRAMES;
    } else {
        chosen.load = chosen.load == 100 ? PORTTEST_LOAD_DEFAULT : 100;
    }
    draw_settings();
}

}  // namespace

// Runs the port test screen.
void port_test_screen(int board)
{
    if (chosen.seconds < PORTTEST_TIME_MIN || chosen.seconds > PORTTEST_TIME_MAX)
        chosen = PortTestOptions{};
    // A speed beyond this board's band is its band's highest.
    int band = porttest_band_speeds(board);
    if (porttest_speed_find(chosen.speed) >= band)
        chosen.speed = porttest_speeds[band - 1];
    screen_board = board;
    setup_run(board);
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
    bool finished = false;
    int unrestored = 0;
    for (;;) {
        // Ports the driver did not take back are put back once it answers.
        int left = porttest_put_back(test);
        if (left != unrestored) {
            unrestored = left;
            char line[160];
            snprintf(line, sizeof line, "%s", state_text);
            if (left > 0)
                snprintf(line, sizeof line, "%.56s  %d not put back", state_text, left);
            draw_centered_row(1, line);
        }
        KeyCode key = -1;
        if (wait_key_input_ms(unrestored > 0 ? 250 : 1000))
            key = get_key();
        if (key == KEY_ESC || key == KEY_EXIT)
            break;
        switch (key) {
        case '+':
            if (chosen.seconds < PORTTEST_TIME_MAX)
                chosen.seconds += PORTTEST_TIME_STEP;
            draw_idle_state();
            break;
        case '-':
            if (chosen.seconds > PORTTEST_TIME_MIN)
                chosen.seconds -= PORTTEST_TIME_STEP;
            draw_idle_state();
            break;
        case 'S':
        case 's':
        case 'F':
        case 'f':
        case 'L':
        case 'l':
            choose(key);
            break;
        case 'V':
        case 'v':
            latency_view = !latency_view;
            redraw_ports(finished);
            break;
        case KEY_PGDN:
        case KEY_PGUP:
            page_board(key == KEY_PGDN ? 1 : -1, finished);
            break;
        case KEY_F1:
            show_key_help("[ Port test keys ]", test_help_lines);
            break;
        case 'A':
        case 'a':
            finished = run_once(PORTTEST_ALL_BOARDS);
            break;
        case 'W':
        case 'w':
            finished = run_sweep();
            break;
        case KEY_ENTER:
        case '\r':
        case KEY_ACCEPT:
            finished = run_once(board);
            break;
        default:
            break;
        }
    }
    work_release(mark);
    grid_close();
}
