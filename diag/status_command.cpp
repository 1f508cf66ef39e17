// ruvadiag status: the options, and the figures as text or JSON.
#include "diag/status_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "diag/exit_status.h"
#include "diag/json.h"
#include "diag/port_status.h"

namespace {

// Turns the arguments of ruvadiag status into a list of distinct port indexes, has the ports read
// in one call, and prints the results. run_status_command drives it all: options first, then the
// boards, the names, the reading and the output. The DiagPort entries filled by that reading are
// the only input of both printers, print_port for text and json_port for JSON. Each figure, or
// group of figures, comes with its own known flag, so a port that gives only part of its data
// still shows the rest.
const char STATUS_USAGE[] =
    "Usage: ruvadiag status [PORT...] [--json]\n"
    "The counts, queues, line errors, modem lines and settings of the ports:\n"
    "every port of the configured boards, or those named (ttye11, ttyE11,\n"
    "ttye11/E11 or board.port as 1.1).\n";

// A known value or "n/a".
std::string known_number(bool known, long long value)
{
    // Without the flag the value is dropped, so a count of 0 on the screen is a real zero.
    return known ? std::to_string(value) : "n/a";
}

// "on", "off" or "n/a".
const char *known_line(bool known, bool on)
{
    // The flag is tested first, so an unknown line cannot pass for one that is off.
    return !known ? "n/a" : on ? "on" : "off";
}

// Prints one port as text.
void print_port(const DiagPort &d)
{
    // The index counts ports across boards, eight to a board, from 0: index 10 is board 2 (10 / 8
    // + 1), port 3 (10 % 8 + 1).
    int board = d.index / 8 + 1, port = d.index % 8 + 1;
    const PortReading &r = d.reading;
    // A port that could not be opened gets this one line and none of the figures below.
    if (!d.opened) {
        printf("%s  board %d port %d  cannot be opened\n", d.pair, board, port);
        return;
    }
    char settings[32] = "settings n/a";
    if (r.settings_known) {
        // Room for three characters such as 8N1 and the terminating null.
        char frame[4];
        line_frame(r.cflag, frame);
        // A negative rate means the flags give no speed to print; it is shown as a question mark
        // while the frame is still printed.
        int32_t rate = line_rate(r.cflag);
        snprintf(settings, sizeof settings, "%s %s", rate < 0 ? "?" : std::to_string(rate).c_str(), frame);
    }
    // Unknown users leave the field blank instead of n/a. A silent driver only adds a note, and
    // the lines below still follow, each under its own flag.
    printf("%s  board %d port %d  %s  %s%s\n", d.pair, board, port, settings,
           !r.users_known ? ""
           : r.in_use     ? "open elsewhere"
                          : "not open elsewhere",
           r.driver_silent ? "  driver not answering" : "");
    printf("  characters   received %s  transmitted %s\n", known_number(d.counts_known, d.received).c_str(),
           known_number(d.counts_known, d.transmitted).c_str());
    printf("  queues       input %s  output %s\n", known_number(r.input_known, r.input).c_str(),
           known_number(r.output_known, r.output).c_str());
    // The four inputs and the two outputs come from separate words with separate flags, so DTR and
    // RTS can be n/a while CTS is known.
    printf("  lines        CTS %s  DSR %s  DCD %s  RI %s  DTR %s  RTS %s\n",
           known_line(r.lines_known, r.lines & LINE_CTS), known_line(r.lines_known, r.lines & LINE_DSR),
           known_line(r.lines_known, r.lines & LINE_DCD), known_line(r.lines_known, r.lines & LINE_RI),
           known_line(r.modem_known, r.modem & MODEM_DTR), known_line(r.modem_known, r.modem & MODEM_RTS));
    printf("  line errors  framing %s  parity %s  overrun %s  break %s  buffer overrun %s\n",
           known_number(d.errors_known, d.errors[ERR_FRAMING]).c_str(),
           known_number(d.errors_known, d.errors[ERR_PARITY]).c_str(),
           known_number(d.errors_known, d.errors[ERR_OVERRUN]).c_str(),
           known_number(d.errors_known, d.errors[ERR_BREAK]).c_str(),
           known_number(d.errors_known, d.errors[ERR_BUFFER_OVERRUN]).c_str());
    printf("  changes      CTS %s  DSR %s  DCD %s  rings %s\n",
           known_number(d.errors_known, d.changes[CHG_CTS]).c_str(),
           known_number(d.errors_known, d.changes[CHG_DSR]).c_str(),
           known_number(d.errors_known, d.changes[CHG_DCD]).c_str(),
           known_number(d.errors_known, d.changes[CHG_RI]).c_str());
}

// One port as a JSON object.
JsonDocument json_port(const DiagPort &d)
{
    const PortReading &r = d.reading;
    JsonDocument p = JsonDocument::object();
    p["board"] = d.index / 8 + 1;
    p["port"] = d.index % 8 + 1;
    p["device"] = d.pair;
    // False in exactly the two cases that set a text in error below, so a reader can test either
    // one.
    p["read"] = d.opened && !r.driver_silent;
    if (!d.opened)
        p["error"] = "cannot be opened";
    else if (r.driver_silent)
        p["error"] = "driver not answering";
    else
        p["error"] = nullptr;
    p["open_elsewhere"] = json_known_bool(r.users_known, r.in_use);
    // Two conditions must hold: the settings were read and they translate to a rate. A negative
    // rate must not reach the document as a speed.
    p["speed"] = json_known(r.settings_known && line_rate(r.cflag) >= 0, line_rate(r.cflag));
    if (r.settings_known) {
        char frame[4];
        line_frame(r.cflag, frame);
        p["frame"] = frame;
    } else {
        p["frame"] = nullptr;
    }
    p["received"] = json_known(d.counts_known, d.received);
    p["transmitted"] = json_known(d.counts_known, d.transmitted);
    p["input_queue"] = json_known(r.input_known, r.input);
    p["output_queue"] = json_known(r.output_known, r.output);
    p["cts"] = json_known_bool(r.lines_known, r.lines & LINE_CTS);
    p["dsr"] = json_known_bool(r.lines_known, r.lines & LINE_DSR);
    p["dcd"] = json_known_bool(r.lines_known, r.lines & LINE_DCD);
    p["ri"] = json_known_bool(r.lines_known, r.lines & LINE_RI);
    p["dtr"] = json_known_bool(r.modem_known, r.modem & MODEM_DTR);
    p["rts"] = json_known_bool(r.modem_known, r.modem & MODEM_RTS);
    // One flag covers both groups, so line_errors and line_changes are either both objects or both
    // null.
    if (d.errors_known) {
        JsonDocument errors = JsonDocument::object();
        // The name table and the counters share the index k, so their order must stay in step.
        for (int k = 0; k < LINE_ERROR_KINDS; k++)
            errors[line_error_names[k]] = d.errors[k];
        p["line_errors"] = errors;
        JsonDocument changes = JsonDocument::object();
        for (int k = 0; k < LINE_CHANGE_KINDS; k++)
            changes[line_change_names[k]] = d.changes[k];
        p["line_changes"] = changes;
    } else {
        p["line_errors"] = nullptr;
        p["line_changes"] = nullptr;
    }
    return p;
}

}  // namespace

