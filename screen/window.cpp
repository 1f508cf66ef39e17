// Windows: the record table, the save stack, text inside windows and line
// drawing with junction merging.  Window rectangles are absolute screen
// coordinates; window cursors are relative to the window's top-left cell.
#include "screen/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

Window window_table[WINDOW_TABLE_SIZE];
Window *root_window = nullptr;

namespace {

// Lent out when all 20 records are in use: drawing through it works, and no
// record of the table is overwritten.
Window spare_window;

uint8_t save_stack[SAVE_STACK_BYTES];
int save_top = 0;

int clip_left = 0, clip_top = 0, clip_right = SCREEN_COLS - 1, clip_bottom = SCREEN_ROWS - 1;

// Arm masks of the box characters 0xB3 to 0xDA: two bits an arm, low bit a
// single line, high bit a double line; left bits 0-1, down 2-3, right 4-5,
// up 6-7.
const uint8_t box_masks[40] = {
    0x44, 0x45, 0x46, 0x89, 0x09, 0x06, 0x8A, 0x88, 0x0A, 0x82,  // B3-BC
    0x81, 0x42, 0x05, 0x50, 0x51, 0x15, 0x54, 0x11, 0x55, 0x64,  // BD-C6
    0x98, 0xA0, 0x28, 0xA2, 0x2A, 0xA8, 0x22, 0xAA, 0x62, 0x91,  // C7-D0
    0x26, 0x19, 0x90, 0x60, 0x24, 0x18, 0x99, 0x66, 0x41, 0x14,  // D1-DA
};

// Per direction (up, right, down, left): step, own arms single and double,
// axis mask, the AND mask removing the arm towards that neighbour, and the
// AND mask removing the arm pointing back (used on a line's first cell).
const int step_x[4] = {0, 1, 0, -1};
const int step_y[4] = {-1, 0, 1, 0};
const uint8_t own_single[4] = {0x44, 0x11, 0x44, 0x11};
const uint8_t own_double[4] = {0x88, 0x22, 0x88, 0x22};
const uint8_t axis_mask[4] = {0xCC, 0x33, 0xCC, 0x33};
const uint8_t remove_towards[4] = {0x3F, 0xCF, 0xF3, 0xFC};
const uint8_t remove_back[4] = {0xF3, 0xFC, 0x3F, 0xCF};
// Bit position of the arm towards each direction.
const int arm_shift[4] = {6, 4, 2, 0};

constexpr uint8_t FULL_BLOCK = 0xDB;

// The first box character whose arms are mask, or the full block.
uint8_t box_char(int mask)
{
    for (int i = 0; i < 40; i++)
        if (box_masks[i] == mask)
            return static_cast<uint8_t>(0xB3 + i);
    return FULL_BLOCK;
}

// The merged character for one cell of a line (see draw_line).
uint8_t merged_char(int x, int y, int d, uint8_t own, bool first, bool last)
{
    int m = box_mask(char_at(x, y));
    if (m < 0)
        return box_char(own);
    int axis = axis_mask[d];
    for (int i = 0; i < 4; i++) {
        int nx = x + step_x[i], ny = y + step_y[i];
        if (!in_clip(nx, ny)) {
            m &= remove_towards[i];
            axis &= remove_towards[i];
            continue;
        }
        int n = box_mask(char_at(nx, ny));
        if (n < 0) {
            m &= remove_towards[i];
            continue;
        }
        int back = (n >> arm_shift[(i + 2) % 4]) & 3;
        int arm = (m >> arm_shift[i]) & 3;
        m = (m & ~(3 << arm_shift[i])) | ((arm & back) << arm_shift[i]);
    }
    if (last)
        axis &= remove_towards[d];
    if (first)
        axis &= remove_back[d];
    return box_char((own & axis) | m);
}

}  // namespace

// The arm mask of a box character, -1 for any other byte.
int box_mask(uint8_t ch)
{
    if (ch < 0xB3 || ch > 0xDA)
        return -1;
    return box_masks[ch - 0xB3];
}

// Opens the terminal, resets the window system and makes the root window.
Window *screen_init()
{
    term_open();
    window_system_reset();
    root_window = window_create(0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 2);
    return root_window;
}

// Closes the terminal.
void screen_end()
{
    term_close();
}

// Empties the save stack and frees every record.
void window_system_reset()
{
    memset(window_table, 0, sizeof window_table);
    save_top = 0;
    root_window = nullptr;
}

// Fills the first free record (the spare one when none is free).
Window *window_create(int left, int top, int right, int bottom)
{
    Window *w = &spare_window;
    for (Window &rec : window_table) {
        if (!(rec.flags & WINDOW_IN_USE)) {
            w = &rec;
            break;
        }
    }
    w->flags = WINDOW_IN_USE;
    w->left = left;
    w->top = top;
    w->right = right;
    w->bottom = bottom;
    w->cursor_col = 0;
    w->cursor_row = 0;
    w->first_color = COLOR_TEXT;
    w->second_color = COLOR_BACK;
    w->width = right - left + 1;
    w->height = bottom - top + 1;
    w->disabled_color = COLOR_PLAIN;
    w->highlight_color = COLOR_HIGHLIGHT;
    w->normal_color = COLOR_FIELD;
    return w;
}

// Pushes the cells under the window; ends the program when they do not fit.
int window_save_under(Window *w)
{
    int bytes = w->width * w->height * 2;
    if (bytes < 0 || save_top + bytes > SAVE_STACK_BYTES) {
        static const char msg[] = "Working buffer not enough\n";
        ssize_t r = write(1, msg, sizeof msg - 1);
        (void)r;
        term_close();
        exit(-1);
    }
    save_region(w->left, w->top, w->right, w->bottom, reinterpret_cast<ScreenCell *>(save_stack + save_top));
    save_top += bytes;
    return bytes;
}

