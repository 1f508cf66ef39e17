// A sweep of the port test: a run at every speed of a list and every frame
// of a list in turn over the same boards, each step a run of its own (data
// phase and pins), and one line per step in its report.
//
// A front end plans the sweep, then for each step sets a run up with the
// step's options (sweep_step_options), runs it as any other run and hands
// it back finished (sweep_record); a step stopped by the user ends the
// sweep (sweep_stop).  The sweep's time is shared out among its steps, each
// getting at least the time its speed needs for a meaningful sample: at
// least SWEEP_STEP_CHARACTERS characters and a timed probe
// (porttest/latency.h) at the step's load and time for them to arrive, and
// one second.  The sweep can
// so take longer than asked; sweep_seconds tells how long.
#pragma once

#include <cstdint>
#include <string>

#include "porttest/porttest.h"

constexpr int SWEEP_STEPS_MAX = PORTTEST_SPEEDS * PORTTEST_FRAMES;

// Fewest characters a port sends in a step, and the time a step leaves its
// last character to arrive, in milliseconds.
constexpr int SWEEP_STEP_CHARACTERS = 256;
constexpr int SWEEP_ARRIVAL_MS = 500;

// What one step found, over all its ports.
struct SweepStep {
    int speed, frame;  // bits per second, index in porttest_frames
    int seconds;       // how long it runs
    bool done;         // the step ran its time
    int ports, passed;
    int64_t sent, received, lost, corrupted, parity, framing;
    char result[PORT_VERDICT_MAX + 12];  // "PASS", or "FAIL" and the first port that failed: "FAIL ttye12 no data"
};

struct PortTestSweep {
    PortTestOptions options;  // the boards and the load; seconds: the whole sweep
    int steps;
    int step_seconds;  // the sweep's time shared out: what a step gets at least
    SweepStep step[SWEEP_STEPS_MAX];
    int64_t started;  // time() at the start of its first step, 0 before
    int stopped;      // the step during which the user stopped it, -1: not stopped
    char report[64];  // host path of its report once written
};

// Plans a sweep of every speed of speeds (nspeeds of porttest_speeds) at
// every frame of frames (nframes indices of porttest_frames), speed by
// speed, over the boards of options.
void sweep_plan(PortTestSweep &s, const PortTestOptions &options, const int speeds[], int nspeeds, const int frames[],
                int nframes);

// Plans a sweep of every speed from 300 up to the highest the band of the
// boards allows (the lowest band of them) at every frame.
void sweep_plan_band(PortTestSweep &s, const PortTestOptions &options);

// The seconds a step at speed and frame (index of porttest_frames) needs at
// load per cent of the line's rate for a meaningful sample.
int sweep_step_min_seconds(int speed, int frame, int load);

// How long the steps from step first to the last take, in seconds.
int sweep_seconds(const PortTestSweep &s, int first);

// A time of seconds as "M:SS", or "H:MM:SS" from an hour.
std::string sweep_time_text(int seconds);

// The options of step i.
PortTestOptions sweep_step_options(const PortTestSweep &s, int i);

// Takes the figures of run, finished, as step i.
void sweep_record(PortTestSweep &s, int i, const PortTestRun &run);

// Marks the sweep stopped by its user during step i.
void sweep_stop(PortTestSweep &s, int i);

// The plain text of a sweep's report: a header as a run's, then one line
// per step that ran (speed, frame, the figures added over its ports, how
// many passed, its result), and the number of steps that passed.
std::string sweep_report_text(const PortTestSweep &s, const ReportHeader &h);

// Writes the report of a sweep as a new report of its boards (named as a
// run's), kept in s.report.  Returns as porttest_write_report.
int sweep_write_report(PortTestSweep &s);
