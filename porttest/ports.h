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

// Puts every port back as it was and closes it.
void porttest_close_ports(PortTestRun &run);

// Ends port p's part of the run after a read or write failed for good: put
// back as far as it still can be and closed, with the reason.
void porttest_end_port(PortTestPort &t);

// Opens the ports of the other configured boards to listen on them.
void porttest_open_listeners(PortTestRun &run);