// Pops the window's cells and draws them back.
void window_restore_under(Window *w)
{
    int bytes = w->width * w->height * 2;
    // Restoring more than was saved would read below the stack: draw nothing.
    if (bytes < 0 || bytes > save_top)
        return;
    save_top -= bytes;
    restore_region(w->left, w->top, w->right, w->bottom, reinterpret_cast<ScreenCell *>(save_stack + save_top));
}

// Gives the record back.
void window_release(Window *w)
{
    w->flags &= ~WINDOW_IN_USE;
}

// Bytes in use on the save stack.
int save_stack_used()
{
    return save_top;
}

// Writes text at the window cursor, wrapping and scrolling inside the window.
void window_put_text(Window *w, const char *text, int count, int first, int second, int mask)
{
    set_color(first, second);
    int x = w->left + w->cursor_col;
    int y = w->top + w->cursor_row;

    char masked[SCREEN_COLS + 1];
    if (mask == 1) {
        if (count > SCREEN_COLS)
            count = SCREEN_COLS;
        if (count < 0)
            count = 0;
        size_t stars = strnlen(text, static_cast<size_t>(count));
        memset(masked, ' ', sizeof masked);
        memset(masked, '*', stars);
        text = masked;
    }

    char run[SCREEN_COLS];
    int run_len = 0;
    int run_x = x;
    for (int i = 0; i < count; i++) {
        run[run_len++] = text[i];
        int sat = x++;
        if (sat >= w->right || run_len == SCREEN_COLS) {
            put_text_at(run, run_len, run_x, y);
            run_len = 0;
            if (sat >= w->right) {
                x = w->left;
                if (y >= w->bottom) {
                    window_scroll_up(w, 0, 0, w->width, w->height);
                    y = w->bottom;
                } else {
                    y++;
                }
            }
            run_x = x;
        }
    }
    if (run_len > 0)
        put_text_at(run, run_len, run_x, y);
    w->cursor_col = x - w->left;
    w->cursor_row = y - w->top;
}

// Writes text centred on a row of the window.
void window_put_centered(Window *w, int row, const char *text)
{
    int len = static_cast<int>(strlen(text));
    int col = (w->width - len) / 2;
    w->cursor_col = col < 0 ? 0 : col;
    w->cursor_row = row;
    window_put_text(w, text, len, w->first_color, w->second_color, 0);
}

// Scrolls a part of the window up one line and blanks its bottom row.
void window_scroll_up(Window *w, int col, int row, int width, int height)
{
    int left = w->left + col;
    int top = w->top + row;
    scroll_region_up(left, top, left + width - 1, top + height - 1);
    set_color(w->first_color, w->second_color);
    put_text_at(blank_line, width > SCREEN_COLS ? SCREEN_COLS : width, left, top + height - 1);
}

// Sets the rectangle line drawing stays in.
void set_clip(int left, int top, int right, int bottom)
{
    clip_left = left;
    clip_top = top;
    clip_right = right;
    clip_bottom = bottom;
}

// True when (x, y) is inside the clip rectangle.
bool in_clip(int x, int y)
{
    return clip_left <= x && x <= clip_right && clip_top <= y && y <= clip_bottom;
}

// Draws a line from (x, y), merging its junctions with the lines in the image.
void draw_line(int x, int y, int code, int length)
{
    int d = (code >> 1) & 3;
    uint8_t own = (code & LINE_DOUBLE) ? own_double[d] : own_single[d];
    for (int k = 0; k < length; k++) {
        int cx = x + k * step_x[d], cy = y + k * step_y[d];
        if (!in_clip(cx, cy) || cx < 0 || cx >= SCREEN_COLS || cy < 0 || cy >= SCREEN_ROWS)
            continue;
        screen_image[cy * SCREEN_COLS + cx].ch = merged_char(cx, cy, d, own, k == 0, k == length - 1);
    }
    if (length <= 0)
        return;
    switch (d) {
    case 0:
        redraw_region(x, y - length + 1, x, y);
        break;
    case 2:
        redraw_region(x, y, x, y + length - 1);
        break;
    default: {
        int left = d == 1 ? x : x - length + 1;
        int right = left + length - 1;
        if (y < 0 || y >= SCREEN_ROWS)
            break;
        if (left < 0)
            left = 0;
        if (right > SCREEN_COLS - 1)
            right = SCREEN_COLS - 1;
        if (left <= right)
            draw_cells(left, y, right - left + 1, &screen_image[y * SCREEN_COLS + left]);
        break;
    }
    }
}

// Draws a line from the window cursor, clipped to the window.
void window_draw_line(Window *w, int code, int length)
{
    set_color(w->first_color, w->second_color);
    set_clip(w->left, w->top, w->right, w->bottom);
    draw_line(w->left + w->cursor_col, w->top + w->cursor_row, code, length);
}

// Draws the window's frame.
void window_draw_frame(Window *w, int style)
{
    set_color(w->first_color, w->second_color);
    set_clip(w->left, w->top, w->right, w->bottom);
    w->cursor_col = 0;
    w->cursor_row = 0;
    draw_line(w->left, w->top, style + LINE_RIGHT, w->width);
    w->cursor_col = w->width - 1;
    draw_line(w->left + w->width - 1, w->top, style + LINE_DOWN, w->height);
    w->cursor_row = w->height - 1;
    draw_line(w->left + w->width - 1, w->top + w->height - 1, style + LINE_LEFT, w->width);
    w->cursor_col = 0;
    draw_line(w->left, w->top + w->height - 1, style + LINE_UP, w->height);
}
