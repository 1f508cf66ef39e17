// The main menu of the administration utility and its loop: every screen is
// reached from here, and leaving it registers saved changes and offers the
// kernel rebuild before the orderly exit.
#pragma once

#include "screen/menu.h"

extern Menu main_menu;

// Opens the main menu, runs it until it is left and does the work of
// leaving (registration, kernel rebuild); the caller then ends the program.
void main_loop();
// The main-menu action for the basic configuration.
void basic_config_entry();
