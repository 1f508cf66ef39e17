// Entry panels: titled, framed boxes of label-and-value rows that ask the
// user for a few values at once (the pattern to send, the file to send).
//
// The caller owns the EntryPanel record and its PanelField array.
// panel_open lays the panel out (centring it horizontally when left is -1,
// stored back; top is the caller's), draws it and pushes it on the panel
// stack; panel_run and panel_close act on the most recently opened panel.
// Rows are shown from window row 3, visible_rows at a time; labels start in
// window column 2 and values in column label_width + 3.  PanelField column
// and row are window-relative; left and top are absolute.
//
// Row kinds: editable text (0x01, the caller's space-padded buffer), shown
// text (0x02), choice (0x10, which also carries 0x02: its value points at
// the chosen menu item's text and is never written through), separator line
// (0x80) and plain text (0).  With 0x08, Enter ends the panel with 266 and
// Space with 32.
#pragma once

#include <cstdint>

#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/terminal.h"
#include "screen/window.h"

constexpr int32_t PANEL_TEXT = 0x01;
constexpr int32_t PANEL_SHOWN = 0x02;
constexpr int32_t PANEL_ENDS = 0x08;
constexpr int32_t PANEL_CHOICE = 0x10;
constexpr int32_t PANEL_SEPARATOR = 0x80;

constexpr int PANEL_HINTS = 5;
constexpr int PANEL_STACK_SIZE = 20;

struct PanelField {
    int32_t flags;
    const char *label;
    char *value;          // text rows: the caller's buffer; choice rows: the item's text
    Menu *menu;           // choice rows
    int32_t column, row;  // set by panel_open for rows with 0x01 or 0x02
    int32_t width;        // the value's length when the panel is opened
    int32_t choice;       // choice rows: index of the chosen item
};

struct EntryPanel {
    int32_t reserved;  // not used by the panel operations
    int32_t left;      // -1: centred by panel_open (stored back)
    int32_t top;
    const char *title;
    const char *hints[PANEL_HINTS];  // ends at the first null
    int32_t count;
    int32_t first_visible;
    int32_t current;
    Window *window;  // set by panel_open; not owned
    PanelField *rows;
    int32_t visible_rows;
    int32_t label_width;  // set by panel_open
    int32_t value_width;  // set by panel_open
};

// Lays out, draws and pushes the panel; current and first visible become 0.
void panel_open(EntryPanel *panel);
// Runs the most recently opened panel.  Returns KEY_EXIT (283) for Esc,
// KEY_ACCEPT (266) for Enter and 32 for Space on a row with 0x08, or any key
// the panel does not handle; -1 when no panel is open.
KeyCode panel_run();
// Redraws what lay under the most recently opened panel and pops it.
void panel_close();
// Redraws the visible rows after scrolling.
void panel_draw_rows(EntryPanel *panel);
// Pops up the current row's menu on its own current item, runs it once and
// unless it is cancelled makes the chosen item the row's value and choice.
void panel_choose(EntryPanel *panel);
// Number of panels open.
int panel_depth();
