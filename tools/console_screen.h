// The console as a screen of cells: the program's output, once the AT386
// translation (tools/at386_translate.h) has turned it into UTF-8 and ANSI
// sequences, is run through libvterm, a terminal of 80 by 25 cells, and read
// back into a CellScreen (tools/cell_screen.h).
//
// Principles of operation
//
// - console_screen_feed passes bytes to libvterm and then copies the cells it
//   changed into view, joining what changed into damage (the rectangle the
//   caller draws again and then empties with no_cells()).
// - What the console answers the program (the cursor position asked for by
//   ESC [ 6 n, the device attributes) is gathered in replies, for the caller
//   to send to the program; bells counts the BEL characters.
// - Whatever bytes come, a feed returns and libvterm stays sound: libvterm
//   is given only the AT386 console's own controls, whole and within the
//   screen, and well-formed UTF-8 text (tools/console_controls.h); the rest
//   is shown as U+FFFD or left out.
// - Colours beyond the 16 ANSI ones (SGR 38 and 48) are brought to the
//   nearest of the 8 normal ones; the graphics font itself never reaches this
//   point (the translation takes SGR 10 and 12 out).
#pragma once

#include <string>
#include <string_view>

#include "tools/cell_screen.h"
#include "tools/console_controls.h"

struct VTerm;
struct VTermScreen;

// The console's screen and the libvterm terminal behind it.
struct ConsoleScreen {
    VTerm *vt;                 // null when not open
    VTermScreen *screen;       // libvterm's screen of vt
    CellScreen view;           // the cells as they stand after the last feed
    CellRect damage;           // cells changed since the caller last emptied it
    CellRect unread;           // cells libvterm changed that are not yet read into view
    std::string replies;       // answers to the program, not yet sent
    int bells;                 // BEL characters since the caller last reset it
    ConsoleControls controls;  // what of the output libvterm is given
    std::string fed;           // the bytes of a feed as libvterm gets them (kept for its room)
};

// Opens the screen: 80 by 25 blank cells, cursor home and visible.  The
// record must stay where it is until console_screen_close.  Returns false
// when libvterm cannot be set up.
bool console_screen_open(ConsoleScreen &con);

// Closes the screen and frees libvterm's terminal.
void console_screen_close(ConsoleScreen &con);

// Feeds translated output to the screen; view, damage, replies and bells
// follow it.  The same as console_screen_write, then console_screen_read.
void console_screen_feed(ConsoleScreen &con, std::string_view bytes);

// Gives translated output to libvterm (fed holds what it got) without
// reading the cells back: replies and bells follow, the view and the damage
// wait for console_screen_read.  A caller with several pieces at hand writes
// them all, then reads once.
void console_screen_write(ConsoleScreen &con, std::string_view bytes);

// Reads the cells libvterm changed since the last read into the view, joins
// them into damage and takes the cursor's place.
void console_screen_read(ConsoleScreen &con);
