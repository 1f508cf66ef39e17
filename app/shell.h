// The program shell of the administration utility: the process-wide flags
// that tie the screens to the end of the run, the start-up checks, the
// start-up box, the title bar and the orderly exit through which every run
// ends.  The installation utility reuses all of these.
#pragma once

#include <cstdint>

#include "screen/window.h"
#include "system/flags.h"

// Sets os_variant to 255 and then to 2: no test of the running system is made.
void identify_os();
// Sets bit 0 of package_installed when the variant is 0 or 2 and the driver
// object can be opened for reading.  Never clears the flag.
void check_driver_package();
// Draws the start-up box on the plain terminal and returns its window.
Window *startup_box();
// Draws the shaded background and the title bar.
void draw_title_bar();
// Installs the interrupt handler, starts the screen library, draws the title bar.
void start_screen();
// Restores the terminal, frees the work buffer, removes the temporary files
// and ends the program with status 0.
[[noreturn]] void program_exit();
// program_exit as a signal handler.
void program_exit_on_signal(int sig);

// Clears the plain terminal (what the "clear" command does on the console).
void clear_terminal();
// Prints the maker's two-line banner on standard output.
void print_banner();
// The start-up sequence of the administration utility; ends in program_exit
// or with status 1.
[[noreturn]] void ruvaadm_main();
