// Small pieces the configuration screens share: laying out a grid's columns
// and cells in the work buffer (the kit's cells, screen/cells.h), the save
// question and whether a yes to it may keep the changes, the box telling a
// user other than the super-user that nothing is kept, and
// the box telling that the driver is not installed (the main menu's too).
#pragma once

#include <cstdint>

#include "screen/cells.h"
#include "screen/grid.h"
#include "screen/menu.h"

// Allocates count column records from the work buffer, each with cells
// space-filled cells of its layout's width plus extra bytes (zero bytes, for a
// terminating NUL), the first cell current.  Null when the work buffer
// refused; what was taken is then still held, up to the caller's mark.
GridColumn *alloc_grid_columns(const ColumnLayout *layouts, int count, int cells, int32_t extra);

// Shows question until the user answers y or n; true for yes.
bool ask_yes_no(const char *question);

// The box telling a user other than the super-user that the changes cannot
// be saved; waits for a key.
void not_root_box();

// After a yes to a save question: true when this run may keep the changes
// (the super-user, holding the administration lock).  Otherwise shows why
// not at once (the not-the-super-user box, or the box of a run that only
// looks at the driver's files) and returns false: the caller puts the
// changes back.
bool save_allowed();

// The box telling that the named driver is not installed; waits for a key.
void driver_missing_box(const char *name);
