// The texts of the monitor's grid cells.
#include "monitor/cell_text.h"

#include <cstdio>
#include <cstring>

// Pads the text on the left to the cell's width (a text wider than the
// cell keeps its start).
void set_right(char *cell, int width, const char *text)
{
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
    memset(cell, ' ', static_cast<size_t>(width - n));
    memcpy(cell + width - n, text, static_cast<size_t>(n));
    cell[width] = '\0';
}

// The number in at most width characters.
void short_number(int64_t value, int width, char *text, int capacity)
{
    long long v = value < 0 ? 0 : static_cast<long long>(value);
    snprintf(text, static_cast<size_t>(capacity), "%lld", v);
    if (static_cast<int>(strlen(text)) <= width)
        return;
    static const char suffixes[] = "kMGT";
    long long scale = 1;
    for (const char *s = suffixes; *s; s++) {
        scale *= 1000;
        long long tenths = (v * 10 + scale / 2) / scale;
        if (tenths < 100) {
            snprintf(text, static_cast<size_t>(capacity), "%lld.%lld%c", tenths / 10, tenths % 10, *s);
            if (static_cast<int>(strlen(text)) <= width)
                return;
        }
        snprintf(text, static_cast<size_t>(capacity), "%lld%c", (v + scale / 2) / scale, *s);
        if (static_cast<int>(strlen(text)) <= width)
            return;
    }
}

// Formats the number and puts it right-aligned.
void set_number_cell(char *cell, int width, int64_t value)
{
    char text[32];
    short_number(value, width, text, sizeof text);
    set_right(cell, width, text);
}

// Formats two counts and puts them right-aligned.
void set_pair_cell(char *cell, int width, int64_t first, int64_t second)
{
    char a[32], b[32], text[72];
    short_number(first, width, a, sizeof a);
    short_number(second, width, b, sizeof b);
    int room = width - 1;
    // Each is shortened to fewer characters until both fit.
    for (int w = room; w >= 1 && static_cast<int>(strlen(a) + strlen(b)) > room; w--) {
        if (static_cast<int>(strlen(a)) > w)
            short_number(first, w, a, sizeof a);
        if (static_cast<int>(strlen(b)) > w)
            short_number(second, w, b, sizeof b);
    }
    snprintf(text, sizeof text, "%s/%s", a, b);
    set_right(cell, width, text);
}

// The next line of a text wrapped at words.
void next_wrapped_line(const char *&text, int width, char *line)
{
    while (*text == ' ')
        text++;
    int n = static_cast<int>(strlen(text));
    if (n > width) {
        n = width;
        while (n > 0 && text[n] != ' ')
            n--;
        if (n == 0)
            n = width;
    }
    snprintf(line, static_cast<size_t>(width) + 1, "%-*.*s", width, n, text);
    text += n;
}
