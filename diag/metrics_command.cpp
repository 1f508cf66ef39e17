// ruvadiag metrics: the exposition text and where it goes.
#include "diag/metrics_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diag/exit_status.h"
#include "diag/port_status.h"
#include "platform/file_replace.h"

namespace {

// Turns the figures of the configured ports into Prometheus text and delivers it to standard
// output or a file. run_metrics_command reads the options, loads the boards, lists and reads their
// ports, and hands the DiagPort array to format_metrics, which appends family after family to one
// string. family_of does most of the looping: a Take function picks the value and tells whether
// the port has one, and sample writes the line. The text is delivered before an unreachable driver
// or an unread port decides the exit status.
const char METRICS_USAGE[] =
    "Usage: ruvadiag metrics [--textfile DIR]\n"
    "The figures of every configured port in the Prometheus text format, on\n"
    "standard output or written to DIR/ruvadiag.prom (replaced whole, mode 0644)\n"
    "for the node exporter's textfile collector.  DIR must be writable by no\n"
    "user but the one running ruvadiag and root.\n";

// The file written in the textfile directory.
constexpr const char METRICS_FILE[] = "ruvadiag.prom";

// A label value escaped as the exposition format requires.
std::string label_value(const char *text)
{
    // A backslash or quote gets a backslash in front, so a"b becomes a\"b and cannot end the
    // quoted value early.
    std::string v;
    for (const char *c = text; *c; c++) {
        if (*c == '\\' || *c == '"')
            v += '\\';
        if (*c == '\n') {
            v += "\\n";
            // Skips the append below; otherwise the raw newline would follow its escape and split
            // the sample line.
            continue;
        }
        v += *c;
    }
    return v;
}

// The # HELP and # TYPE lines of a family.
void family(std::string &out, const char *name, const char *type, const char *help)
{
    // The help text goes in unescaped, so callers must pass one without newlines or backslashes.
    // Call this once a name, ahead of its samples.
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// One sample of a port: its labels, one more label when extra_name is set,
// and the value.
void sample(std::string &out, const char *name, const DiagPort &d, const char *extra_name, const char *extra_value,
            long long value)
{
    // The precision keeps the plain node, "ttye11" of "ttye11/E11": six characters and the
    // terminator fit the 8 bytes.
    char node[8];
    snprintf(node, sizeof node, "%.6s", d.pair);
    char labels[160];
    // Index 12 gives board 12 / 8 + 1 = 2 and port 12 % 8 + 1 = 5.
    snprintf(labels, sizeof labels, "board=\"%d\",port=\"%d\",device=\"%s\"", d.index / 8 + 1, d.index % 8 + 1,
             label_value(node).c_str());
    out += name;
    out += '{';
    out += labels;
    // extra_value is looked at only under this test, so both may be null together.
    if (extra_name) {
        out += ',';
        out += extra_name;
        out += "=\"";
        out += label_value(extra_value);
        out += '"';
    }
    out += "} ";
    out += std::to_string(value);
    out += '\n';
}

// What one family takes of a port: a value, and whether there is one.
using Take = bool (*)(const DiagPort &d, int kind, long long &value);

// A family of one sample a port (kinds 0) or one a port and kind.
void family_of(std::string &out, const DiagPort *ports, int count, const char *name, const char *type, const char *help,
               const char *label, const char *const *kinds, int kind_count, Take take)
{
    // The header is written even when no port yields a sample.
    family(out, name, type, help);
    for (int i = 0; i < count; i++)
        for (int k = 0; k < (kind_count ? kind_count : 1); k++) {
            // With kind_count 0 the inner loop still runs once, with k 0 and no extra label, so
            // label and kinds may be null. Eight ports and the six modem lines give at most 48
            // samples; a take that returns false drops just that one, leaving an unknown figure
            // absent rather than 0.
            long long value = 0;
            if (take(ports[i], k, value))
                sample(out, name, ports[i], kind_count ? label : nullptr, kind_count ? kinds[k] : nullptr, value);
        }
}

// The order is tied to take_modem_line: 0 to 3 follow its table of input masks, 4 is dtr and 5 is
// rts. Changing one without the other puts states under the wrong label, and format_metrics passes
// the number of names as a literal 6.
const char *const modem_line_names[] = {"cts", "dsr", "dcd", "ri", "dtr", "rts"};

// The state of modem line k (modem_line_names) of a port.
bool take_modem_line(const DiagPort &d, int k, long long &value)
{
    const PortReading &r = d.reading;
    static const int32_t inputs[] = {LINE_CTS, LINE_DSR, LINE_DCD, LINE_RI};
    // Inputs and outputs come from separate words with separate known flags, so a port can give
    // its inputs and lack dtr and rts, or the reverse. The value is set even when false is
    // returned; family_of then ignores it.
    if (k < 4) {
        value = (r.lines & inputs[k]) ? 1 : 0;
        return d.opened && r.lines_known;
    }
    value = (r.modem & (k == 4 ? MODEM_DTR : MODEM_RTS)) ? 1 : 0;
    return d.opened && r.modem_known;
}

}  // namespace

// The exposition text.
std::string format_metrics(const DiagPort *ports, int count, bool driver_up)
{
    std::string out;
    family(out, "ruvadiag_driver_up", "gauge", "1 when the driver answered, 0 when it could not be reached.");
    out += driver_up ? "ruvadiag_driver_up 1\n" : "ruvadiag_driver_up 0\n";
    // read_diag_ports gives up on an unreachable driver before it fills any entry, so ports must
    // not be read past this point without driver_up.
    if (!driver_up)
        return out;
    family_of(out, ports, count, "ruvadiag_port_up", "gauge", "1 when the port's node opened and was read.", nullptr,
              nullptr, 0, [](const DiagPort &d, int, long long &v) {
                  // Returns true for every port, so one that could not be read shows as 0 instead
                  // of vanishing. The condition matches all_ports_read: exit status 1 goes with at
                  // least one 0 here.
                  v = d.opened && !d.reading.driver_silent ? 1 : 0;
                  return true;
              });
    family_of(out, ports, count, "ruvadiag_received_characters_total", "counter",
              "Characters the port received since the driver started.", nullptr, nullptr, 0,
              [](const DiagPort &d, int, long long &v) {
                  // The counts come from the board-wide record, not the port's node, so opened is
                  // not asked: a port whose node failed to open can still have them.
                  v = d.received;
                  return d.counts_known;
              });
    family_of(out, ports, count, "ruvadiag_transmitted_characters_total", "counter",
              "Characters the port transmitted since the driver started.", nullptr, nullptr, 0,
              [](const DiagPort &d, int, long long &v) {
                  v = d.transmitted;
                  return d.counts_known;
              });
    family_of(out, ports, count, "ruvadiag_line_errors_total", "counter",
              "Line errors of the port since the driver started, by kind.", "kind", line_error_names, LINE_ERROR_KINDS,
              [](const DiagPort &d, int k, long long &v) {
                  v = d.errors[k];
                  return d.errors_known;
              });
    family_of(out, ports, count, "ruvadiag_modem_line_changes_total", "counter",
              "Changes of the port's modem inputs since the driver started (ri: rings).", "line", line_change_names,
              LINE_CHANGE_KINDS, [](const DiagPort &d, int k, long long &v) {
                  // errors_known covers the changes too, since read_diag_ports copies both arrays
                  // under that one flag.
                  v = d.changes[k];
                  return d.errors_known;
              });
    family_of(out, ports, count, "ruvadiag_input_queue_characters", "gauge",
              "Characters received that wait for the program.", nullptr, nullptr, 0,
              [](const DiagPort &d, int, long long &v) {
                  v = d.reading.input;
                  return d.opened && d.reading.input_known;
              });
    family_of(out, ports, count, "ruvadiag_output_queue_characters", "gauge",
              "Characters written that wait for the line.", nullptr, nullptr, 0,
              [](const DiagPort &d, int, long long &v) {
                  v = d.reading.output;
                  return d.opened && d.reading.output_known;
              });
    family_of(out, ports, count, "ruvadiag_modem_line", "gauge",
              "1 when the modem line is on: inputs cts, dsr, dcd, ri; outputs dtr, rts.", "line", modem_line_names, 6,
              take_modem_line);
    family_of(out, ports, count, "ruvadiag_port_speed_baud", "gauge",
              "The line speed set on the port, in baud (bits a second).", nullptr, nullptr, 0,
              [](const DiagPort &d, int, long long &v) {
                  // A negative rate drops the sample, while 0 is kept as a value.
                  v = line_rate(d.reading.cflag);
                  return d.opened && d.reading.settings_known && v >= 0;
              });
    family(out, "ruvadiag_port_frame_info", "gauge", "The frame set on the port: data bits, parity, stop bits.");
    // Loops by itself because the label's value is worked out from each port's settings, while
    // family_of takes label values from a fixed table. The constant 1 carries no figure; the frame
    // is in the label.
    for (int i = 0; i < count; i++)
        if (ports[i].opened && ports[i].reading.settings_known) {
            char frame[4];
            line_frame(ports[i].reading.cflag, frame);
            sample(out, "ruvadiag_port_frame_info", ports[i], "frame", frame, 1);
        }
    family_of(out, ports, count, "ruvadiag_port_open_elsewhere", "gauge", "1 when another process has the port open.",
              nullptr, nullptr, 0, [](const DiagPort &d, int, long long &v) {
                  v = d.reading.in_use ? 1 : 0;
                  return d.opened && d.reading.users_known;
              });
    return out;
}

// Runs the metrics command.
int run_metrics_command(int argc, char **argv)
{
    const char *textfile = nullptr;
    // Arguments are handled left to right: the last --textfile wins, and --help ends the run
    // before the boards are loaded, unless a bad argument came earlier.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(METRICS_USAGE, stdout);
            return DIAG_OK;
        }
        if (strcmp(a, "--textfile") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return diag_fail("metrics: --textfile needs a directory");
            // Stepping i over the directory keeps the loop from refusing it as an unexpected
            // argument.
            textfile = argv[++i];
        } else if (strncmp(a, "--textfile=", 11) == 0) {
            if (a[11] == '\0')
                return diag_fail("metrics: --textfile needs a directory");
            // "--textfile=" is 11 characters long, so a + 11 is where the directory starts.
            textfile = a + 11;
        } else if (a[0] == '-') {
            return diag_fail("metrics: unknown option '%s' (try 'ruvadiag metrics --help')", a);
        } else {
            return diag_fail("metrics: unexpected argument '%s'", a);
        }
    }
    // Must come before configured_ports, which counts ports from the BoardConfig filled here.
    load_boards();
    int indexes[MAX_PORTS];
    int count = configured_ports(indexes);
    DiagPort ports[MAX_PORTS];
    std::string why;
    // A host without boards (the driver removed, a wrong root) still gets
    // its file replaced: the driver down, no port series left over.
    bool driver_up = false;
    // With no ports the driver is not asked at all. The text is then the same as for an
    // unreachable driver, and only the reason in why tells the two apart.
    if (count == 0)
        why = no_boards_reason();
    else
        driver_up = read_diag_ports(indexes, count, true, ports, &why) == 0;
    std::string text = format_metrics(ports, count, driver_up);
    if (textfile) {
        if (file_replace_in_directory(textfile, METRICS_FILE, text.data(), text.size(), 0644) != 0) {
            // errno is examined straight after the failed call, before other library calls can
            // change it. EPERM and EEXIST get wording of their own; other values go through
            // strerror.
            if (errno == EPERM)
                return diag_fail("metrics: %s can be written by other users: %s not written there", textfile,
                                 METRICS_FILE);
            return diag_fail("metrics: cannot write %s/%s: %s", textfile, METRICS_FILE,
                             errno == EEXIST ? "something other than a regular file is there" : strerror(errno));
        }
    } else {
        fputs(text.c_str(), stdout);
        // fputs may only fill the stdio buffer, so a full disk can first show at the flush; ferror
        // also catches an error left by an earlier write.
        if (fflush(stdout) != 0 || ferror(stdout))
            return diag_fail("metrics: cannot write the output");
    }
    // Reached only once the text is delivered; a failed write has already returned with its own
    // reason, and this one is then not printed.
    if (!driver_up)
        return diag_fail("metrics: %s", why.c_str());
    return all_ports_read(ports, count) ? DIAG_OK : DIAG_BAD;
}
