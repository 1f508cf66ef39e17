// The basic configuration's first save as the end-to-end tests make it: from
// the main menu of a host whose driver is not running, board 1 becomes a
// " Q7A8 ISA Series " board at 180 and the save question is answered y.
#pragma once

#include "tests/e2e/harness.h"

// Goes from the main menu into the basic configuration (past the driver's
// open failure), declares board 1 an ISA board at 180, leaves with Esc and
// answers the save question y.  Fails the test (fatally) at the first step
// that does not show.
void save_isa_board_at_180(Session &app);
