// Signals with the target's signal() semantics.
//
// A handler installed here is reset to the default action when it runs and
// the signal is not blocked while it runs (SVR4 signal()), so a second signal
// during a handler takes the default action unless the handler installed
// another one first.  Only asynchronous signals are ever caught: a synchronous
// fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) runs the fault
// clean-up (which restores the terminal) and then ends the program with the
// fault's default action, never returning into the faulting code.
#pragma once

using SignalHandler = void (*)(int);

// The interrupt signal (the DEL key).
extern const int SIGNAL_INTERRUPT;
// The quit signal.
extern const int SIGNAL_QUIT;
// The hang-up signal: the terminal is gone.
extern const int SIGNAL_HANGUP;

// Installs handler for sig with signal() semantics.  Faults get the fault path
// instead.  Returns 0, or -1 when sig cannot be caught.
int signal_catch(int sig, SignalHandler handler);

// Sets sig to be ignored, or back to its default action.
void signal_ignore(int sig);
void signal_default(int sig);

// Installs handler for every catchable asynchronous signal among the target's
// signals 0 to 15 (hang-up, interrupt, quit, broken pipe, alarm, terminate),
// and the fault path for the faults among them (SIGSYS counts as one).  The
// signals of this system that are not the target's but would end the
// program by default (the user signals 1 and 2, numbered 10 and 12 here, and
// the power failure) go to the handler too, so that nothing a screen changed
// is left behind by them.
void signal_catch_all(SignalHandler handler);

// Sets the function the fault path calls before the program ends.  It must be
// async-signal-safe (it may only write and set terminal modes).
void signal_set_fault_cleanup(void (*cleanup)());

// True when sig is one of the synchronous faults.
bool signal_is_fault(int sig);

// Holds the asynchronous signals that end or interrupt the programs (hang-up,
// interrupt, quit, terminate) from signal_hold to the matching
// signal_release: one arriving meanwhile stays pending and is acted on when
// the last hold is released.  Holds nest.  Used around each replacement of a
// system file so that no exit happens half-way through one.
void signal_hold();
void signal_release();
