// The program flags: the process-wide values that tie the screens to the end
// of the run.  The configuration screens set config_saved, registration and
// removal set rebuild_needed, the start-up checks set os_variant and
// package_installed, and the main loop acts on them when the menu is left.
// Both programs define them here so that the system integration code can read
// them without depending on the program shell.
#pragma once

#include <cstdint>

#include "platform/signals.h"

// Operating-system variant: 255 unidentified; 0, 1 or 2 identified.
extern uint8_t os_variant;
// Bit 0: the driver package is installed.
extern uint8_t package_installed;
// Bit 0: configuration changes were saved by the super-user.
extern uint8_t config_saved;
// Non-zero after the driver was registered or removed.
extern uint8_t rebuild_needed;
// 0 in the administration utility, 1 in the installation utility.
extern uint8_t installer_mode;

// The program's interrupt handler, given back to the interrupt signal by an
// operation that ignores the signal while it runs (the driver removal).  Null
// until the program shell installs its handler; the signal then goes back to
// its default action.
extern SignalHandler program_interrupt_handler;

// While a registration or removal of the driver runs, the line an exit in
// the middle of it shows (after the screen is cleared) to say that it is not
// finished; null otherwise.
extern const char *unfinished_operation;

// Sets bit 0 of package_installed when the variant is 0 or 2 and the driver
// object can be opened for reading.  Never clears the flag.
void check_driver_package();
