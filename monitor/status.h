// The port status view: the line settings (speed, parity, data bits, stop
// bits), the modem inputs (CTS, DSR, DCD) and the driver's input and output
// queue counts of one serial port, refreshed at the monitor's interval.
//
// A port is named by its device pair text, the monitor's cell such as
// "ttye11/E11": the node without modem control, a slash, the node with modem
// control without its "tty".  The first six characters are the node name;
// the fourth is the board letter (e to h), upper case for the modem node.
// The port is opened only while it is read, read-write without waiting for
// carrier, so the view never blocks on a modem line.
//
// Keys beyond paging: B sends a break of 0.25 s on the port, L one of 2 s,
// D and R drop or raise DTR and RTS (driver requests 0x440 to 0x442, see
// platform/device.h); what came of it, or that the driver refused it, shows
// in a line of its own below the list, and the view reads the port again at
// once so that a loopback plug's answer shows.  F1 shows the keys.
//
// Screen layout: a selection list of ten display-only rows, centred
// horizontally from row 6 (columns 25 to 55, rows 6 to 22), its value cells
// 14 characters wide; the result line on row 23, columns 25 to 55.
#pragma once

#include <cstdint>

// Number of entries of speed_list.
constexpr int SPEED_COUNT = 15;

// Texts of the speed codes 1 to 15 (code c is entry c - 1), "50" to "38400";
// also the speed choice of the terminal emulation.
extern const char *const speed_list[SPEED_COUNT];

// Width of a value cell of the view.
constexpr int STATUS_CELL_WIDTH = 14;

// What the view shows of a port, as the texts of its rows (each terminated).
struct PortStatusTexts {
    char speed[12];     // "9600"; "0" for hang-up, "?" for a code without a rate
    char parity[8];     // " None ", " Odd  ", " Even "
    char data_bits[4];  // " 5 " to " 8 "
    char stop_bits[4];  // " 1 ", " 2 "
};

// The texts of the line settings held in the control modes cflag (termio
// values of platform/termio.h).
void describe_line_settings(uint32_t cflag, PortStatusTexts &out);

// Formats one value cell into cell (STATUS_CELL_WIDTH characters, then a
// NUL): "  %9s   " of text, cut to the cell.
void format_status_cell(char *cell, const char *text);

// Reads the settings, line status and queue counts of the port into the
// cells of the open view (outside the view the port is only read).  Opens the node without modem control, or failing that the
// modem node; when neither opens shows the notice " Device %s open fail"
// with the device pair text and returns -1.  Returns 0 otherwise.
int read_port_status(const char *device_pair);

// Shows the status view of the port until a key leaves it.  interval is the
// refresh interval in seconds; position is 0 for the board's first port, 1
// for its last, 2 otherwise.  Returns -1 (Page Up: show the previous port),
// 1 (Page Down: show the next port) or 0 (Esc, or the port cannot be read:
// back to the monitor).
int port_status_view(const char *device_pair, int interval, int position);
