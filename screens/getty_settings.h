// getty settings screen: the getty label each port device of one board uses,
// and the label chooser that picks another label of /etc/ttydefs.  It is
// reached from the basic configuration screen with Page Down (that screen
// closes its own grid while this one runs); Page Up and Page Down step
// between the configured boards, Esc leaves.  Changed labels are written to
// /etc/inittab and /etc/conf/init.d/kernel at once when the super-user keeps
// them; otherwise the labels are put back as they were on entry.  Whether a
// login runs on a device is neither shown nor changed here.
//
// getty_grid is one form grid, centred at screen columns 15 to 64 and rows 4
// to 20: one table row per port (port 1 at the top, screen rows 9 to 16),
// columns board number, device names ("ttye11/E11"), the label of the device
// without modem control and that of the device with it.  Rows beyond the
// board's ports are dashed and cannot be reached.  A board is configured
// here when its model position (model_pos) is not 0; its port count is the
// model's.  The chooser is a one-column grid of 14 labels at screen column
// 46, row 2, scrolled over the label table.  Both grids' columns and cells
// come from the work buffer and are given back when they close.
#pragma once

#include <cstdint>

#include "screen/grid.h"

extern FormGrid getty_grid;

// Runs the screen on the first configured board until Esc, then asks
// "Save configuration changes? (Y/N)" when a label changed.  The boards
// shown are those of the basic configuration screen's form (its model_pos);
// does nothing, and draws nothing, when it holds none.  A yes by the
// super-user writes the login entries at once, for the boards whose type
// code in BoardConfig is not 0 (those of the saved configuration: the
// form's models reach the types only when the basic configuration screen
// ends, and a board declared there gets its lines from the registration at
// the end of the run, with the labels chosen here); a failed write is shown
// in a notice.  A no, or a yes by another user or by a run that only looks
// (who is told why in a box), puts every port's labels back as they were on
// entry.
void getty_settings_screen();

// Lets the user pick a label of getty_labels, starting on current.  Returns
// the chosen label index, or -1 when the user left with Esc (or the work
// buffer refused the chooser).  Rows below the last label are blank and
// cannot be chosen.
int choose_getty_label(int current);

// Shows the help box about getty labels and waits for a key.
void getty_help();
