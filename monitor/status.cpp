// The port status view: reading one port's settings, modem inputs and queue
// counts, and the list that shows them.  Row and column numbers are those of
// the list's window.
#include "monitor/status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "monitor/cell_text.h"
#include "monitor/help.h"
#include "monitor/keywait.h"
#include "monitor/port_figures.h"
#include "platform/device.h"
#include "platform/termio.h"
#include "screen/cells.h"
#include "screen/colors.h"
#include "screen/keyboard.h"
#include "screen/list.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "system/driver_counts.h"
#include "system/ports.h"
#include "system/workbuf.h"

const char *const speed_list[SPEED_COUNT] = {
    "50", "75", "110", "134", "150", "200", "300", "600", "1200", "1800", "2400", "4800", "9600", "19200", "38400",
};

namespace {

constexpr int STATUS_ROWS = 10;

// Rows of the view, in order.
enum StatusRow { ROW_DEVICE, ROW_SPEED, ROW_PARITY, ROW_DATA, ROW_STOP, ROW_CTS, ROW_DSR, ROW_DCD, ROW_INQ, ROW_OUTQ };

const char *const status_labels[STATUS_ROWS] = {
    " Device Name  ", " Baud Rate    ", " Parity       ", " Data Bits    ", " Stop Bits    ",
    " CTS          ", " DSR          ", " DCD          ", " Input Queue  ", " Output Queue ",
};

ListRow status_rows[STATUS_ROWS];

SelectList status_list = {
    0,
    -1,
    6,
    STATUS_ROWS,
    "Port Status",
    0,
    nullptr,
    {"PgDn:Next  PgUp:Prev ", " Esc:Exit ", nullptr, nullptr, nullptr},
    status_rows,
};

// Message when the driver does not answer within the bound of a request.
constexpr const char DRIVER_SILENT[] = "driver not answering";

// Set when a request of the last reading found the driver not answering.
bool driver_silent = false;

// Formats a number into a value cell: "  %9d   ", cut to the cell.
void format_status_number(char *cell, int32_t value)
{
    char text[32];
    snprintf(text, sizeof text, "  %9d   ", static_cast<int>(value));
    set_cell(cell, STATUS_CELL_WIDTH, text);
}

// Takes the cells of the rows from the work buffer.  Returns false when the
// buffer has no room.
bool build_status_rows()
{
    for (int i = 0; i < STATUS_ROWS; i++)
        if (!list_row_build(status_rows[i], LIST_DISPLAY, status_labels[i], 1, STATUS_CELL_WIDTH, 1, work_alloc))
            return false;
    status_list.left = -1;
    return true;
}

// Break lengths of the keys B and L, in milliseconds.
constexpr int BREAK_MS = 250;
constexpr int LONG_BREAK_MS = 2000;

// Screen row of the result line, below the list.
constexpr int RESULT_ROW = 23;

// The result line of the view's last action, or the port's DTR and RTS
// (null while none was shown).
Window *result_window = nullptr;

// The port's DTR and RTS as the last reading found them ("" when the driver
// does not tell them).
char modem_text[32];

// Shows text in the result line below the list, opened the first time.
void show_result(const char *text)
{
    Window *list = status_list.window;
    if (!list)
        return;
    if (!result_window) {
        result_window = window_create(list->left, RESULT_ROW, list->right, RESULT_ROW);
        window_save_under(result_window);
    }
    char blank[81];
    int width = result_window->width < 80 ? result_window->width : 80;
    memset(blank, ' ', static_cast<size_t>(width));
    blank[width] = '\0';
    result_window->cursor_col = 0;
    result_window->cursor_row = 0;
    window_put_text(result_window, blank, width, COLOR_TEXT, COLOR_BACK, 0);
    // Cut short of the last column: text reaching it would wrap and scroll
    // the one row away.
    char shown[81];
    snprintf(shown, sizeof shown, "%.*s", width - 1, text);
    window_put_centered(result_window, 0, shown);
}

// Removes the result line.
void close_result()
{
    if (!result_window)
        return;
    window_restore_under(result_window);
    window_release(result_window);
    result_window = nullptr;
}

// The text of a port's DTR and RTS.
void describe_modem_out(int32_t lines, char *text, int capacity)
{
    snprintf(text, static_cast<size_t>(capacity), "DTR %s   RTS %s", (lines & MODEM_DTR) ? "ON " : "OFF",
             (lines & MODEM_RTS) ? "ON " : "OFF");
}

// Carries out one of the keys B, L, D and R on the port and puts what came
// of it into result.
void port_action(const char *device_pair, KeyCode key, char *result, int capacity)
{
    while (*device_pair == ' ')
        device_pair++;
    int fd = open_port_node(device_pair);
    if (fd < 0) {
        snprintf(result, static_cast<size_t>(capacity), "Device %.10s open fail", device_pair);
        return;
    }
    if (key == 'B' || key == 'L') {
        int32_t ms = key == 'B' ? BREAK_MS : LONG_BREAK_MS;
        bool ok = device_request(fd, REQ_SEND_BREAK, key == 'B' ? 2 : 4, sizeof ms, &ms) >= 0;
        if (ok)
            snprintf(result, static_cast<size_t>(capacity), "%s sent",
                     key == 'B' ? "Break (0.25 s)" : "Long break (2 s)");
        else
            snprintf(result, static_cast<size_t>(capacity), "%s: %s", key == 'B' ? "Break" : "Long break",
                     errno == ETIME ? DRIVER_SILENT : "driver refused");
    } else {
        int32_t lines = 0;
        int bit = key == 'D' ? MODEM_DTR : MODEM_RTS;
        bool ok = device_request(fd, REQ_MODEM_OUT, 2, sizeof lines, &lines) >= 0;
        if (ok) {
            lines ^= bit;
            ok = device_request(fd, REQ_SET_MODEM_OUT, 2, sizeof lines, &lines) >= 0;
        }
        if (ok)
            describe_modem_out(lines, result, capacity);
        else
            snprintf(result, static_cast<size_t>(capacity), "%s: %s", key == 'D' ? "DTR" : "RTS",
                     errno == ETIME ? DRIVER_SILENT : "driver refused");
    }
    device_close(fd);
}

// True while the result line tells that the driver is not answering.
bool silence_shown = false;

// Reads the port and, when it could, draws the values and, unless the
// result line shows what a key just did (keep_result), the port's DTR and
// RTS in it; a driver that did not answer is told in the result line until
// it answers again.  Returns 0 or -1.
int refresh_status(const char *device_pair, bool keep_result)
{
    if (read_port_status(device_pair) != 0)
        return -1;
    list_draw_values(&status_list);
    if (driver_silent) {
        show_result(DRIVER_SILENT);
        silence_shown = true;
    } else {
        if (!keep_result && modem_text[0])
            show_result(modem_text);
        else if (silence_shown && !keep_result)
            close_result();
        silence_shown = false;
    }
    return 0;
}

// The board (0 to 3) of a device pair ("ttyf11/F11"), or -1.
int board_of_pair(const char *device_pair)
{
    if (strncmp(device_pair, "tty", 3) != 0)
        return -1;
    for (int b = 0; b < MAX_BOARDS; b++)
        if (device_pair[3] == board_letter(b))
            return b;
    return -1;
}

// When the port's board is dark, fills the view's value cells with why,
// wrapped at words down the rows where its figures would be, and returns
// true.
bool show_dark_board(const char *device_pair)
{
    char reason[BOARD_REASON_SIZE];
    if (!board_dark_reason(board_of_pair(device_pair), reason, sizeof reason))
        return false;
    modem_text[0] = '\0';
    if (!status_rows[ROW_OUTQ].value[0])
        return true;  // no view open: nothing to fill
    char cell[32];
    snprintf(cell, sizeof cell, "  %10.10s  ", device_pair);
    set_cell(status_rows[ROW_DEVICE].value[0], STATUS_CELL_WIDTH, cell);
    char text[BOARD_REASON_SIZE + 16];
    snprintf(text, sizeof text, "Board dark: %s", reason);
    const char *at = text;
    for (int row = ROW_SPEED; row < STATUS_ROWS; row++) {
        char line[STATUS_CELL_WIDTH + 1];
        next_wrapped_line(at, STATUS_CELL_WIDTH - 2, line);
        snprintf(cell, sizeof cell, "  %s", line);
        set_cell(status_rows[row].value[0], STATUS_CELL_WIDTH, cell);
    }
    return true;
}

}  // namespace

