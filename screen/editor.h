// Field editors: single-line text fields edited in place inside a window.
//
// The field is the caller's NUL-terminated buffer, normally filled with
// spaces to the field's width so that the whole width shows and can be typed
// over.  Every byte is accepted as text; what was typed is checked by the
// screen that owns the value.  Editing uses the library-wide insert mode of
// the terminal layer (the Insert key toggles it in any editor and it is kept
// between fields).  column and row are window-relative; the edit position
// starts at 0 on every call.
//
// edit_field edits the field's text in place and never changes its length;
// positions past the text's end are never written, so a buffer shorter than
// size (an empty one included) is edited over its own length only.
//
// edit_secret_field never shows the old content: its display is 17 positions
// of stars for the characters typed.  The buffer must hold size + 1 bytes
// (a field padded to its width, as the lists and grids give it); when editing
// ends with Enter, Esc, Up, Down, Ctrl-A, Ctrl-Z or 283 the buffer is cut
// with a NUL after what was typed.
#pragma once

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"

// Width of the secret editor's display.
constexpr int SECRET_DISPLAY = 17;

// Edits buffer at (column, row) of the window, shown in (first, second).
// Returns the KeyCode that ended editing; Tab is returned as KEY_RIGHT (323),
// Right on the last position as 323, Left on the first as 324.
KeyCode edit_field(Window *w, int column, int row, char *buffer, int size, int first, int second);
// Edits a secret value at (column, row), showing stars.  Returns the KeyCode
// that ended editing.
KeyCode edit_secret_field(Window *w, int column, int row, char *buffer, int size, int first, int second);
// Removes the character at p: the rest of the text moves one place left and
// a space fills the last position, so the text keeps its length.  Nothing
// happens at the text's end.
void delete_char(char *p);
// Moves the text from p one place right; its last character is lost and the
// NUL stays where it was.  p keeps its character until it is overwritten.
void insert_gap(char *p);
