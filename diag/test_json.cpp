// The port test's results as JSON.
#include "diag/test_json.h"

#include "diag/json.h"

namespace {

// A number member, null when absent (-1).
void json_ms(JsonWriter &w, const char *key, int64_t ms)
{
    if (ms < 0)
        json_null(w, key);
    else
        json_int(w, key, ms);
}

// The character counts of a port or a step.
void json_counts(JsonWriter &w, int64_t sent, int64_t received, int64_t lost, int64_t corrupted, int64_t parity,
                 int64_t framing)
{
    const struct {
        const char *key;
        int64_t value;
    } counts[] = {{"sent", sent},           {"received", received}, {"lost", lost},
                  {"corrupted", corrupted}, {"parity", parity},     {"framing", framing}};
    for (const auto &c : counts)
        json_int(w, c.key, c.value);
}

// The settings of a run.
void json_settings(JsonWriter &w, const PortTestOptions &o, int seconds)
{
    json_begin_object(w, "settings");
    json_int(w, "speed", o.speed);
    json_string(w, "frame", porttest_frames[o.frame].name);
    json_int(w, "load", o.load);
    json_int(w, "seconds", seconds);
    json_end_object(w);
}

// The boards under test of a run.
void json_boards(JsonWriter &w, const PortTestRun &run)
{
    json_begin_array(w, "boards");
    for (int b = 0; b < MAX_BOARDS; b++)
        if (run.boards & (1 << b))
            json_int(w, nullptr, b + 1);
    json_end_array(w);
}

// One port of a run, as the screen shows it.
void json_port(JsonWriter &w, const PortTestPort &t, bool stopped)
{
    const PortFigures &f = t.fig;
    char text[PORT_VERDICT_MAX];
    json_begin_object(w, nullptr);
    json_int(w, "board", f.self / PORTS_PER_BOARD + 1);
    json_int(w, "port", f.self % PORTS_PER_BOARD + 1);
    json_string(w, "device", t.name);
    format_heard(f, text, sizeof text);
    json_string(w, "heard", text);
    json_counts(w, f.sent, f.received, f.lost, f.corrupted, f.parity, f.framing);
    json_begin_object(w, "rtt_ms");
    json_int(w, "probes", f.rtt_count);
    json_ms(w, "min", f.rtt_count > 0 ? f.rtt_min : -1);
    json_ms(w, "average", f.rtt_count > 0 ? f.rtt_sum / f.rtt_count : -1);
    json_ms(w, "median", f.rtt_median);
    json_ms(w, "p99", f.rtt_p99);
    json_ms(w, "max", f.rtt_count > 0 ? f.rtt_max : -1);
    json_end_object(w);
    json_int(w, "bytes_per_second", f.bytes_per_second);
    json_int(w, "line_rate", f.line_rate);
    json_int(w, "share", line_share(f));
    int pins = pin_verdict(f, text, sizeof text);
    json_string(w, "pins", text);
    if (pins == PIN_VERDICT_NONE)
        json_null(w, "pins_ok");
    else
        json_bool(w, "pins_ok", pins == PIN_VERDICT_OK);
    bool pass = port_verdict(f, text, sizeof text);
    if (stopped && f.opened && f.ended == PORT_END_NONE) {
        json_string(w, "result", "stopped");
        json_bool(w, "passed", false);
    } else {
        json_string(w, "result", text);
        json_bool(w, "passed", pass);
    }
    json_end_object(w);
}

// The ports of a run and how many passed.
int json_ports(JsonWriter &w, const PortTestRun &run)
{
    int passed = 0;
    char text[PORT_VERDICT_MAX];
    json_begin_array(w, "ports");
    for (int p = 0; p < run.ports; p++) {
        json_port(w, run.port[p], run.stopped >= 0);
        passed += run.stopped < 0 && port_verdict(run.port[p].fig, text, sizeof text);
    }
    json_end_array(w);
    return passed;
}

}  // namespace

// The document of a run.
std::string test_run_json(const PortTestRun &run)
{
    ReportHeader h = porttest_header(run);
    JsonWriter w{};
    json_begin_object(w, nullptr);
    json_string(w, "date", h.date);
    json_boards(w, run);
    json_settings(w, run.options, run.seconds);
    json_int(w, "held", h.held);
    if (run.stopped >= 0)
        json_int(w, "stopped", run.stopped);
    else
        json_null(w, "stopped");
    int passed = json_ports(w, run);
    json_int(w, "ports_passed", passed);
    json_int(w, "ports_tested", run.ports);
    json_bool(w, "passed", run.stopped < 0 && run.ports > 0 && passed == run.ports);
    json_end_object(w);
    w.out += "\n";
    return w.out;
}

// The document of a sweep.
std::string test_sweep_json(const PortTestSweep &sweep, const PortTestRun &last)
{
    ReportHeader h = porttest_boards_header(sweep.options.board, sweep.started);
    JsonWriter w{};
    json_begin_object(w, nullptr);
    json_string(w, "date", h.date);
    json_boards(w, last);
    json_int(w, "load", sweep.options.load);
    json_int(w, "step_seconds", sweep.step_seconds);
    if (sweep.stopped >= 0)
        json_int(w, "stopped", sweep.stopped + 1);
    else
        json_null(w, "stopped");
    int passed = 0;
    json_begin_array(w, "steps");
    for (int i = 0; i < sweep.steps; i++) {
        const SweepStep &t = sweep.step[i];
        if (!t.done && sweep.stopped != i)
            continue;
        bool ok = t.done && t.passed == t.ports && t.ports > 0;
        passed += ok;
        json_begin_object(w, nullptr);
        json_int(w, "step", i + 1);
        json_int(w, "speed", t.speed);
        json_string(w, "frame", porttest_frames[t.frame].name);
        json_int(w, "ports_tested", t.ports);
        json_int(w, "ports_passed", t.passed);
        json_counts(w, t.sent, t.received, t.lost, t.corrupted, t.parity, t.framing);
        json_string(w, "result", t.result);
        json_bool(w, "passed", ok);
        json_end_object(w);
    }
    json_end_array(w);
    json_int(w, "steps_passed", passed);
    json_int(w, "step_count", sweep.steps);
    json_bool(w, "passed", sweep.stopped < 0 && passed == sweep.steps);
    json_begin_object(w, "last_step");
    json_settings(w, last.options, last.seconds);
    json_ports(w, last);
    json_end_object(w);
    json_end_object(w);
    w.out += "\n";
    return w.out;
}
