// The terminal emulation: its menu, the port setup form and the dumb
// terminal that connects one port to the keyboard and the screen.
//
// The terminal screen is the whole screen blank in white on blue with a
// title bar in blue on white on row 0; the menu and the form are centred
// horizontally over it (menu top row 6, form top row 4).  The dumb terminal
// interprets nothing: keys go to the port byte for byte (Enter as the
// settings say), what the port sends goes to the console unchanged from
// row 1 on, past the screen library.  Coordinates are absolute screen
// columns and rows.
#pragma once

// The main menu's " Terminal emulation ": runs the terminal menu until Esc;
// leaves with the port closed, the console modes of the entry put back and
// the terminal cleared.
void terminal_menu();

// Gives the settings their defaults; the device is port 1 of the last board
// (e, f, g, h) with a login entry in /etc/inittab, eleven spaces when none.
void choose_default_port();

// The "Port Setup" form over the terminal menu: edits terminal_settings;
// a change closes an open port so that the next use opens it anew.
void port_setup_form();

// The dumb terminal on the port until Ctrl-N.
void dumb_terminal();
