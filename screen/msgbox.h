// Message boxes and notices: the passive boxes that tell the user something.
//
// The message box is a single-framed box centred on the screen into which the
// caller adds lines one by one; there is one at a time, kept in library
// globals.  Its width and height are the inner size; the window is two
// columns wider and two rows taller for the frame, and lines go to inner rows
// 1 to height at window column 1.  The notice is a one-line box at the bottom
// of the screen (rows 21 to 23) that shows one text, waits for one key and
// goes away.  Coordinates are absolute screen coordinates except where a
// window column or row is named.
//
// file_exists lives here too: the small test the programs make before reading
// optional files.
#pragma once

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"

// The open message box (window null when none is open).
struct MessageBox {
    Window *window;     // not owned
    int width, height;  // inner size given when it was opened
    int used_rows;      // inner rows filled
};

extern MessageBox message_box;

// Opens the box with the title "[ Message ]" in white on blue.  The box
// opened before must have been closed.
void msgbox_open(int width, int height);
// The same with the caller's title, in yellow on blue (33, 44); the lines
// added later are white.  The title is shown exactly as given.
void msgbox_open_titled(int width, int height, const char *title);
// Adds a text to the open box, cut into pieces of width characters, one per
// row; when the box is full it scrolls up one row for each piece.  Bytes are
// not interpreted.  Does nothing when no box is open.
void msgbox_add_line(const char *text);
// Redraws what lay under the box and releases it.  Does nothing when no box
// is open.
void msgbox_close();

// Shows text in a one-line box, waits for a key, removes the box and returns
// the key; -1 for an empty (or null) text, without drawing.  A text longer
// than 77 characters is cut to 77 so that the box stays on the screen.
// Allocates nothing (the interrupt handler calls it).
KeyCode notice(const char *text);

// 1 when the host path can be opened for reading (it is opened and closed
// again), 0 otherwise.  A directory that can be opened counts.
int file_exists(const char *path);
