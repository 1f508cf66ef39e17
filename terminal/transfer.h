// The advanced transfer modes: test transmissions on the terminal
// emulation's port, reached from the terminal menu's "Advance Transfer Modes".
//
// Principles of operation: a transfer opens the port with open_port, sends a
// pattern over and over (the default one, the bytes 0x30 to 0x57, or the
// user's, typed in hexadecimal or as text) or a file once, and shows what the
// port receives meanwhile in the receive monitor, until Ctrl-X or Ctrl-N (a
// file also ends by itself once it is sent and has left the port's output
// queue).  Keyboard, port reading and port writing are multiplexed with
// select; the port is non-blocking, so a write takes what the driver accepts
// and a port stopped by XON/XOFF pauses the transfer where it is (nothing is
// skipped, the keys still work).  A file goes in blocks of 64 KiB; the count
// on the screen is brought up to date five times a second.  close_port ends
// every transfer.  The patterns are in terminal/pattern.h, the receive
// monitor in terminal/rx_monitor.h, the port's write steps in terminal/port.h.
//
// Screen coordinates are absolute: the transfer frame is (0, 1)-(79, 4) with
// the texts on rows 2 and 3 from column 1; the receive monitor is the window
// (0, 7)-(79, 22) whose text rows are 8 to 21, columns 1 to 78.
#pragma once

#include <cstdint>

#include "terminal/pattern.h"

// The user's pattern: its bytes and length, and the field text it comes from;
// kept for the whole run, as is the input mode.
extern uint8_t user_pattern[PATTERN_MAX];
extern int user_pattern_length;
extern char user_pattern_field[PATTERN_MAX + 1];
extern int pattern_input_mode;
// The file name field, kept for the whole run.
extern char file_name_field[PATTERN_MAX + 1];

// The transfer menu; returns when the user leaves it.  The terminal menu
// redraws the terminal screen afterwards.
void transfer_menu();

// The pattern menu: the default or the user's pattern, sent until stopped.
void pattern_menu();
// The user pattern panel over the pattern menu; Ctrl-D switches the input
// mode.  Returns the pattern's length (user_pattern holds it), or -1 when
// left with Esc or when the text is no valid pattern.
int edit_user_pattern();
// Sends length bytes over and over until Ctrl-X or Ctrl-N; kind 0 for the
// default pattern, 1 for the user's.
void send_pattern(const uint8_t *bytes, int length, int kind);

// The "Send File Name" panel: Enter checks the file, Ctrl-D checks it and
// sends it.
void send_file_dialog();
// Sends the file (a host path) once, or until Ctrl-X or Ctrl-N.
void send_file(const char *name);
