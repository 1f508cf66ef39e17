// A sweep of the port test over speeds and frames, and its report.
#include "porttest/sweep.h"

#include <cstdio>
#include <ctime>

#include "porttest/latency.h"

// The seconds a step needs.
int sweep_step_min_seconds(int speed, int frame, int load)
{
    // An index outside the table is read as frame 0, so the lookup stays within porttest_frames.
    const PortTestFrame &f = porttest_frames[frame >= 0 && frame < PORTTEST_FRAMES ? frame : 0];
    int64_t chars = characters_for_a_probe(f.data_bits);
    if (chars < SWEEP_STEP_CHARACTERS)
        chars = SWEEP_STEP_CHARACTERS;
    // Characters a second times per cent gives characters per 100 seconds, which keeps the sum in
    // whole numbers. A load of 0 or less counts as 1, so it can't make the divisor zero.
    int64_t rate = static_cast<int64_t>(porttest_line_rate(speed, frame)) * (load > 0 ? load : 1);  // per 100 s
    if (rate <= 0)
        return 1;
    // Half a second more for the last of them to arrive, rounded up.
    int64_t ms = chars * 100 * 1000 / rate + SWEEP_ARRIVAL_MS;
    // With 256 characters, a line rate of 30 and a load of 90, rate is 2700. That gives 25600000 /
    // 2700 = 9481 ms, 9981 with the arrival time, and so 10 seconds.
    int64_t seconds = (ms + 999) / 1000;
    return seconds > 3600 ? 3600 : static_cast<int>(seconds);
}

// How long the steps from first on take.
int sweep_seconds(const PortTestSweep &s, int first)
{
    // A negative first counts from step 0, and a first at or past the last step gives 0.
    int total = 0;
    for (int i = first < 0 ? 0 : first; i < s.steps; i++)
        total += s.step[i].seconds;
    return total;
}

