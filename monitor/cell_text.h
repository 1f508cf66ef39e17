// The texts of the monitor's grid cells: a cell is a buffer of its width plus
// a terminating byte, its text cut or padded with spaces to the width.
#pragma once

#include <cstdint>

#include "screen/cells.h"  // set_cell

// Writes text right-aligned into cell (a text wider than the cell keeps its
// start).
void set_right(char *cell, int width, const char *text);

// Writes a number right-aligned into cell; a number wider than the cell is
// shortened keeping its magnitude, rounded: 1617341 is "1617k" in 5
// columns, "1.6M" in 4 (k, M, G, T for thousands to trillions).
void set_number_cell(char *cell, int width, int64_t value);

// Writes two counts as "first/second" right-aligned into cell, each
// shortened as set_number_cell shortens one where both do not fit.
void set_pair_cell(char *cell, int width, int64_t first, int64_t second);

// Writes value into text (capacity bytes) in at most width characters as
// set_number_cell shows it, without padding.
void short_number(int64_t value, int width, char *text, int capacity);

// Takes from text the next line of at most width characters, broken at a
// space where it can be (a word longer than the width is cut), into line
// (width + 1 bytes), space-padded to the width; text moves past it.  An
// exhausted text gives blank lines.
void next_wrapped_line(const char *&text, int width, char *line);
