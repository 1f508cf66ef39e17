// The texts of the monitor's grid cells.
#include "monitor/cell_text.h"

#include <cstdio>
#include <cstring>

// Pads the text on the left to the cell's width.
void set_right(char *cell, int width, const char *text)
{
    char buf[48];
    snprintf(buf, sizeof buf, "%*s", width, text);
    set_cell(cell, width, buf);
}

// Formats the number and puts it right-aligned.
void set_number_cell(char *cell, int width, int64_t value)
{
    char text[32];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    set_right(cell, width, text);
}
