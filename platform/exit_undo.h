// What must be undone before the program ends.
//
// A screen that changes something outside the program for a while (the
// settings of the ports under a port test) registers how to put it back,
// and takes the registration away again once it has put it back itself.
// The programs' orderly exit runs whatever is still registered, however the
// program ends: the interrupt notice's second signal, a hang-up, a lost
// terminal.  The registry lives at the bottom so that any floor may
// register; the exit (app/) runs it.
//
// Registering and running are safe against a signal between them: an
// action runs at most once, and one being registered when the exit comes is
// either run or not, never half.
#pragma once

using ExitUndo = void (*)(void *arg);

// Registers action(arg) to run at the exit.  Returns its slot (0 or above),
// or -1 when the registry is full (8 actions).
int exit_undo_push(ExitUndo action, void *arg);

// Takes the action of slot away without running it (its owner has undone
// the change); -1 is ignored.
void exit_undo_pop(int slot);

// Runs every registered action once, the latest registered first, and
// empties the registry.
void exit_undo_run();

// Notes why the program ends, for an action that tells it (the port test's
// report of a run cut short): a text that lives as long as the program.
// Safe in a signal handler.
void exit_undo_note(const char *why);

// The last text noted, or "the program ended".
const char *exit_undo_why();

// Registers action(arg) to run only when the program ends by a fault (a
// synchronous signal: platform/signals.h), before the terminal is put back:
// what can be undone with async-signal-safe calls alone.  Returns its slot,
// or -1 when the registry is full (8 actions).
int exit_undo_push_fault(ExitUndo action, void *arg);

// Takes a fault action away; -1 is ignored.
void exit_undo_pop_fault(int slot);

// Runs every registered fault action once (the fault path calls it).
void exit_undo_run_fault();