// Runs the status command.
int run_status_command(int argc, char **argv)
{
    bool json = false;
    bool options_done = false;
    // Holds pointers into argv. Repeats are dropped only after parsing, so more names are accepted
    // here than there are ports.
    const char *names[MAX_PORTS * 4];
    int named = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // The order of these tests matters: the known options come before the test for a leading
        // dash, which refuses whatever is left. After a bare -- everything counts as a port name,
        // even with a dash in front.
        if (!options_done && strcmp(a, "--") == 0) {
            options_done = true;
        } else if (!options_done && (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0)) {
            // Arguments are handled left to right, so an unknown option before --help is reported
            // and the help is not printed.
            fputs(STATUS_USAGE, stdout);
            return DIAG_OK;
        } else if (!options_done && strcmp(a, "--json") == 0) {
            json = true;
        } else if (!options_done && a[0] == '-') {
            return diag_fail("status: unknown option '%s' (try 'ruvadiag status --help')", a);
        } else if (named < static_cast<int>(sizeof names / sizeof names[0])) {
            names[named++] = a;
        } else {
            return diag_fail("status: too many port names");
        }
    }
    // Comes after the parsing, so help and option errors need no board configuration, and before
    // the names are checked against it.
    load_boards();
    int indexes[MAX_PORTS];
    int count = 0;
    for (int i = 0; i < named; i++) {
        int index = parse_port_name(names[i]);
        if (index < 0)
            return diag_fail("status: bad port name '%s' (ttye11, ttyE11, ttye11/E11 or board.port as 1.1)", names[i]);
        std::string why;
        if (!port_configured(index, &why))
            return diag_fail("status: no port '%s' on this host: %s", names[i], why.c_str());
        // The same port may be named in several ways: 1.1 and ttye11 give one entry, at the place
        // of the first. This also keeps repeats from using up room in indexes.
        bool seen = false;
        for (int k = 0; k < count; k++)
            seen = seen || indexes[k] == index;
        if (!seen)
            indexes[count++] = index;
    }
    if (named == 0)
        count = configured_ports(indexes);
    // Reached with 0 only when no name was given, since a given name either adds an index, repeats
    // one or has already ended the command.
    if (count == 0)
        return diag_fail("status: %s", no_boards_reason().c_str());
    DiagPort ports[MAX_PORTS];
    std::string why;
    // A failure here concerns the reading as a whole and prints no port. Trouble with a single
    // port is carried in its entry and told by the printers.
    if (read_diag_ports(indexes, count, true, ports, &why) != 0)
        return diag_fail("status: %s", why.c_str());
    if (json) {
        JsonDocument document = JsonDocument::object();
        document["ports"] = JsonDocument::array();
        for (int i = 0; i < count; i++)
            document["ports"].push_back(json_port(ports[i]));
        fputs(json_text(document).c_str(), stdout);
    } else {
        for (int i = 0; i < count; i++)
            print_port(ports[i]);
    }
    // Output may still sit in the buffer, so it is flushed before the status is chosen; otherwise
    // a full disk could go unnoticed behind a good exit status.
    if (fflush(stdout) != 0 || ferror(stdout))
        return diag_fail("status: cannot write the output");
    return all_ports_read(ports, count) ? DIAG_OK : DIAG_BAD;
}
