// The advanced transfer modes: test transmissions on the terminal
// emulation's port, reached from the terminal menu's "Advance Transfer Modes".
#pragma once

// The transfer menu; returns when the user leaves it.  The terminal menu
// redraws the terminal screen afterwards.
void transfer_menu();
