// The console's terminal modes: what a terminal looks like to a program on the
// AT386 console, as the console adapter and the end-to-end harness give it.
//
// A sane line-mode terminal (brkint icrnl ixon imaxbel, opost onlcr, cs8
// cread hupcl, isig icanon iexten echo echoe echok echoctl echoke; VTIME 0,
// VMIN 1) whose interrupt character is DEL (0x7F), quit ^\, erase ^H, kill
// ^U, end of file ^D, and with no suspend character, so that Ctrl-Z reaches
// the program as a key.  Size 80 columns by 25 rows.
#pragma once

#include <termios.h>

constexpr int CONSOLE_TTY_ROWS = 25;
constexpr int CONSOLE_TTY_COLS = 80;

// Fills *modes with the console's terminal modes.
void console_tty_modes(struct termios *modes);
