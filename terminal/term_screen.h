// The screen of the terminal emulation, shared by the dumb terminal and the
// transfers: the blank screen with its title bar, and text cut to a frame.
//
// The terminal screen is the whole screen blank in white on blue with a
// title bar in blue on white on row 0.  Coordinates are absolute screen
// columns and rows.
#pragma once

// Clears the terminal and draws the terminal screen.
void draw_terminal_screen();

// Writes text at (x, y) in the colours set, cut so that it ends before
// column 79 (the right edge of a full-width frame).
void put_line_at(const char *text, int x, int y);