// The texts of the line settings in cflag.
void describe_line_settings(uint32_t cflag, PortStatusTexts &out)
{
    int32_t rate = line_rate(cflag);
    if (rate < 0)
        snprintf(out.speed, sizeof out.speed, "?");
    else
        snprintf(out.speed, sizeof out.speed, "%d", static_cast<int>(rate));
    const char *parity = !(cflag & TIO_PARENB) ? " None " : (cflag & TIO_PARODD) ? " Odd  " : " Even ";
    snprintf(out.parity, sizeof out.parity, "%s", parity);
    uint32_t size = cflag & TIO_CSIZE;
    const char *bits = size == TIO_CS5 ? " 5 " : size == TIO_CS6 ? " 6 " : size == TIO_CS7 ? " 7 " : " 8 ";
    snprintf(out.data_bits, sizeof out.data_bits, "%s", bits);
    snprintf(out.stop_bits, sizeof out.stop_bits, "%s", (cflag & TIO_CSTOPB) ? " 2 " : " 1 ");
}

// Formats a text into a value cell.
void format_status_cell(char *cell, const char *text)
{
    char buf[64];
    snprintf(buf, sizeof buf, "  %9s   ", text);
    set_cell(cell, STATUS_CELL_WIDTH, buf);
}

// Reads one port into the view's cells.
int read_port_status(const char *device_pair)
{
    // The cell is right-aligned: the device pair starts at its first non-blank.
    while (*device_pair == ' ')
        device_pair++;
    driver_silent = false;
    if (show_dark_board(device_pair))
        return 0;
    PortReading reading;
    if (read_port(device_pair, false, reading) != 0) {
        char text[64];
        snprintf(text, sizeof text, " Device %s open fail", device_pair);
        notice(text);
        return -1;
    }
    driver_silent = reading.driver_silent;
    PortStatusTexts texts{};
    if (reading.settings_known) {
        describe_line_settings(reading.cflag, texts);
    } else {
        // Not a terminal: its settings are unknown rather than 0 bits per second.
        for (char *text : {texts.speed, texts.parity, texts.data_bits, texts.stop_bits})
            strcpy(text, "?");
    }
    // A refused request shows as 0.
    int32_t lines = reading.lines;
    int32_t input = reading.input;
    int32_t output = reading.output;
    modem_text[0] = '\0';
    if (reading.modem_known)
        describe_modem_out(reading.modem, modem_text, sizeof modem_text);

    if (!status_rows[ROW_OUTQ].value[0])
        return 0;  // no view open: nothing to fill
    char cell[32];
    snprintf(cell, sizeof cell, "  %10.10s  ", device_pair);
    set_cell(status_rows[ROW_DEVICE].value[0], STATUS_CELL_WIDTH, cell);
    format_status_cell(status_rows[ROW_SPEED].value[0], texts.speed);
    format_status_cell(status_rows[ROW_PARITY].value[0], texts.parity);
    format_status_cell(status_rows[ROW_DATA].value[0], texts.data_bits);
    format_status_cell(status_rows[ROW_STOP].value[0], texts.stop_bits);
    format_status_cell(status_rows[ROW_CTS].value[0], (lines & LINE_CTS) ? "ON " : "OFF");
    format_status_cell(status_rows[ROW_DSR].value[0], (lines & LINE_DSR) ? "ON " : "OFF");
    format_status_cell(status_rows[ROW_DCD].value[0], (lines & LINE_DCD) ? "ON " : "OFF");
    format_status_number(status_rows[ROW_INQ].value[0], input);
    format_status_number(status_rows[ROW_OUTQ].value[0], output);
    return 0;
}

