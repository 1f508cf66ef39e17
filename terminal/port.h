// The port the terminal emulation has open.  The program shell closes it on
// the way out and the interrupt handler passes DEL on to it.
#pragma once

// Descriptor of the open port, or -1 when none is open.
extern int port_fd;

// Closes the open port.
void close_port();

// Clears the terminal emulation's screen after an interrupt while a port is
// open (nothing when the emulation is not on screen).
void clear_if_terminal();
