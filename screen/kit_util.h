// Small drawing helpers shared by the element kinds of the window kit.
//
// Internal to screen/: menus, message boxes, editors, lists, grids and panels
// write text and draw lines at window-relative (column, row) positions; these
// put the window cursor there first.  They are inline: the files that
// include this header share one definition of each.
#pragma once

#include <cstdint>
#include <cstring>

#include "screen/window.h"

// Length of a text that may be null.
inline int text_length(const char *text)
{
    return text ? static_cast<int>(strlen(text)) : 0;
}

// Writes count bytes at a window position in the colour pair (mask as for
// window_put_text); the colour is set even when count is not positive.
inline void put_at(Window *w, int col, int row, const char *text, int count, int first, int second, int mask = 0)
{
    w->cursor_col = col;
    w->cursor_row = row;
    window_put_text(w, text, count, first, second, mask);
}

// Like put_at, but does nothing at all (no colour, no cursor move) when text
// is null or count is not positive.
inline void put_nonempty(Window *w, int col, int row, const char *text, int count, int first, int second, int mask = 0)
{
    if (!text || count <= 0)
        return;
    put_at(w, col, row, text, count, first, second, mask);
}

// Keeps first (the first visible of count entries, rows of them shown) inside
// 0 to count - rows, and at 0 when they all fit.
inline void clamp_first_visible(int32_t &first, int count, int rows)
{
    int last_first = count - rows;
    if (first > last_first)
        first = last_first;
    if (first < 0)
        first = 0;
}

// Counts the hints (at most max, ending at the first null) and widens width
// to hold each with pad columns more.
inline int count_hints(const char *const *hints, int max, int pad, int &width)
{
    int count = 0;
    while (count < max && hints[count]) {
        int len = text_length(hints[count]) + pad;
        if (len > width)
            width = len;
        count++;
    }
    return count;
}

// Draws a line of code and length from a window position.
inline void line_at(Window *w, int col, int row, int code, int length)
{
    w->cursor_col = col;
    w->cursor_row = row;
    window_draw_line(w, code, length);
}