// Runs the status view of one port.
int port_status_view(const char *device_pair, int interval, int position)
{
    uint32_t mark = work_mark();
    if (!build_status_rows()) {
        work_release(mark);
        return 0;
    }
    list_open(&status_list);
    int result = 0;
    time_t last = time(nullptr);
    if (refresh_status(device_pair, false) == 0) {
        for (;;) {
            wait_key_input(1);
            KeyCode key = poll_key();
            if (key == KEY_ESC || key == KEY_EXIT) {
                result = 0;
                break;
            }
            if (key == KEY_PGDN && position != 1) {
                result = 1;
                break;
            }
            if (key == KEY_PGUP && position != 0) {
                result = -1;
                break;
            }
            if (key == KEY_F1)
                show_key_help("[ Port status keys ]", status_help_lines);
            if (key >= 'a' && key <= 'z')
                key = key - 'a' + 'A';
            if (key == 'B' || key == 'L' || key == 'D' || key == 'R') {
                char text[64];
                port_action(device_pair, key, text, sizeof text);
                show_result(text);
                // The lines the far end now sees, at once.
                last = time(nullptr);
                if (refresh_status(device_pair, true) != 0) {
                    result = 0;
                    break;
                }
                continue;
            }
            time_t now = time(nullptr);
            if (now - last >= interval || now < last) {
                last = now;
                if (refresh_status(device_pair, false) != 0) {
                    result = 0;
                    break;
                }
            }
        }
    }
    close_result();
    silence_shown = false;
    work_release(mark);
    list_close();
    // The cells went back to the work buffer with the mark.
    for (ListRow &row : status_rows)
        row = ListRow{};
    return result;
}
