// The advanced transfer modes: test transmissions on the terminal
// emulation's port, reached from the terminal menu's "Advance Transfer Modes".
//
// Principles of operation: a transfer opens the port with open_port, sends a
// pattern over and over (the default one, the bytes 0x30 to 0x57, or the
// user's, typed in hexadecimal or as text) or a file once, and shows what the
// port receives meanwhile in the receive monitor, until Ctrl-X or Ctrl-N (a
// file also ends by itself once it is sent and has left the port's output
// queue).  Keyboard, port reading and port writing are multiplexed with
// select; the port is non-blocking, so a write takes what the driver accepts.
// close_port ends every transfer.
//
// Screen coordinates are absolute: the transfer frame is (0, 1)-(79, 4) with
// the texts on rows 2 and 3 from column 1; the receive monitor is the window
// (0, 7)-(79, 22) whose text rows are 8 to 21, columns 1 to 78.
#pragma once

#include <cstdint>

// Bytes a pattern holds at most; also the width of the pattern and file
// name fields.
constexpr int PATTERN_MAX = 40;
// Bytes the receive monitor collects before it shows them.
constexpr int RX_BUFFER = 156;
// The receive monitor's text area.
constexpr int RX_FIRST_COL = 1;
constexpr int RX_LAST_COL = 78;
constexpr int RX_FIRST_ROW = 8;
constexpr int RX_LAST_ROW = 21;

// Input modes of the user pattern field.
constexpr int PATTERN_HEX = 0;
constexpr int PATTERN_TEXT = 1;

// The user's pattern: its bytes and length, and the field text it comes from;
// kept for the whole run, as is the input mode.
extern uint8_t user_pattern[PATTERN_MAX];
extern int user_pattern_length;
extern char user_pattern_field[PATTERN_MAX + 1];
extern int pattern_input_mode;
// The file name field, kept for the whole run.
extern char file_name_field[PATTERN_MAX + 1];

// The receive monitor: what was received and not shown yet, and where the
// next character goes.
struct RxMonitor {
    uint8_t buffer[RX_BUFFER];
    int fill;
    int column;  // RX_FIRST_COL to RX_LAST_COL
    int row;     // RX_FIRST_ROW to RX_LAST_ROW
};
extern RxMonitor rx_monitor;

// The transfer menu; returns when the user leaves it.  The terminal menu
// redraws the terminal screen afterwards.
void transfer_menu();

// The pattern menu: the default or the user's pattern, sent until stopped.
void pattern_menu();
// The user pattern panel over the pattern menu; Ctrl-D switches the input
// mode.  Returns the pattern's length (user_pattern holds it), or -1 when
// left with Esc or when the text is no valid pattern.
int edit_user_pattern();
// Reads the PATTERN_MAX characters of field (up to a NUL) as hexadecimal
// codes separated by commas, spaces ignored, into pattern (first filled with
// spaces).  Returns the number of bytes, or -1 for a character that is no
// hexadecimal digit, space or comma, or for a code above ff.
int parse_hex_pattern(const char *field, uint8_t *pattern);
// Takes every character of field (up to PATTERN_MAX, or a NUL) that is not a
// space as a byte of pattern.  Returns the number of bytes.
int parse_text_pattern(const char *field, uint8_t *pattern);
// Writes length bytes of pattern into the PATTERN_MAX characters of field
// (NUL after them) in mode: hexadecimal as "%02x" codes separated by commas,
// ending once the text reaches 36 characters (13 codes at most); text as the
// bytes themselves.
void show_pattern(int mode, const uint8_t *pattern, int length, char *field);
// 1 when every byte can stand in the text field as itself: no space (text
// mode drops spaces) and no control character.
int pattern_fits_text(const uint8_t *pattern, int length);
// Sends length bytes over and over until Ctrl-X or Ctrl-N; kind 0 for the
// default pattern, 1 for the user's.
void send_pattern(const uint8_t *bytes, int length, int kind);

// The "Send File Name" panel: Enter checks the file, Ctrl-D checks it and
// sends it.
void send_file_dialog();
// Sends the file (a host path) once, or until Ctrl-X or Ctrl-N.
void send_file(const char *name);

// Draws the receive monitor and empties it.
void rx_monitor_open();
// Unless final, reads what the port has into the buffer and returns while it
// is not full; then shows the buffer.  Returns -1 when the port has failed
// (errno set), 0 otherwise.
int rx_monitor_feed(int final);
// Shows what is still buffered; the monitor stays on the screen.
void rx_monitor_close();
// Shows count received bytes at the monitor's position and moves it on, as
// rx_monitor_feed does with a full buffer.
void rx_monitor_show(const uint8_t *bytes, int count);
