// The basic configuration's first save, shared by the tests that make one.
#include "tests/e2e/basic_save.h"

#include <gtest/gtest.h>

#include "tests/e2e/basic_grid.h"

namespace {
const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char OPEN_FAILURE[] = "Open /dev/q7a8 failure!";
const char SCREEN_TITLE[] = "Velmora Family Basic Configuration";
}  // namespace

// A failed ASSERT_TRUE returns from this function only, so a caller that goes on must check
// HasFatalFailure() first.
void save_isa_board_at_180(Session &app)
{
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, OPEN_FAILURE));
    ASSERT_TRUE(wait_screen_text(app, "Press any key to continue."));
    type_key(app, "x");
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
    // The number in the last board's row shows that the grid is drawn down to its end before the
    // next key goes out.
    ASSERT_TRUE(wait_text(app, BOARD_ROW[3], NUMBER_COL, "     4    "));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 ISA Series "));
    type_keys(app, {"2", keys::enter});
    ASSERT_TRUE(wait_text(app, BOARD_ROW[0], TYPE_COL, " Q7A8 ISA Series ", 5));
    type_key(app, keys::tab);
    type_text(app, "180");
    type_key(app, keys::enter);
    // The address shows right-aligned: ten spaces and "180" fill columns 35 to 47, short of
    // IRQ_COL at 49.
    ASSERT_TRUE(wait_text(app, BOARD_ROW[0], ADDRESS_COL, "          180", 5));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    // Returns without waiting for the answer's effect; the caller has to wait for what follows.
    type_key(app, "y");
}
