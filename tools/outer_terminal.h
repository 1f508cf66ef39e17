// What the user's terminal can do, as the console adapter draws for it:
// whether it shows colours and whether it takes UTF-8.
//
// Colours follow the terminfo entry of TERM: its number `colors`, read from
// the compiled entry (the first found of $TERMINFO, ~/.terminfo, the folders
// of $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo, as
// ncurses looks), gives colours when it is 8 or more.  An entry without the
// number (vt100, dumb) gives none.  TERM unset, empty, "dumb", or a name no
// readable entry has gives none, unless the name says "color"
// (xterm-256color where no database is installed).  A TERM holding '/' or
// starting with '.' names no entry.
//
// UTF-8 follows the locale: LC_ALL, LC_CTYPE, LANG as the C library reads
// them, and the character set that nl_langinfo(CODESET) then names; a
// locale this machine does not have is judged by its name (en_US.UTF-8).
#pragma once

#include <string>

// What the user's terminal can do.
struct OuterAbilities {
    bool colour;  // shows the ANSI colours
    bool utf8;    // takes UTF-8 (else ASCII only)
};

// Returns the terminfo number `colors` of the entry of term; -1 when the
// entry has none, -2 when no readable entry of that name is found (or the
// file is not a terminfo entry).
int terminfo_colours(const std::string &term);

// Returns the number `colors` of the compiled terminfo entry in the file at
// path; -1 when the entry has none, -2 when the file cannot be read or is no
// terminfo entry.
int terminfo_file_colours(const std::string &path);

// Returns true when a terminal of type term (null: TERM unset) shows colours.
bool terminal_has_colour(const char *term);

// Returns true when the locale of the environment takes UTF-8.
bool locale_is_utf8();

// Returns what the user's terminal can do, from TERM and the locale.
OuterAbilities outer_abilities();
