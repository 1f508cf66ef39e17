// The port test of a board: for a chosen time every port of the board sends
// a counting pattern, and every port checks what arrives against the pattern
// of the port that sent it (itself through a loopback plug, the other end of
// a null-modem cable).
//
// Principles of operation: port index g (0 to 31: board * 8 + port) counts
// in steps of 2g + 1: byte i of its pattern is i * (2g + 1) mod 256.  The step is odd, so
// the pattern repeats only after 256 bytes and the byte 0 comes once in each
// round; the receiver learns the step, and so the sender, from the first
// CHECK_WINDOW characters that arrive: the step and start that most of them
// agree on, whichever of them are bad (with line noise on every second
// character, half of them).  A byte out of sequence followed by one in
// sequence is corrupted; a jump after which the sequence goes on is a loss (the lost
// characters themselves are counted as the sender's sent minus the
// receiver's received).  Errors of the line come through termio's parity
// marking (PARMRK with INPCK): a bad character arrives as 0377 0 c, a 0377
// of the data as 0377 0377; a marked character counts as a parity error when
// the test's frame has parity, a framing error otherwise.  The byte 0 is the
// probe: the time from its write to its arrival is the round trip of a
// loopback plug (one way along a null-modem cable).  A port whose read or
// write fails for good ends its part of the run with the reason; a run with
// no port left ends at once.  A port another process has open is not
// touched.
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
#include "platform/termio.h"

// Bounds and step of the test time, in seconds.
constexpr int PORTTEST_TIME_DEFAULT = 10;
constexpr int PORTTEST_TIME_MIN = 5;
constexpr int PORTTEST_TIME_MAX = 120;
constexpr int PORTTEST_TIME_STEP = 5;

// The start of the host path of every report:
// PORTTEST_REPORT_PREFIX "1-20261218-194000.ruva" for board 1 at 19:40:00.
extern const char PORTTEST_REPORT_PREFIX[];

// The step of the pattern sent by a port: index 0 to 31 (board * 8 +
// port), so that every port of the machine sends a pattern of its own.
int pattern_step(int port);

// Byte index of the pattern with step.
uint8_t pattern_byte(int step, int64_t index);

// Characters a check looks at before it decides whose pattern arrives.
constexpr int CHECK_WINDOW = 16;

// What a port learned from what arrived at it.
struct PatternCheck {
    int state;         // 0 nothing yet, 1 characters seen, 2 in step with a sender
    int step;          // the sender's step (state 2)
    uint8_t first;     // the first character seen (states 1 and 2)
    uint8_t expected;  // the next byte of the sender's pattern (state 2)
    bool pending;      // a byte out of sequence waits for the next one
    uint8_t pending_byte;
    int mark;                      // parity marking: 0 plain, 1 after 0377, 2 after 0377 0
    bool parity_on;                // marked characters are parity errors, not framing
    int64_t received;              // characters received (a marked one counts once)
    int64_t corrupted;             // characters out of sequence
    int64_t parity;                // parity errors
    int64_t framing;               // framing errors (and breaks)
    int16_t window[CHECK_WINDOW];  // state 1: what arrived, -1 for a marked character
    int window_length;
};

// Starts a check; parity_on as PatternCheck::parity_on.
void check_start(PatternCheck &check, bool parity_on);

// Takes one byte read from the port.  Returns true when it completed the
// probe (the byte 0 of the sender's pattern, in sequence).
bool check_byte(PatternCheck &check, uint8_t byte);

// Ends a check: a byte still waiting counts as corrupted.
void check_finish(PatternCheck &check);

// The sender (port index 0 to 31, as pattern_step) a check is in step
// with, or -1.
int check_sender(const PatternCheck &check);

// Why a port's part of a run never began or ended before its time.
enum PortEnd {
    PORT_END_NONE,         // it ran its time (or runs)
    PORT_END_OPEN_ERROR,   // it could not be opened or set
    PORT_END_IN_USE,       // another process has it open: not tested
    PORT_END_HANGUP,       // a read or write failed, or it hung up, with the driver still there
    PORT_END_DRIVER_GONE,  // a read or write failed and the driver no longer answers
};

// The figures of one port after a run.
struct PortFigures {
    bool opened;       // the port could be opened and set
    int64_t sent;      // characters it sent
    int64_t received;  // characters that arrived at it
    int64_t lost;      // characters its sender sent that never arrived
    int64_t corrupted;
    int64_t parity;
    int64_t framing;
    int64_t rtt_count;                  // probes that came back
    int64_t rtt_min, rtt_max, rtt_sum;  // milliseconds
    int sender;                         // port of the board whose pattern arrived, -1 none
    int ended;                          // a PortEnd
    int heard = -1;                     // port index (0 to 31) whose pattern arrived, -1 none
    int self = -1;                      // this port's own index (0 to 31)
    int partner = -1;                   // port index of a board not under test that heard this port, -1 none
};

// Whom a port heard, for a cell of capacity - 1 characters: "self", the
// node name of the other port ("ttye15"), or "-" for nobody.
void format_heard(const PortFigures &f, char *text, int capacity);

// The lost characters of a port: what its sender sent beyond what arrived,
// never negative; 0 without a sender.
int64_t lost_characters(int64_t sender_sent, int64_t received);

// The verdict of a port into text (capacity bytes): "PASS"; "SKIP partner
// NODE not under test" for a port whose far end is a port of a board not
// under test (it heard nothing, that port heard it); or "FAIL " and the
// first reason of "open error", "in use", "driver gone", "hang-up", "no
// data", "heard NODE" (a port of another board), "no pattern", "lost N",
// "corrupt N", "parity N", "framing N".  Returns true for a pass.
bool port_verdict(const PortFigures &f, char *text, int capacity);

// The verdict for a cell of capacity - 1 characters: port_verdict's text;
// where that does not fit, without its first word "FAIL " or "SKIP " (a
// reason alone is no pass); where that does not fit either, as many whole
// words as fit ("corrupt" without its number, which has its own cell).
void verdict_cell(const PortFigures &f, char *text, int capacity);

// The round-trip cell "min/avg/max" in milliseconds, or "-" without probes.
void format_rtt(const PortFigures &f, char *text, int capacity);

// What a report tells besides the figures.
struct ReportHeader {
    std::string date;      // "2026-12-18 19:40:00 UTC"
    int board;             // 1 to 4
    std::string type;      // the board type's name
    std::string settings;  // the line settings of the test
    int seconds;           // the test time
    int held = 0;          // seconds the run was held behind a notice (not test time)
    int stopped = -1;      // seconds after which the user stopped the run; -1: it ran its time
};

// The plain text of a report: a header (with a "Held:" line after a hold,
// a "Stopped:" line for a run stopped before its time), then one line per
// port with its name (names[p]) and figures, then the number of ports that
// passed.
std::string porttest_report(const ReportHeader &h, const char *const names[], const PortFigures figures[], int ports);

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
