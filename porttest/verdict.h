// The verdict of a port after a run of the port test, and the texts of its
// figures for a cell or a report line.
#pragma once

#include <cstdint>

// Why a port's part of a run never began or ended before its time.
enum PortEnd {
    PORT_END_NONE,            // it ran its time (or runs)
    PORT_END_OPEN_ERROR,      // it could not be opened or set
    PORT_END_IN_USE,          // another process has it open: not tested
    PORT_END_HANGUP,          // a read or write failed, or it hung up, with the driver still there
    PORT_END_DRIVER_GONE,     // a read or write failed and the driver no longer answers
    PORT_END_DRIVER_SILENT,   // the driver did not answer within the request bound
    PORT_END_PARTNER_IN_USE,  // its far end is a port another process holds: nothing sent
    PORT_END_OPENED,          // another process opened it during the run: left to it
};

// The process that holds a port, as the verdicts name it.
struct PortHolder {
    int pid = 0;         // 0: not known
    char name[16] = "";  // its command name
};

// The figures of one port after a run.
struct PortFigures {
    bool opened;       // the port could be opened and set
    int64_t sent;      // characters it sent
    int64_t received;  // characters that arrived at it
    int64_t lost;      // characters its sender sent that never arrived
    int64_t extra;     // characters that arrived beyond all its sender sent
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
    int64_t rtt_median = -1;            // milliseconds, -1 without probes
    int64_t rtt_p99 = -1;               // the 99th percentile, milliseconds
    int64_t bytes_per_second = 0;       // characters a second that arrived over the data phase
    int line_rate = 0;                  // characters a second the line carries
    int pins = -1;                      // the inputs at each step of the pin phase, -1 not probed
    int64_t line_changes = -1;          // DSR and DCD changes the driver counted over the data phase, -1 unknown
    PortHolder holder;                  // PORT_END_IN_USE, _PARTNER_IN_USE, _OPENED: the other process
    int held_partner = -1;              // PORT_END_PARTNER_IN_USE: the port index of the far end
};

// PortFigures::pins: the inputs (PIN_CTS, PIN_DSR, PIN_DCD of
// porttest/pins.h) at pin step s in bits 3s to 3s + 2.
constexpr int PIN_BITS_PER_STEP = 3;

// What the pin phase found of a port.
enum PinVerdict {
    PIN_VERDICT_FAIL = -1,  // an input stuck or following the wrong output
    PIN_VERDICT_NONE = 0,   // not probed, or a far end that drives no lines
    PIN_VERDICT_OK = 1,     // every input followed its output
};

// The pin verdict of a port into text (capacity bytes): "pins ok"; "-" for
// a port not probed; "no lines driven" for a port whose inputs stayed off
// at every step while data came back (a plug or cable without the modem
// lines: no failure); otherwise the first input of CTS (driven by RTS), DSR
// and DCD (driven by DTR) that failed: "CTS stuck off" when it never came
// on (also for a port with no data and no lines: nothing is plugged in),
// "DSR does not follow DTR" when it came on but not as its output went.
int pin_verdict(const PortFigures &f, char *text, int capacity);

// Whom a port heard, for a cell of capacity - 1 characters: "self", the
// node name of the other port ("ttye15"), or "-" for nobody.
void format_heard(const PortFigures &f, char *text, int capacity);

// The lost characters of a port: what its sender sent beyond what arrived,
// never negative; 0 without a sender.
int64_t lost_characters(int64_t sender_sent, int64_t received);

// Room for the longest verdict text, its end included.
constexpr int PORT_VERDICT_MAX = 96;

// The verdict of a port into text (capacity bytes): "PASS"; "SKIP partner
// NODE not under test" for a port whose far end is a port of a board not
// under test (it heard nothing, that port heard it); or "FAIL " and the
// first reason of "open error", "driver not answering", "in use (PROGRAM,
// process N)", "partner NODE in use (PROGRAM, process N)", "opened by
// PROGRAM during the test", "driver gone", "hang-up", "no data", "heard
// NODE" (a port of another board), "no pattern", "lost N", "extra N" (more
// arrived than its sender sent: a far end that repeats), "corrupt N",
// "parity N", "framing N", "DSR/DCD flapping, N changes" (the driver
// counted N changes of DSR and DCD while nothing drove them), then the pin
// verdict's failure ("CTS stuck off").  Returns true for a pass.
bool port_verdict(const PortFigures &f, char *text, int capacity);

// The verdict for a cell of capacity - 1 characters: port_verdict's text;
// where that does not fit, without its first word "FAIL " or "SKIP " (a
// reason alone is no pass); where that does not fit either, as many whole
// words as fit ("corrupt" without its number, which has its own cell).  A
// pin failure, whose text has its own column, is "FAIL pins CTS" there.
// Where the whole text does not fit, a holder in brackets is left out (the
// report names it), a flapping line is "flapping N" and a driver that does
// not answer "not answering".
void verdict_cell(const PortFigures &f, char *text, int capacity);

// The round-trip cell "min/avg/max" in milliseconds, or "-" without probes.
void format_rtt(const PortFigures &f, char *text, int capacity);

// A round trip of milliseconds for a cell: the number, or "-" for -1.
void format_ms(int64_t ms, char *text, int capacity);

// The share of the line's rate that arrived, in per cent (0 without a
// line rate).
int line_share(const PortFigures &f);
