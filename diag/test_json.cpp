// The port test's results as JSON.
#include "diag/test_json.h"

#include "diag/json.h"

namespace {

// A number of milliseconds, null when absent (-1).
JsonDocument json_ms(int64_t ms)
{
    // Zero is a valid time and stays a number; only negative values become null.
    return json_known(ms >= 0, ms);
}

// Sets the character counts of a port or a step.
void json_counts(JsonDocument &d, int64_t sent, int64_t received, int64_t lost, int64_t corrupted, int64_t parity,
                 int64_t framing)
{
    // Ports and steps share these keys through this table. The six arguments have the same type,
    // so a swapped pair in a call would compile and mislabel the counts.
    const struct {
        const char *key;
        int64_t value;
    } counts[] = {{"sent", sent},           {"received", received}, {"lost", lost},
                  {"corrupted", corrupted}, {"parity", parity},     {"framing", framing}};
    for (const auto &c : counts)
        d[c.key] = c.value;
}

// The settings of a run.
JsonDocument json_settings(const PortTestOptions &o, int seconds)
{
    JsonDocument s = JsonDocument::object();
    s["speed"] = o.speed;
    s["frame"] = porttest_frames[o.frame].name;
    s["load"] = o.load;
    // The time is passed in by the caller, from the run and not from the options.
    s["seconds"] = seconds;
    return s;
}

// The boards under test of a run.
JsonDocument json_boards(const PortTestRun &run)
{
    JsonDocument boards = JsonDocument::array();
    // Bit b of the mask stands for board b + 1: a mask of 5 (bits 0 and 2) gives [1, 3].
    for (int b = 0; b < MAX_BOARDS; b++)
        if (run.boards & (1 << b))
            boards.push_back(b + 1);
    return boards;
}

// One port of a run, as the screen shows it.
JsonDocument json_port(const PortTestPort &t, bool stopped)
{
    const PortFigures &f = t.fig;
    // One buffer serves the heard text, the pins text and the verdict in turn, so each must be
    // stored before the next call overwrites it.
    char text[PORT_VERDICT_MAX];
    JsonDocument p = JsonDocument::object();
    p["board"] = f.self / PORTS_PER_BOARD + 1;
    p["port"] = f.self % PORTS_PER_BOARD + 1;
    p["device"] = t.name;
    format_heard(f, text, sizeof text);
    p["heard"] = text;
    json_counts(p, f.sent, f.received, f.lost, f.corrupted, f.parity, f.framing);
    JsonDocument rtt = JsonDocument::object();
    rtt["probes"] = f.rtt_count;
    // Without probes, min, average and max are given as -1 and come out null; the test also
    // prevents a division by zero. The average loses its fraction: a sum of 25 over 10 probes
    // gives 2.
    rtt["min"] = json_ms(f.rtt_count > 0 ? f.rtt_min : -1);
    rtt["average"] = json_ms(f.rtt_count > 0 ? f.rtt_sum / f.rtt_count : -1);
    rtt["median"] = json_ms(f.rtt_median);
    rtt["p99"] = json_ms(f.rtt_p99);
    rtt["max"] = json_ms(f.rtt_count > 0 ? f.rtt_max : -1);
    p["rtt_ms"] = rtt;
    p["bytes_per_second"] = f.bytes_per_second;
    p["line_rate"] = f.line_rate;
    p["share"] = line_share(f);
    int pins = pin_verdict(f, text, sizeof text);
    p["pins"] = text;
    // Three outcomes: null when there is no pin verdict, true when the pins are good, false
    // otherwise.
    p["pins_ok"] = json_known_bool(pins != PIN_VERDICT_NONE, pins == PIN_VERDICT_OK);
    bool pass = port_verdict(f, text, sizeof text);
    // A port still running when the test was stopped has no final verdict. One that never opened,
    // or had ended by itself before, keeps its own result text.
    if (stopped && f.opened && f.ended == PORT_END_NONE) {
        p["result"] = "stopped";
        p["passed"] = false;
    } else {
        p["result"] = text;
        p["passed"] = pass;
    }
    return p;
}

// The ports of a run, and how many passed.
JsonDocument json_ports(const PortTestRun &run, int *passed)
{
    *passed = 0;
    char text[PORT_VERDICT_MAX];
    JsonDocument ports = JsonDocument::array();
    for (int p = 0; p < run.ports; p++) {
        ports.push_back(json_port(run.port[p], run.stopped >= 0));
        *passed += run.stopped < 0 && port_verdict(run.port[p].fig, text, sizeof text);
    }
    return ports;
}

}  // namespace

// The document of a run.
std::string test_run_json(const PortTestRun &run)
{
    ReportHeader h = porttest_header(run);
    JsonDocument d = JsonDocument::object();
    d["date"] = h.date;
    d["boards"] = json_boards(run);
    d["settings"] = json_settings(run.options, run.seconds);
    d["held"] = h.held;
    d["stopped"] = json_known(run.stopped >= 0, run.stopped);
    int passed = 0;
    // Must come before ports_passed is written, because this call fills in the count.
    d["ports"] = json_ports(run, &passed);
    d["ports_passed"] = passed;
    d["ports_tested"] = run.ports;
    // A run with no ports does not pass, although 0 passed would equal 0 tested.
    d["passed"] = run.stopped < 0 && run.ports > 0 && passed == run.ports;
    return json_text(d) + "\n";
}

// The document of a sweep.
std::string test_sweep_json(const PortTestSweep &sweep, const PortTestRun &last)
{
    ReportHeader h = porttest_boards_header(sweep.options.board, sweep.started);
    JsonDocument d = JsonDocument::object();
    d["date"] = h.date;
    d["boards"] = json_boards(last);
    d["load"] = sweep.options.load;
    d["step_seconds"] = sweep.step_seconds;
    // Counted from step 0, this is the time of the whole sweep.
    d["seconds"] = sweep_seconds(sweep, 0);
    // The index becomes a step number matching the step key below: stopped at index 2 is written
    // as 3.
    d["stopped"] = json_known(sweep.stopped >= 0, sweep.stopped + 1);
    int passed = 0;
    JsonDocument steps = JsonDocument::array();
    for (int i = 0; i < sweep.steps; i++) {
        const SweepStep &t = sweep.step[i];
        // Steps never reached are left out, but the one the sweep was stopped in is kept.
        if (!t.done && sweep.stopped != i)
            continue;
        bool ok = t.done && t.passed == t.ports && t.ports > 0;
        passed += ok;
        JsonDocument step = JsonDocument::object();
        step["step"] = i + 1;
        step["speed"] = t.speed;
        step["frame"] = porttest_frames[t.frame].name;
        step["seconds"] = t.seconds;
        step["ports_tested"] = t.ports;
        step["ports_passed"] = t.passed;
        json_counts(step, t.sent, t.received, t.lost, t.corrupted, t.parity, t.framing);
        step["result"] = t.result;
        step["passed"] = ok;
        steps.push_back(step);
    }
    d["steps"] = steps;
    d["steps_passed"] = passed;
    d["steps_tested"] = sweep.steps;
    // Compared with the planned number of steps, so a sweep that ended early does not pass even if
    // no stop was recorded.
    d["passed"] = sweep.stopped < 0 && passed == sweep.steps;
    JsonDocument last_step = JsonDocument::object();
    last_step["settings"] = json_settings(last.options, last.seconds);
    // Needed only because json_ports hands back a count; it is not written to the document.
    int last_passed = 0;
    last_step["ports"] = json_ports(last, &last_passed);
    d["last_step"] = last_step;
    return json_text(d) + "\n";
}
