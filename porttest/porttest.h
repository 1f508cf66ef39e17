// The port test of a board: for a chosen time every port of the board sends
// a counting pattern, and every port checks what arrives against the pattern
// of the port that sent it (itself through a loopback plug, the other end of
// a null-modem cable).
//
// The pattern each port sends and its check are in porttest/check.h,
// the verdict of a port in porttest/verdict.h, the text of a report
// in porttest/report.h, the run and its ports in
// porttest/run.h.  The byte 0 of a pattern is the probe: the
// time from its write to its arrival is the round trip of a loopback plug
// (one way along a null-modem cable).  A port whose read or write fails for
// good ends its part of the run with the reason; a run with no port left
// ends at once.  A port another process has open is not touched.
//
// The ports are set to the test's settings (by default 38400 baud, 8 data
// bits, no parity, 1 stop bit, no flow control, each port sending at 90 %
// of the line's rate) for the run, and put back to what
// they had, exactly, when it ends or is stopped.  Every run, finished or
// stopped, has a report of its own in REPORT_DIR (system/report_dir.h):
// PORTTEST_REPORT_PREFIX, the board, the time the run started (UTC), and
// "-2", "-3" ... when the name is taken, created new (a name that exists, a
// link or FIFO planted there included, is passed over, never opened).  The
// directory is one of their own, made by the installation; a report is
// written only while it belongs to the host's super-user (root, or the
// owner of a simulated host) and nobody else can write it, so that no other
// user can plant a name in the way; otherwise the report is not written,
// and porttest_report_reason says why.
//
// This is the test's engine: it draws nothing and reads no key.  A front end
// (the port test screen, a command line) prepares a run, starts it, calls
// porttest_pass until the time is over or it wants to stop, and finishes it;
// the figures of every port are in the run between the passes.
#pragma once

#include <cstdint>
#include <string>

#include "porttest/report.h"
#include "porttest/run.h"

// The start of the name of every report in REPORT_DIR: REPORT_DIR "/"
// PORTTEST_REPORT_PREFIX "1-20261218-194000.ruva" for board 1 at 19:40:00,
// "all-20261218-194000.ruva" for a run of every board.
extern const char PORTTEST_REPORT_PREFIX[];

// Why the last report could not be written, a short text for a screen line
// ("/var/log/ruva is missing", "Permission denied"); "" after a report was
// written.
const char *porttest_report_reason();

// The test's line settings by default, as the report names them.
extern const char PORTTEST_SETTINGS[];

// Sets a run up as options ask: the ports of the board of its configured
// type, or of every configured board (PORTTEST_ALL_BOARDS); names, empty
// figures, nothing opened.  A speed, frame or load out of range is taken
// as its default.
void porttest_setup(PortTestRun &run, const PortTestOptions &options);

// porttest_setup of board (0 to 3) with seconds of test time and the
// default line.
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

// Puts back the ports of a finished run whose settings the driver did not
// take when it ended (it was not answering): tries each again.  Returns the
// number still not put back (0: every port is back and closed).
int porttest_put_back(PortTestRun &run);

// Writes the node names of the ports not yet put back, separated by spaces,
// into text (capacity bytes); "" when none.
void porttest_unrestored_names(const PortTestRun &run, char *text, int capacity);

// Marks a running test as stopped by its user (before porttest_finish):
// its report tells so and gives no verdict.
void porttest_stop(PortTestRun &run);

// Ends a run: unless it was stopped, the driver's counts of the data phase
// taken (its own classification of the marked characters as framing or
// parity errors, the DSR and DCD changes of every port) and the pin phase
// (porttest/pins.h) on every port still running and every listener; then
// every port put back exactly as it was and closed, the checks ended, the
// figures taken.  A driver that does not answer within the request bound
// ends every port with "driver not answering"; a port whose settings it did
// not take stays open for porttest_put_back (and the exit's undo).
void porttest_finish(PortTestRun &run);

// The position in run.port of port p (0 to 7) of board b, or -1 when it is
// not under test.
int porttest_position(const PortTestRun &run, int b, int p);

// The next board under test after b (dir 1) or before it (dir -1), or -1.
int porttest_next_board(const PortTestRun &run, int b, int dir);

// The report's header of a run: its date, board or boards, settings, time.
ReportHeader porttest_header(const PortTestRun &run);

// The date and board (0 to 3) or boards (PORTTEST_ALL_BOARDS: every
// configured one) of a report's header for a run started at started.
ReportHeader porttest_boards_header(int board, int64_t started);

// The text of the report of a finished or stopped run.
std::string porttest_run_report(const PortTestRun &run);

// Writes the report of a finished or stopped run under a new name, kept in
// run.report.  Returns 0; -1 with errno set when no name could be created
// (run.report then holds the last name tried); -2 when a write to the file
// failed.
int porttest_write_report(PortTestRun &run);

// Writes text as a new report of board (0 to 3, or PORTTEST_ALL_BOARDS) of
// a run started at started (time()), named as every report is; path
// (capacity bytes) gets its host path.  Returns as porttest_write_report.
int porttest_write_text(const std::string &text, int board, int64_t started, char *path, int capacity);
