// The terminal: the bottom layer of the window kit.
//
// Opens the terminal and puts it into the mode the full-screen programs need,
// moves the cursor, sets colours, writes text and keeps screen_image, an in-memory copy of every cell
// of the 80 by 25 screen.  The copy is what windows save and redraw and what
// line drawing reads to merge junctions; the terminal is never read back.
//
// One escape-sequence dialect is sent whatever TERM says: that of the AT386
// console, whose font switch SGR 10 / SGR 12 shows the PC line-drawing bytes.
// Coordinates are 0-based: column 0 to 79, row 0 to 24; rectangles are
// left, top, right, bottom, inclusive.  Output is unbuffered: every escape
// sequence and every run of text is one write() on term_fd, whose result is
// not checked.
//
// Keys are read and decoded apart, in screen/keyboard.cpp (declared in
// screen/keyboard.h), over the modes set here; the named colour pairs
// (screen/colors.h) come with this header.
#pragma once

#include <cstdint>

#include "screen/colors.h"

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

// One character cell: the character byte, then the attribute byte (the first
// value of current_color when the cell was written).
struct ScreenCell {
    uint8_t ch;
    uint8_t attr;
};

// Descriptor of the terminal device; output goes here.  0 until term_open.
extern int term_fd;
// Descriptor keys are read from (standard input); screen/keyboard.cpp reads
// it, check_terminal too.
extern int key_fd;
// The SGR pair last sent by set_color.
extern int current_color[2];
// The screen image, row after row.
extern ScreenCell screen_image[SCREEN_ROWS * SCREEN_COLS];
// 80 spaces.
extern char blank_line[SCREEN_COLS + 1];

// term_open: identifies the terminal (check_terminal), enters raw mode, clears
// the screen.  term_close: default colours, clear, modes restored, closed.
void term_open();
void term_close();
// Opens the device of standard input as term_fd and checks TERM.  Exits with
// status -1 after perror("ERROR open tty error") when it cannot be opened.
void check_terminal();

// Mode changes on term_fd, each one get / change / set.
void term_set_raw();
void term_set_cooked();
void term_set_timed_read();
void term_set_blocking_read();

// Cursor, colour and output.
void goto_xy(int x, int y);
int get_cursor_offset();  // row * 160 + column * 2
void set_cursor_offset(int offset);
void set_color(int first, int second);  // second below 0: only first is sent
void clear_screen();
int put_text(const char *text, int count);  // returns count * 2; at most 80 bytes
void put_text_at(const char *text, int count, int x, int y);

// The screen image.
uint8_t char_at(int x, int y);
void draw_cells(int x, int y, int count, const ScreenCell *cells);
void redraw_region(int left, int top, int right, int bottom);
void save_region(int left, int top, int right, int bottom, ScreenCell *dest);
void restore_region(int left, int top, int right, int bottom, const ScreenCell *src);
void fill_region(int left, int top, int right, int bottom, uint8_t ch);
void scroll_region_up(int left, int top, int right, int bottom);
