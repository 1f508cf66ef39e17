// Windows: rectangles of the screen with their own cursor and colours.
//
// Every box the programs show is a window.  This layer keeps the table of 20
// window records, saves what lies under a window on a last-in, first-out save
// stack of 12000 bytes and redraws it when the window goes away, writes
// wrapped and scrolled text inside a window, and draws lines and frames of
// code page 437 box characters whose junctions merge with the lines already
// in the screen image.  Window rectangles are absolute screen coordinates;
// the window cursor is relative to (left, top).
#pragma once

#include <cstdint>

#include "screen/keyboard.h"
#include "screen/terminal.h"

constexpr int32_t WINDOW_IN_USE = 0x80;
constexpr int WINDOW_TABLE_SIZE = 20;
constexpr int SAVE_STACK_BYTES = 12000;

struct Window {
    int32_t flags;
    int32_t left, top, right, bottom;
    int32_t cursor_col, cursor_row;
    int32_t first_color, second_color;
    int32_t width, height;
    int32_t disabled_color;   // first colour of items that cannot be chosen
    int32_t highlight_color;  // first colour of the highlighted item or field
    int32_t normal_color;     // second colour of fields after the highlight
};

// Line codes of draw_line: bits 1-2 the direction, bit 0 a double line.
constexpr int LINE_UP = 0;
constexpr int LINE_RIGHT = 2;
constexpr int LINE_DOWN = 4;
constexpr int LINE_LEFT = 6;
constexpr int LINE_DOUBLE = 1;

// Frame styles.
constexpr int FRAME_SINGLE = 0;
constexpr int FRAME_DOUBLE = 1;

extern Window window_table[WINDOW_TABLE_SIZE];
extern Window *root_window;

// Start and end of the screen.  screen_init opens the terminal (term_open),
// resets the window system and returns root_window ((0, 0)-(79, 23)).
// screen_end closes the terminal.
Window *screen_init();
void screen_end();

// Empties the save stack, frees every record (called by screen_init).
void window_system_reset();

// Takes the first free record and fills it; draws and saves nothing.  Never
// returns null: when all 20 records are in use it lends the one spare record
// outside the table (every such window shares it), through which drawing
// works as through any other.
Window *window_create(int left, int top, int right, int bottom);
// Pushes the cells under the window; returns the bytes pushed.  Ends the
// program with "Working buffer not enough" (status -1) when they do not fit.
int window_save_under(Window *w);
// Pops the window's cells and draws them back; the record stays in use.
void window_restore_under(Window *w);
// Gives the record back.
void window_release(Window *w);
// Bytes in use on the save stack.
int save_stack_used();

// Writes count bytes at the window cursor in (first, second), wrapping at the
// window's last column and scrolling the whole window past its bottom row.
// mask 1 shows a star for each character of text (up to its NUL).
void window_put_text(Window *w, const char *text, int count, int first, int second, int mask);
// Writes text centred on row of the window in the window's colours.
void window_put_centered(Window *w, int row, const char *text);
// Scrolls a sub-rectangle (relative to the window) up one line and blanks its
// bottom row in the window's colours.
void window_scroll_up(Window *w, int col, int row, int width, int height);
// Draws a line from the window cursor, clipped to the window.
void window_draw_line(Window *w, int code, int length);
// Draws the window's frame; leaves the cursor at (0, height - 1).
void window_draw_frame(Window *w, int style);

void set_clip(int left, int top, int right, int bottom);
bool in_clip(int x, int y);
// Draws a line with junction merging against the screen image.
void draw_line(int x, int y, int code, int length);
// The arm mask of a box character 0xB3 to 0xDA, or -1 for any other byte.
int box_mask(uint8_t ch);
