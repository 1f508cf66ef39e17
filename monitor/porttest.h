// The port test of a board: for a chosen time every port of the board sends
// a counting pattern, and every port checks what arrives against the pattern
// of the port that sent it (itself through a loopback plug, the other end of
// a null-modem cable).
//
// Principles of operation: port p (0 to 7) of the board counts in steps of
// 2p + 1: byte i of its pattern is i * (2p + 1) mod 256.  The step is odd, so
// the pattern repeats only after 256 bytes and the byte 0 comes once in each
// round; the receiver learns the step, and so the sender, from the first two
// bytes that arrive.  A byte out of sequence followed by one in sequence is
// corrupted; a jump after which the sequence goes on is a loss (the lost
// characters themselves are counted as the sender's sent minus the
// receiver's received).  Errors of the line come through termio's parity
// marking (PARMRK with INPCK): a bad character arrives as 0377 0 c, a 0377
// of the data as 0377 0377; a marked character counts as a parity error when
// the test's frame has parity, a framing error otherwise.  The byte 0 is the
// probe: the time from its write to its arrival is the round trip of a
// loopback plug (one way along a null-modem cable).
//
// The ports are set to the test's settings (38400 baud, 8 data bits, no
// parity, 1 stop bit, no flow control) for the run, and put back to what
// they had, exactly, when it ends or is stopped (Esc or DEL).  The report of
// a finished run goes to PORTTEST_REPORT, created new (never through a link
// or FIFO planted at the name).
//
// Screen layout: a form grid of the monitor's shape (window 70 by 17 at
// columns 5 to 74, rows 4 to 20): the state line on window row 1, the
// headings on rows 2 to 4, the eight ports on rows 6 to 13.
#pragma once

#include <cstdint>
#include <string>

// Bounds and step of the test time, in seconds.
constexpr int PORTTEST_TIME_DEFAULT = 10;
constexpr int PORTTEST_TIME_MIN = 5;
constexpr int PORTTEST_TIME_MAX = 120;
constexpr int PORTTEST_TIME_STEP = 5;

// The host path of the report of a run.
extern const char PORTTEST_REPORT[];

// The step of the pattern sent by port p (0 to 7) of a board.
int pattern_step(int port);

// Byte index of the pattern with step.
uint8_t pattern_byte(int step, int64_t index);

// What a port learned from what arrived at it.
struct PatternCheck {
    int state;         // 0 nothing yet, 1 one byte seen, 2 in step with a sender
    int step;          // the sender's step (state 2)
    uint8_t first;     // the byte seen (state 1)
    uint8_t expected;  // the next byte of the sender's pattern (state 2)
    bool pending;      // a byte out of sequence waits for the next one
    uint8_t pending_byte;
    int mark;           // parity marking: 0 plain, 1 after 0377, 2 after 0377 0
    bool parity_on;     // marked characters are parity errors, not framing
    int64_t received;   // characters received (a marked one counts once)
    int64_t corrupted;  // characters out of sequence
    int64_t parity;     // parity errors
    int64_t framing;    // framing errors (and breaks)
};

// Starts a check; parity_on as PatternCheck::parity_on.
void check_start(PatternCheck &check, bool parity_on);

// Takes one byte read from the port.  Returns true when it completed the
// probe (the byte 0 of the sender's pattern, in sequence).
bool check_byte(PatternCheck &check, uint8_t byte);

// Ends a check: a byte still waiting counts as corrupted.
void check_finish(PatternCheck &check);

// The sender (port 0 to 7) a check is in step with, or -1.
int check_sender(const PatternCheck &check);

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
    int sender;                         // port whose pattern arrived, -1 none
};

// The lost characters of a port: what its sender sent beyond what arrived,
// never negative; 0 without a sender.
int64_t lost_characters(int64_t sender_sent, int64_t received);

// The verdict of a port into text (capacity bytes): "PASS" or "FAIL " and
// the first reason of "open error", "no data", "no pattern", "lost N",
// "corrupt N", "parity N", "framing N".  Returns true for a pass.
bool port_verdict(const PortFigures &f, char *text, int capacity);

// The verdict for a cell of capacity - 1 characters: port_verdict's text,
// without its number when that does not fit (the figure has its own cell).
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
};

// The plain text of a report: a header, then one line per port with its
// name (names[p]) and figures, then the number of ports that passed.
std::string porttest_report(const ReportHeader &h, const char *const names[], const PortFigures figures[], int ports);

// The port test screen of board (0 to 3), started from the port monitor;
// returns when the user leaves it with Esc.
void port_test_screen(int board);
