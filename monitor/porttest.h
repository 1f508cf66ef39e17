// The port test of a board: for a chosen time every port of the board sends
// a counting pattern, and every port checks what arrives against the pattern
// of the port that sent it (itself through a loopback plug, the other end of
// a null-modem cable).
//
// The pattern each port sends and its check are in monitor/porttest_check.h,
// the verdict of a port in monitor/porttest_verdict.h, the text of a report
// in monitor/porttest_report.h.  The byte 0 of a pattern is the probe: the
// time from its write to its arrival is the round trip of a loopback plug
// (one way along a null-modem cable).  A port whose read or write fails for
// good ends its part of the run with the reason; a run with no port left
// ends at once.  A port another process has open is not touched.
//
// The ports are set to the test's settings (38400 baud, 8 data bits, no
// parity, 1 stop bit, no flow control) for the run, and put back to what
// they had, exactly, when it ends or is stopped.  Every run, finished or
// stopped, has a report of its own: PORTTEST_REPORT_PREFIX, the board, the
// time the run started (UTC), and "-2", "-3" ... when the name is taken,
// created new (a name that exists, a link or FIFO planted there included,
// is passed over, never opened).
//
// This is the test's engine: it draws nothing and reads no key.  A front end
// (the port test screen, a command line) prepares a run, starts it, calls
// porttest_pass until the time is over or it wants to stop, and finishes it;
// the figures of every port are in the run between the passes.
#pragma once

#include <cstdint>
#include <string>

#include "config/boards.h"
#include "monitor/porttest_check.h"
#include "monitor/porttest_report.h"
#include "monitor/porttest_verdict.h"
#include "platform/termio.h"

// Bounds and step of the test time, in seconds.
constexpr int PORTTEST_TIME_DEFAULT = 10;
constexpr int PORTTEST_TIME_MIN = 5;
constexpr int PORTTEST_TIME_MAX = 120;
constexpr int PORTTEST_TIME_STEP = 5;

// The start of the host path of every report:
// PORTTEST_REPORT_PREFIX "1-20261218-194000.ruva" for board 1 at 19:40:00.
extern const char PORTTEST_REPORT_PREFIX[];

// The test's line settings, as the report names them.
extern const char PORTTEST_SETTINGS[];

// One port of a run.
struct PortTestPort {
    char name[16];    // its device pair, "ttye11/E11"
    int fd;           // -1 while it is not open
    TermModes saved;  // its settings before the run
    int64_t sent;
    PatternCheck check;
    bool probe_out;    // a probe was sent and has not arrived
    int64_t probe_ms;  // when
    PortFigures fig;
};

// A run of the test on the ports of one board.
struct PortTestRun {
    int board;                 // 0 to 3
    int ports;                 // ports of the board (device_port_count of its type)
    int seconds;               // test time
    int64_t start_ms, end_ms;  // clock_ms at the start and the end of the time
    PortTestPort port[PORTS_PER_BOARD];
    // The ports of the other configured boards, by port index: opened and
    // set like the ports under test but only listening, so that a port
    // whose far end is on a board not under test is told apart from a dead
    // one.  A port another program holds, or of a board that is not live,
    // is left alone.
    PortTestPort listener[MAX_PORTS];
    int undo_slot;    // the exit's registration that puts the ports back, -1 none
    int64_t last_ms;  // clock_ms of the latest pass
    int64_t held_ms;  // time the run was held (a notice over it): not test time
    int64_t started;  // the time of day the run started, in seconds (time())
    int stopped;      // seconds of test time after which it was stopped, -1: not stopped
    char report[64];  // host path of its report once written, "" before
};

// Sets a run up for the ports of board (0 to 3) of its configured type and
// seconds of test time: names, empty figures, nothing opened.
void porttest_prepare(PortTestRun &run, int board, int seconds);

// Opens every port of the run and sets it to the test's settings (a port
// that cannot be opened or set is left as it was and fails "open error");
// the test time starts.  Until porttest_finish, the program's orderly exit
// (platform/exit_undo.h) puts every port back however the program ends.
void porttest_start(PortTestRun &run);

// One pass of a running test: sends what is due on every port, waits at
// most wait_ms for what arrives (and for input on watch_fd, unless it is
// -1) and checks it.  Returns 1 when watch_fd has input waiting, else 0.
// A pass that comes long after the one before (the program was held: a
// signal's notice waited for a key) moves the rest of the run on by the
// time held, so that the run gets the line time it had left; what is on
// the way then arrives as on any other pass, and no probe is timed across
// the hold.
int porttest_pass(PortTestRun &run, int watch_fd, int wait_ms);

// True when the test time of a started run is over (as of its latest pass),
// or no port of it is left running.
bool porttest_time_over(const PortTestRun &run);

// Milliseconds since the start of the run.
int64_t porttest_elapsed_ms(const PortTestRun &run);

// Takes the figures of every port from what its check and its sender hold.
void porttest_update(PortTestRun &run);

// Marks a running test as stopped by its user (before porttest_finish):
// its report tells so and gives no verdict.
void porttest_stop(PortTestRun &run);

// Ends a run: every port put back exactly as it was and closed, the checks
// ended, the figures taken.
void porttest_finish(PortTestRun &run);

// Writes the report of a finished or stopped run under a new name, kept in
// run.report.  Returns 0; -1 with errno set when no name could be created
// (run.report then holds the last name tried); -2 when a write to the file
// failed.
int porttest_write_report(PortTestRun &run);
