// The plain-text report of a run of the port test: a header, one line per
// port with its figures and verdict, and the number of ports that passed.
#pragma once

#include <string>

#include "porttest/verdict.h"

// What a report tells besides the figures.
struct ReportHeader {
    std::string date;        // "2026-12-18 19:40:00 UTC"
    int board = 0;           // 1 to 4; 0 for a run of every board
    std::string type;        // the board type's name; of every board: "#1 Q7A8, #2 ..."
    std::string settings;    // the line settings of the test
    int seconds = 0;         // the test time
    int held = 0;            // seconds the run was held (a notice waited, the program was stopped): not test time
    int stopped = -1;        // seconds after which the user stopped the run; -1: it ran its time
    std::string ended = "";  // how the program ended during the run ("" when it did not)
};

// The plain text of a report: a header (with a "Held:" line after a hold,
// a "Stopped:" line for a run stopped before its time, an "Ended:" line
// saying how the program ended during it), then one line per
// port with its name (names[p]) and figures, the number of ports that
// passed, and one line per port with its round trips (minimum, median, 99th
// percentile, maximum), the characters a second that arrived against what
// the line carries, and its pin verdict.
std::string porttest_report(const ReportHeader &h, const char *const names[], const PortFigures figures[], int ports);
