// ruvadiag test: its options, the run or sweep over the engine, and what it
// prints.
#include "diag/test_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "diag/exit_status.h"
#include "diag/port_status.h"
#include "diag/test_json.h"
#include "monitor/port_figures.h"
#include "platform/signals.h"
#include "platform/termio.h"
#include "porttest/porttest.h"
#include "porttest/sweep.h"

namespace {

const char TEST_USAGE[] =
    "Usage: ruvadiag test [--board N | --all] [--seconds S] [--speed B[,B...]]\n"
    "                     [--frame F[,F...]] [--load PCT] [--sweep] [--json]\n"
    "The port test on board N (1 to 4) or on every configured board at once (the\n"
    "default): for S seconds (10; 1 to 3600) every port sends its pattern at speed\n"
    "B (38400) and frame F (8N1: 8N1, 8N2, 8E1, 8O1, 7E1, 7O1) at PCT per cent of\n"
    "the line's rate (90), then its signal pins are tested.  Several speeds or\n"
    "frames, or --sweep (every speed of the band at every frame), test each in\n"
    "turn.  Exit status 0 when every port passed, 1 when any failed.\n";

constexpr int SECONDS_MAX = 3600;

// The run and the sweep (large: kept out of the stack).
PortTestRun run;
PortTestSweep sweep;

volatile sig_atomic_t stop_signal;

// A signal while the test runs: stop it, put the ports back, report.
void stop_on_signal(int sig)
{
    stop_signal = sig;
    signal_catch(sig, stop_on_signal);
}

// What the command line asks.
struct TestRequest {
    PortTestOptions options;
    int speeds[PORTTEST_SPEEDS];
    int nspeeds = 0;
    int frames[PORTTEST_FRAMES];
    int nframes = 0;
    bool sweep = false;
    bool json = false;
    int band = PORTTEST_SPEEDS;  // speeds of porttest_speeds every board under test offers
};

// A whole number from text within lo and hi, or false.
bool parse_number(const char *text, long lo, long hi, long *value)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

// The comma-separated items of text, each passed to take; false at the
// first it refuses (or an empty one).
template <typename Take> bool each_item(const char *text, Take take)
{
    std::string all = text;
    size_t at = 0;
    for (;;) {
        size_t comma = all.find(',', at);
        std::string item = all.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (item.empty() || !take(item))
            return false;
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

// Reads the options into r; returns -1 when they are good, else the exit
// status (the help, or a usage error told).
int parse_options(int argc, char **argv, TestRequest &r)
{
    r.options.board = PORTTEST_ALL_BOARDS;
    bool board_given = false, all_given = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool takes = strcmp(a, "--board") == 0 || strcmp(a, "--seconds") == 0 || strcmp(a, "--speed") == 0 ||
                     strcmp(a, "--frame") == 0 || strcmp(a, "--load") == 0;
        if (takes && value == nullptr)
            return diag_fail("test: option '%s' needs a value", a);
        long v = 0;
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(TEST_USAGE, stdout);
            return DIAG_OK;
        } else if (strcmp(a, "--json") == 0) {
            r.json = true;
        } else if (strcmp(a, "--all") == 0) {
            all_given = true;
            r.options.board = PORTTEST_ALL_BOARDS;
        } else if (strcmp(a, "--sweep") == 0) {
            r.sweep = true;
        } else if (strcmp(a, "--board") == 0) {
            if (!parse_number(value, 1, MAX_BOARDS, &v))
                return diag_fail("test: bad board '%s' (1 to %d)", value, MAX_BOARDS);
            board_given = true;
            r.options.board = static_cast<int>(v) - 1;
        } else if (strcmp(a, "--seconds") == 0) {
            if (!parse_number(value, 1, SECONDS_MAX, &v))
                return diag_fail("test: bad time '%s' (1 to %d seconds)", value, SECONDS_MAX);
            r.options.seconds = static_cast<int>(v);
        } else if (strcmp(a, "--load") == 0) {
            if (!parse_number(value, 1, 100, &v))
                return diag_fail("test: bad load '%s' (1 to 100 per cent)", value);
            r.options.load = static_cast<int>(v);
        } else if (strcmp(a, "--speed") == 0) {
            r.nspeeds = 0;
            bool ok = each_item(value, [&](const std::string &item) {
                long bps = 0;
                if (!parse_number(item.c_str(), 1, 10000000, &bps) || porttest_speed_find(static_cast<int>(bps)) < 0 ||
                    r.nspeeds >= PORTTEST_SPEEDS)
                    return false;
                r.speeds[r.nspeeds++] = static_cast<int>(bps);
                return true;
            });
            if (!ok)
                return diag_fail("test: bad speed '%s' (300, 600, 1200 ... 38400, 57600 ... 921600)", value);
        } else if (strcmp(a, "--frame") == 0) {
            r.nframes = 0;
            bool ok = each_item(value, [&](const std::string &item) {
                int f = porttest_frame_find(item.c_str());
                if (f < 0 || r.nframes >= PORTTEST_FRAMES)
                    return false;
                r.frames[r.nframes++] = f;
                return true;
            });
            if (!ok)
                return diag_fail("test: bad frame '%s' (8N1, 8N2, 8E1, 8O1, 7E1 or 7O1)", value);
        } else {
            return diag_fail("test: unknown option '%s' (try 'ruvadiag test --help')", a);
        }
        if (takes)
            i++;
    }
    if (board_given && all_given)
        return diag_fail("test: --board and --all exclude each other");
    return -1;
}

// True when board b is under the test the options ask for.
bool board_chosen(const PortTestOptions &o, int b)
{
    return o.board == PORTTEST_ALL_BOARDS ? BoardConfig.boardType[b] != 0 : b == o.board;
}

// Checks the boards and speeds against the configuration and the driver;
// returns -1 when the test can run, else the exit status (reason told).
int check_host(TestRequest &r)
{
    const PortTestOptions &o = r.options;
    if (o.board != PORTTEST_ALL_BOARDS && BoardConfig.boardType[o.board] == 0)
        return diag_fail("test: board %d is not configured", o.board + 1);
    int band = PORTTEST_SPEEDS;
    bool any = false;
    for (int b = 0; b < MAX_BOARDS; b++)
        if (board_chosen(o, b)) {
            any = true;
            if (porttest_band_speeds(b) < band)
                band = porttest_band_speeds(b);
        }
    if (!any)
        return diag_fail("test: %s", no_boards_reason().c_str());
    r.band = band;
    for (int i = 0; i < r.nspeeds; i++)
        if (porttest_speed_find(r.speeds[i]) >= band)
            return diag_fail("test: speed %d is beyond the boards' band (up to %d)", r.speeds[i],
                             porttest_speeds[band - 1]);
    DriverFigures figures;
    if (read_driver_figures(figures) != 0)
        return diag_fail(
            "test: %s",
            errno == ETIME
                ? "driver not answering"
                : (std::string("cannot open the driver's control node /dev/q7a8: ") + strerror(errno)).c_str());
    return -1;
}

// Writes the progress line (a terminal only): text, or nothing to clear it.
void progress(bool shown, const char *text)
{
    if (!shown)
        return;
    printf("\r%-70s\r%s", "", text);
    fflush(stdout);
}

// Runs the test set up in run to its end or a signal; false when stopped.
bool run_to_end(bool shown, const char *step)
{
    porttest_start(run);
    int64_t told = -1;
    while (!porttest_time_over(run) && !stop_signal) {
        porttest_pass(run, -1, 50);
        int64_t second = porttest_elapsed_ms(run) / 1000;
        if (second != told) {
            told = second;
            char text[96];
            snprintf(text, sizeof text, "ruvadiag: %stesting %lld of %d sec", step, static_cast<long long>(second),
                     run.seconds);
            progress(shown, text);
        }
    }
    bool stopped = stop_signal != 0;
    if (stopped)
        porttest_stop(run);
    porttest_finish(run);
    return !stopped;
}

// How long the test waits for a driver that does not answer to take the
// ports' settings back before it tells which ports it could not put back.
constexpr int PUT_BACK_WAIT_MS = 60000;

// Waits for the driver to take back the settings of the ports it did not
// take at the end of the run; true when every port is back.
bool wait_put_back()
{
    int64_t until = porttest_elapsed_ms(run) + PUT_BACK_WAIT_MS;
    while (porttest_put_back(run) > 0) {
        if (stop_signal || porttest_elapsed_ms(run) >= until)
            return false;
        struct timespec pause = {0, 250 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// True when a port of the run ended because the driver went away or did
// not answer.
bool driver_lost()
{
    for (int p = 0; p < run.ports; p++) {
        int e = run.port[p].fig.ended;
        if (e == PORT_END_DRIVER_SILENT || e == PORT_END_DRIVER_GONE)
            return true;
    }
    return false;
}

// True when every port of the run passed.
bool all_passed()
{
    char text[PORT_VERDICT_MAX];
    for (int p = 0; p < run.ports; p++)
        if (!port_verdict(run.port[p].fig, text, sizeof text))
            return false;
    return run.ports > 0;
}

}  // namespace

// Runs the port test from the command line.
int run_test_command(int argc, char **argv)
{
    TestRequest r;
    int status = parse_options(argc, argv, r);
    if (status >= 0)
        return status;
    load_boards();
    status = check_host(r);
    if (status >= 0)
        return status;
    bool shown = term_is_tty(1);
    bool lost = false;
    stop_signal = 0;
    signal_catch_all(stop_on_signal);
    bool passed = false, finished = true;
    std::string out;
    if (r.sweep || r.nspeeds > 1 || r.nframes > 1) {
        int frames[PORTTEST_FRAMES];
        for (int k = 0; k < PORTTEST_FRAMES; k++)
            frames[k] = k;
        sweep_plan(sweep, r.options, r.nspeeds ? r.speeds : porttest_speeds, r.nspeeds ? r.nspeeds : r.band,
                   r.nframes ? r.frames : frames, r.nframes ? r.nframes : PORTTEST_FRAMES);
        passed = true;
        for (int i = 0; i < sweep.steps && finished && !lost; i++) {
            porttest_setup(run, sweep_step_options(sweep, i));
            char step[80];
            snprintf(step, sizeof step, "step %d of %d (%d %s, %s left): ", i + 1, sweep.steps, sweep.step[i].speed,
                     porttest_frames[sweep.step[i].frame].name, sweep_time_text(sweep_seconds(sweep, i)).c_str());
            finished = run_to_end(shown, step);
            sweep_record(sweep, i, run);
            // A driver lost ends the sweep: the steps after it would say the same.
            lost = lost || driver_lost();
            if (!finished)
                sweep_stop(sweep, i);
            passed = passed && finished && all_passed();
        }
        ReportHeader h = porttest_boards_header(r.options.board, sweep.started);
        out = r.json ? test_sweep_json(sweep, run) : sweep_report_text(sweep, h);
    } else {
        if (r.nspeeds == 1)
            r.options.speed = r.speeds[0];
        if (r.nframes == 1)
            r.options.frame = r.frames[0];
        porttest_setup(run, r.options);
        finished = run_to_end(shown, "");
        passed = finished && all_passed();
        lost = driver_lost();
        out = r.json ? test_run_json(run) : porttest_run_report(run);
    }
    // Ports the driver did not take back are put back once it answers.
    char unrestored[MAX_PORTS * 2 * 8] = "";
    if (porttest_put_back(run) > 0) {
        progress(shown, "ruvadiag: waiting for the driver to put the ports back");
        if (!wait_put_back())
            porttest_unrestored_names(run, unrestored, sizeof unrestored);
    }
    progress(shown, "");
    signal_default(SIGNAL_INTERRUPT);
    fputs(out.c_str(), stdout);
    if (fflush(stdout) != 0 || ferror(stdout))
        return diag_fail("test: cannot write the output");
    if (unrestored[0])
        return diag_fail("test: driver not answering; not put back: %s", unrestored);
    if (lost && finished) {
        if (run.driver_silent)
            return diag_fail("test: driver not answering during the run; the ports are put back");
        return diag_fail("test: driver gone during the run");
    }
    if (!finished) {
        diag_fail("test: stopped by signal %d; the ports are put back", static_cast<int>(stop_signal));
        return DIAG_BAD;
    }
    return passed ? DIAG_OK : DIAG_BAD;
}
