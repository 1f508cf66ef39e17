// The receive monitor: collecting what the port receives during a transfer
// and showing it line by line.  Coordinates are absolute screen columns and
// rows.
#include "terminal/rx_monitor.h"

#include <cerrno>
#include <unistd.h>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "terminal/port.h"
#include "terminal/term_screen.h"

RxMonitor rx_monitor;

namespace {

// A byte as the monitor shows it: control characters become dots, so that
// what the far end sends cannot move the cursor or drive the console.
char shown_byte(uint8_t b)
{
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0))
        return '.';
    return static_cast<char>(b);
}

// Ends the monitor's current line: the next row (row 8 after row 21) is
// blanked and the position goes to its start.
void rx_next_line()
{
    rx_monitor.column = RX_FIRST_COL;
    rx_monitor.row = rx_monitor.row >= RX_LAST_ROW ? RX_FIRST_ROW : rx_monitor.row + 1;
    put_text_at(blank_line, RX_LAST_COL - RX_FIRST_COL + 1, RX_FIRST_COL, rx_monitor.row);
}

}  // namespace

// Draws the receive monitor and empties it.
void rx_monitor_open()
{
    put_line_at("Received data monitor:", 0, 6);
    Window *w = window_create(0, 7, 79, 22);
    set_color(COLOR_PLAIN, COLOR_BACK);
    fill_region(0, 7, 79, 22, ' ');
    w->first_color = COLOR_PLAIN;
    w->second_color = COLOR_BACK;
    window_draw_frame(w, FRAME_SINGLE);
    window_release(w);
    rx_monitor.fill = 0;
    rx_monitor.column = RX_FIRST_COL;
    rx_monitor.row = RX_FIRST_ROW;
}

// Shows received bytes from the monitor's position on.
void rx_monitor_show(const uint8_t *bytes, int count)
{
    char line[RX_LAST_COL + 1];
    int n = 0;
    int start = rx_monitor.column;
    set_color(COLOR_PLAIN, COLOR_BACK);
    for (int i = 0; i < count; i++) {
        uint8_t b = bytes[i];
        bool ends = false;
        if (b == '\r' || b == '\n') {
            uint8_t pair = b == '\r' ? '\n' : '\r';
            if (i + 1 < count && bytes[i + 1] == pair)
                i++;
            ends = true;
        } else if (b == '\t') {
            int stop = (rx_monitor.column + 7) / 8 * 8 + 1;
            if (stop > RX_LAST_COL) {
                ends = true;
            } else {
                while (rx_monitor.column < stop) {
                    line[n++] = ' ';
                    rx_monitor.column++;
                }
            }
        } else {
            line[n++] = shown_byte(b);
            rx_monitor.column++;
            ends = rx_monitor.column > RX_LAST_COL;
        }
        if (ends) {
            if (n > 0)
                put_text_at(line, n, start, rx_monitor.row);
            rx_next_line();
            n = 0;
            start = rx_monitor.column;
        }
    }
    if (n > 0)
        put_text_at(line, n, start, rx_monitor.row);
}

// Takes port input into the buffer and shows it once the buffer is full.
int rx_monitor_feed(int final)
{
    if (!final) {
        ssize_t n =
            read(port_fd, rx_monitor.buffer + rx_monitor.fill, static_cast<size_t>(RX_BUFFER - rx_monitor.fill));
        if (n < 0)
            return errno == EAGAIN || errno == EINTR ? 0 : -1;
        if (n == 0) {
            errno = EIO;  // the port's far side is gone
            return -1;
        }
        rx_monitor.fill += static_cast<int>(n);
        if (rx_monitor.fill < RX_BUFFER)
            return 0;
    }
    rx_monitor_show(rx_monitor.buffer, rx_monitor.fill);
    rx_monitor.fill = 0;
    return 0;
}

// Shows what is still buffered.
void rx_monitor_close()
{
    rx_monitor_feed(1);
}
