// Driver removal: the main-menu screen that asks for confirmation and then
// removes the driver package with every entry made for it.
#pragma once

// Asks "Are you sure to remove RUVA Velmora Family driver ? (Y/N)" until the
// answer is y, Y, n or N; on yes removes the driver and clears config_saved so
// that nothing is registered again when the program ends.
void driver_removal_screen();
