// The run of a port test as its front ends and its parts see it: what a
// run is asked to do, each port of it with its figures, and the run
// itself (see porttest/porttest.h for what is done with it).
#pragma once

#include <cstdint>

#include "config/boards.h"
#include "platform/device.h"
#include "platform/termio.h"
#include "porttest/check.h"
#include "porttest/latency.h"
#include "porttest/line.h"
#include "porttest/verdict.h"

// Bounds and step of the test time, in seconds.
constexpr int PORTTEST_TIME_DEFAULT = 10;
constexpr int PORTTEST_TIME_MIN = 5;
constexpr int PORTTEST_TIME_MAX = 120;
constexpr int PORTTEST_TIME_STEP = 5;

// PortTestOptions::board for a run of every configured board at once.
constexpr int PORTTEST_ALL_BOARDS = -1;

// What a run is asked to do.
struct PortTestOptions {
    int board = 0;                        // 0 to 3, or PORTTEST_ALL_BOARDS
    int seconds = PORTTEST_TIME_DEFAULT;  // test time of the data phase and the pins
    int speed = PORTTEST_SPEED_DEFAULT;   // bits per second, one of porttest_speeds
    int frame = PORTTEST_FRAME_DEFAULT;   // index in porttest_frames
    int load = PORTTEST_LOAD_DEFAULT;     // per cent of the line's rate each port sends, 1 to 100
};

// One port of a run.
struct PortTestPort {
    char name[16];    // its device pair, "ttye11/E11"
    int fd;           // -1 while it is not open
    TermModes saved;  // its settings before the run
    int64_t sent;
    PatternCheck check;
    bool probe_out;    // a probe was sent and has not arrived
    int64_t probe_ms;  // when
    RttDistribution rtt;
    PortFigures fig;
    bool unrestored;  // closed by the end of the run but its settings not yet put back (still open)
    // What the driver counted on the port over the data phase: framing and
    // parity errors (-1: not known), by which the check's marked characters
    // are named.
    int64_t driver_framing, driver_parity;
};

// A run of the test on the ports of one board, or of every configured
// board at once (at most 32 ports).
struct PortTestRun {
    PortTestOptions options;
    int board;                     // the first board under test, 0 to 3
    int boards;                    // bit b: board b is under test
    int ports;                     // ports under test
    int first[MAX_BOARDS];         // where board b's ports begin in port[], -1: not under test
    int count[MAX_BOARDS];         // ports of board b under test (device_port_count of its type)
    int seconds;                   // test time
    int line_rate;                 // characters a second the test's line carries
    int64_t start_ms, end_ms;      // clock_ms at the start and the end of the time
    int64_t send_end_ms;           // clock_ms when the ports stopped sending (the drain), 0 before
    PortTestPort port[MAX_PORTS];  // the ports under test, board by board
    // The ports of the other configured boards, by port index: opened and
    // set like the ports under test but only listening, so that a port
    // whose far end is on a board not under test is told apart from a dead
    // one.  A port another program holds, or of a board that is not live,
    // is left alone.
    PortTestPort listener[MAX_PORTS];
    int undo_slot;    // the exit's registration that puts the ports back, -1 none
    int fault_slot;   // the fault path's registration (what can be put back safely), -1 none
    int64_t last_ms;  // clock_ms of the latest pass
    int64_t held_ms;  // time the run was held (a notice over it): not test time
    int64_t started;  // the time of day the run started, in seconds (time())
    int stopped;      // seconds of test time after which it was stopped, -1: not stopped
    char report[64];  // host path of its report once written, "" before
    // The driver's line error and change counts of every port when the
    // data phase began, so that its end tells what the driver counted in it.
    LineErrorRecord counts_start;
    bool counts_known;
    bool driver_silent;         // the driver did not answer within the bound at the end of the data phase
    int64_t users_ms;           // clock_ms when the ports were last looked at for other openers
    uint32_t opens[MAX_PORTS];  // by port index: the driver's count of openings when last looked at
    bool opens_known;           // the driver gave them
    bool finished;              // porttest_finish has ended it
    const char *ended;          // how the program ended during the run (the exit's undo), null while it did not
};
