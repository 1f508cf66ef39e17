// The receive monitor of the advanced transfer modes: what the port receives
// during a transfer, shown in the window (0, 7)-(79, 22) whose text rows are
// 8 to 21, columns 1 to 78 (absolute screen coordinates).
//
// Principles of operation: received bytes are collected in a buffer of
// RX_BUFFER bytes and shown only when it is full or the transfer ends.  Lines
// end at CR, LF, CR LF, LF CR, at column 79 and at a tab stop past it; the
// display wraps to row 8 after row 21 without scrolling, and the row after
// the newest text is always blank.  Control characters show as dots, so that
// the far end cannot drive the console.
#pragma once

#include <cstdint>

// Bytes the receive monitor collects before it shows them.
constexpr int RX_BUFFER = 156;
// The receive monitor's text area.
constexpr int RX_FIRST_COL = 1;
constexpr int RX_LAST_COL = 78;
constexpr int RX_FIRST_ROW = 8;
constexpr int RX_LAST_ROW = 21;

// The receive monitor: what was received and not shown yet, and where the
// next character goes.
struct RxMonitor {
    uint8_t buffer[RX_BUFFER];
    int fill;
    int column;  // RX_FIRST_COL to RX_LAST_COL
    int row;     // RX_FIRST_ROW to RX_LAST_ROW
};
extern RxMonitor rx_monitor;

// Draws the receive monitor and empties it.
void rx_monitor_open();
// Unless final, reads what the port (port_fd) has into the buffer and returns
// while it is not full; then shows the buffer.  Returns -1 when the port has
// failed (errno set), 0 otherwise.
int rx_monitor_feed(int final);
// Shows what is still buffered; the monitor stays on the screen.
void rx_monitor_close();
// Shows count received bytes at the monitor's position and moves it on, as
// rx_monitor_feed does with a full buffer.
void rx_monitor_show(const uint8_t *bytes, int count);
