// The texts of the monitor's grid cells: a cell is a buffer of its width plus
// a terminating byte, its text cut or padded with spaces to the width.
#pragma once

#include <cstdint>

#include "screen/cells.h"  // set_cell

// Writes text right-aligned into cell (a text of 48 characters at most).
void set_right(char *cell, int width, const char *text);

// Writes a number right-aligned into cell.
void set_number_cell(char *cell, int width, int64_t value);
