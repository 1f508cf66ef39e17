// The demo's terminal: the program the demo runs on the terminal it was
// started from, ended when that terminal goes away, and the questions the
// demo asks on it.
#pragma once

#include <string>
#include <vector>

// From now on notes the end of the demo's terminal (SIGHUP) and an order to
// end (SIGTERM) instead of ending at once.
void catch_demo_end();

// True once the demo's terminal went away or the demo was told to end.
bool demo_end_noted();

// Runs a program with the terminal of this process from the directory cwd
// and waits for it; once the demo's end is noted the program is passed the
// hang-up and killed when it has not ended within two seconds.  Returns its
// exit status (128 + signal when a signal ended it), or -1.  Not
// run_command: that one never hands a command the caller's terminal.
int run_on_terminal(const std::vector<std::string> &argv, const std::string &cwd);

// Asks a yes-or-no question and takes one key, as the programs' own
// questions do: y or Y is yes, n or N is no, other keys are ignored; Ctrl-C,
// Ctrl-D and the end of the input are no.  A terminal is read key by key
// without echo (keys typed before the question are dropped); other input
// byte by byte.
bool ask_yes(const char *question);
