// The ports of a port test's run as devices: opening a port's node and
// setting it to the run's line, the listeners on the boards not under test,
// ending a port whose line failed, and putting every port back as it was.
#pragma once

#include "platform/termio.h"
#include "porttest/run.h"

// Opens the node of port p of board and takes its settings into saved; the
// descriptor or -1.
int porttest_open_node(int board, int p, TermModes &saved);

// Sets port t, open as fd, to the test's settings; false (fd closed) when
// it cannot.
bool porttest_set_modes(PortTestPort &t, int fd, const PortTestOptions &o);

// Puts every port back as it was and closes it; a port whose settings the
// driver did not take (it does not answer) stays open, marked unrestored.
// Returns the number of those.
int porttest_close_ports(PortTestRun &run);

// Puts port t back as it was and closes it; false (still open, marked
// unrestored) when the driver did not take its settings.
bool porttest_restore_port(PortTestPort &t);

// Closes port t without touching its settings (another program opened it
// during the run and has set it as it wants).
void porttest_leave_port(PortTestPort &t);

// Ends port p's part of the run after a read or write failed for good: put
// back as far as it still can be and closed, with the reason.
void porttest_end_port(PortTestPort &t);

// Opens the ports of the other configured boards to listen on them.
// A port another program holds is not listened on; with held_fd set, it
// is left open (nothing set on it) in held_fd[*nheld], its port index in
// held_port[*nheld] (then *nheld grows by one), and marked in use with its
// holder named, for the caller to find its far end and close it.
void porttest_open_listeners(PortTestRun &run, int *held_fd = nullptr, int *held_port = nullptr, int *nheld = nullptr);
