// Interrupt handling: every caught signal shows a notice over whatever is on
// screen and returns; a second signal during the notice ends the program
// through its orderly exit.
#pragma once

#include "platform/signals.h"

// The handler of the target's signals 0 to 15 (DEL raises the first of them
// that matters, the interrupt signal).
void interrupt_handler(int sig);

// What a second signal during the notice runs: the program's orderly exit
// as a signal handler (set before interrupt_handler is installed).
extern SignalHandler interrupt_exit;
