// The program shell: the start-up checks, the start-up box, the title bar and
// the start of the screen, shared by both programs, and the administration
// utility's own start-up sequence and orderly exit (admin_shell.cpp).  The
// installation utility takes the shared pieces with its own colours, title,
// interrupt handler and exit (app/installer.h).
#pragma once

#include <cstdint>

#include "screen/window.h"
#include "system/flags.h"

// Sets os_variant to 255 and then to 2: no test of the running system is made.
void identify_os();
// identify_os; when the variant stays unknown, prints "Can not identify
// O.S. !" and ends the program with status 1.
void identify_os_or_end();
// Draws the start-up box on the plain terminal and returns its window.
Window *startup_box();
// The same box with the colours of its frame and first line (also left set
// afterwards) and of "Please wait".  startup_box is (0, 0) and (0, 5).
Window *startup_box_colored(int first, int second, int wait_first, int wait_second);
// Draws the shaded background and the title bar of the administration utility.
void draw_title_bar();
// The title format of the administration utility (%s: the version).
extern const char ADMIN_TITLE[];
// Draws the shaded background and the title bar made from title_format, whose
// one %s takes the version.
void draw_titled_bar(const char *title_format);
// Installs the interrupt handler, starts the screen library, draws the title bar.
void start_screen();
// The same with a program's own handler for signals 0 to 15 (also kept as
// program_interrupt_handler), its exit for a lost terminal and its title.
void start_screen_for(SignalHandler handler, void (*lost)(), const char *title_format);
// Restores the terminal, frees the work buffer, removes the temporary files
// and ends the program with status 0.
[[noreturn]] void program_exit();
// program_exit as a signal handler.
void program_exit_on_signal(int sig);

// The common part of both programs' orderly exits: default colours, the
// screen ended, the work buffer freed, the terminal cleared and the
// idinstall output files removed; when a registration or removal is left
// unfinished (unfinished_operation), a line saying so on the cleared terminal.
void end_program_screen();

// For the signal handlers: a hang-up while a registration or removal runs
// marks the terminal gone and ignores further hang-ups, so that the
// operation, which needs no answer, runs to its end; the program ends at its
// next wait for a key.  True when sig was such a hang-up (the handler then
// returns at once).
bool hang_up_put_off(int sig);

// Reads what both programs start from: the getty labels, the configuration
// (defaults, then space.c) and the ports' login settings.
void load_configuration();

// Clears the plain terminal (what the "clear" command does on the console).
void clear_terminal();
// Prints the maker's two-line banner on standard output.
void print_banner();
// The start-up sequence of the administration utility; ends in program_exit
// or with status 1.
[[noreturn]] void ruvaadm_main();