// A time as M:SS or H:MM:SS.
std::string sweep_time_text(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds come out as "1:02:05" and 125 as "2:05"; the leading figure is not padded.
    char text[32];
    if (seconds >= 3600)
        snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// Plans a sweep.
void sweep_plan(PortTestSweep &s, const PortTestOptions &options, const int speeds[], int nspeeds, const int frames[],
                int nframes)
{
    s.options = options;
    s.steps = 0;
    s.started = 0;
    s.stopped = -1;
    s.report[0] = '\0';
    // Speeds form the outer loop, so all frames of one speed run before the next speed.
    // Combinations beyond SWEEP_STEPS_MAX are dropped without notice, and s.steps tells how many
    // were kept.
    for (int i = 0; i < nspeeds; i++)
        for (int k = 0; k < nframes && s.steps < SWEEP_STEPS_MAX; k++) {
            SweepStep &t = s.step[s.steps++];
            // Clearing the step sets done to false, by which sweep_report_text later knows the
            // steps that were never reached.
            t = SweepStep{};
            t.speed = speeds[i];
            t.frame = frames[k];
            snprintf(t.result, sizeof t.result, "-");
        }
    // The division drops the remainder: 100 seconds over 48 steps give 2 each. An empty plan takes
    // 1 instead of dividing by zero.
    int each = s.steps > 0 ? options.seconds / s.steps : 1;
    s.step_seconds = each < 1 ? 1 : each;
    for (int i = 0; i < s.steps; i++) {
        SweepStep &t = s.step[i];
        // A slow step takes its own minimum when that is above the share, and the other steps give
        // up nothing for it. With a share of 2 and a minimum of 10 the step runs 10 seconds, and
        // the total grows by 8.
        int least = sweep_step_min_seconds(t.speed, t.frame, options.load);
        t.seconds = least > s.step_seconds ? least : s.step_seconds;
    }
}

// Plans a sweep of the boards' band.
void sweep_plan_band(PortTestSweep &s, const PortTestOptions &options)
{
    // This is a count of entries from the start of porttest_speeds, not a speed. It begins at the
    // whole table and drops to the smallest count among the chosen boards, so that no board is
    // asked for a speed above its band.
    int speeds = PORTTEST_SPEEDS;
    for (int b = 0; b < MAX_BOARDS; b++) {
        bool chosen = options.board == PORTTEST_ALL_BOARDS ? BoardConfig.boardType[b] != 0 : b == options.board;
        if (chosen && porttest_band_speeds(b) < speeds)
            speeds = porttest_band_speeds(b);
    }
    int frames[PORTTEST_FRAMES];
    for (int k = 0; k < PORTTEST_FRAMES; k++)
        frames[k] = k;
    sweep_plan(s, options, porttest_speeds, speeds, frames, PORTTEST_FRAMES);
}

// The options of a step.
PortTestOptions sweep_step_options(const PortTestSweep &s, int i)
{
    // Only time, speed and frame differ from step to step; the board and the load stay those of
    // the sweep.
    PortTestOptions o = s.options;
    o.seconds = s.step[i].seconds;
    o.speed = s.step[i].speed;
    o.frame = s.step[i].frame;
    return o;
}

// Takes a finished run as a step.
void sweep_record(PortTestSweep &s, int i, const PortTestRun &run)
{
    SweepStep &t = s.step[i];
    // Zero stands for "no step recorded yet", so the first recorded run sets the start and later
    // ones leave it. The report's date and name are both taken from it.
    if (s.started == 0)
        s.started = run.started;
    t.done = run.stopped < 0;
    t.ports = run.ports;
    // The totals start from zero again, so recording the same step twice does not add its figures
    // up.
    t.passed = 0;
    t.sent = t.received = t.lost = t.corrupted = t.parity = t.framing = 0;
    snprintf(t.result, sizeof t.result, "PASS");
    bool failed = false;
    for (int p = 0; p < run.ports; p++) {
        const PortFigures &f = run.port[p].fig;
        t.sent += f.sent;
        t.received += f.received;
        t.lost += f.lost;
        t.corrupted += f.corrupted;
        t.parity += f.parity;
        t.framing += f.framing;
        char verdict[PORT_VERDICT_MAX];
        if (port_verdict(f, verdict, sizeof verdict)) {
            t.passed++;
        } else if (!failed) {
            // Only the first port without a pass is named; later ones show just in the count of
            // passed ports. A SKIP counts as not passed too.
            failed = true;
            char node[8];
            // Six characters of a name such as "ttye11/E11" leave "ttye11". In the text built
            // next, both "FAIL " and "SKIP " are five characters long, so verdict + 5 is where the
            // reason starts.
            snprintf(node, sizeof node, "%.6s", run.port[p].name);
            // "FAIL no data" becomes "FAIL ttye12 no data".
            snprintf(t.result, sizeof t.result, "%.4s %s %s", verdict, node, verdict + 5);
        }
    }
    // This comes last so that it replaces a PASS or a failure found above; the added figures and
    // the passed count stay.
    if (!t.done)
        snprintf(t.result, sizeof t.result, "stopped");
}

// Marks a sweep stopped.
void sweep_stop(PortTestSweep &s, int i)
{
    // The index counts from 0, and the report prints it plus 1.
    s.stopped = i;
}

// The text of a sweep's report.
std::string sweep_report_text(const PortTestSweep &s, const ReportHeader &h)
{
    std::string out;
    char line[256];
    if (h.board > 0)
        snprintf(line, sizeof line, "RUVA port test sweep\nDate: %s\nBoard: #%d Type: %s\n", h.date.c_str(), h.board,
                 h.type.c_str());
    else
        snprintf(line, sizeof line, "RUVA port test sweep\nDate: %s\nBoards: %s\n", h.date.c_str(), h.type.c_str());
    out += line;
    snprintf(line, sizeof line, "Settings: %d steps of %d sec or more (%d sec in all), %d %% load, no flow control\n",
             s.steps, s.step_seconds, sweep_seconds(s, 0), s.options.load);
    out += line;
    if (s.stopped >= 0) {
        snprintf(line, sizeof line, "Stopped: during step %d of %d\n", s.stopped + 1, s.steps);
        out += line;
    }
    out += "\n";
    snprintf(line, sizeof line, "%4s %6s %-5s %9s %9s %6s %7s %6s %7s %7s %s\n", "Step", "Speed", "Frame", "Sent",
             "Received", "Lost", "Corrupt", "Parity", "Framing", "Passed", "Result");
    out += line;
    int ran = 0, passed = 0;
    for (int i = 0; i < s.steps; i++) {
        const SweepStep &t = s.step[i];
        // Steps never reached are left out, but the one during which the sweep was stopped gets
        // its row although it is not done.
        if (!t.done && s.stopped != i)
            continue;
        ran++;
        // A stopped step counts as run but never as passed, even when all its ports had passed so
        // far.
        passed += t.done && t.passed == t.ports;
        char share[16];
        snprintf(share, sizeof share, "%d/%d", t.passed, t.ports);
        snprintf(line, sizeof line, "%4d %6d %-5s %9lld %9lld %6lld %7lld %6lld %7lld %7s %s\n", i + 1, t.speed,
                 porttest_frames[t.frame].name, static_cast<long long>(t.sent), static_cast<long long>(t.received),
                 static_cast<long long>(t.lost), static_cast<long long>(t.corrupted), static_cast<long long>(t.parity),
                 static_cast<long long>(t.framing), share, t.result);
        out += line;
    }
    if (s.stopped >= 0)
        snprintf(line, sizeof line, "\nStopped before its end: %d of %d steps ran\n", ran, s.steps);
    else
        snprintf(line, sizeof line, "\n%d of %d steps passed\n", passed, s.steps);
    out += line;
    return out;
}

// Writes a sweep's report.
int sweep_write_report(PortTestSweep &s)
{
    // A sweep with no recorded step has no start time, so the present time is taken. The same
    // value goes to the header and to the file name, which keeps the two in agreement.
    int64_t started = s.started ? s.started : static_cast<int64_t>(time(nullptr));
    ReportHeader h = porttest_boards_header(s.options.board, started);
    return porttest_write_text(sweep_report_text(s, h), s.options.board, started, s.report, sizeof s.report);
}
