// End-to-end tests of ruvadiag: its command line, and its status and
// metrics of a booted test host against what the monitor shows of the same
// ports.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/json_fields.h"
#include "tests/e2e/live_host.h"
#include "tests/e2e/monitor_host.h"
#include "tests/packaging/run_tools.h"

namespace {

// Runs ruvadiag with the arguments and extra settings.
RunResult diag(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv = {ruvadiag_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env);
}

// The content of a file of this machine ("" when it cannot be read).
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Number of lines of a text.
int line_count(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

struct CommandLineCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output holds ("" : nothing)
    std::string err;  // what the one line on standard error holds ("" : nothing)
};

// Runs each case and checks its status, output and one line of error.
void check_cases(const std::vector<CommandLineCase> &cases, const std::vector<std::string> &env = {})
{
    for (const CommandLineCase &c : cases) {
        std::string name = "ruvadiag";
        for (const std::string &a : c.args)
            name += " " + a;
        RunResult r = diag(c.args, env);
        EXPECT_EQ(r.status, c.status) << name << "\n" << r.out << r.err;
        if (!c.out.empty())
            EXPECT_NE(r.out.find(c.out), std::string::npos) << name << "\n" << r.out;
        else
            EXPECT_EQ(r.out, "") << name;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << name << "\n" << r.err;
            EXPECT_EQ(line_count(r.err), 1) << name << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err, "") << name;
        }
    }
}

// The program's own options and the choice of subcommand, without a host.
TEST(DiagCommandLine, OptionsAndUsageErrors)
{
    check_cases({
        {{"--help"}, 0, "Usage: ruvadiag COMMAND", ""},
        {{"-h"}, 0, "metrics [--textfile DIR]", ""},
        {{"--version"}, 0, "ruvadiag " RUVA_VERSION "\n", ""},
        {{}, 2, "", "ruvadiag: no command given"},
        {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        {{"-x", "status"}, 2, "", "unknown option '-x'"},
        {{"stat"}, 2, "", "unknown command 'stat'"},
        {{"STATUS"}, 2, "", "unknown command 'STATUS'"},
        {{"status", "--help"}, 0, "Usage: ruvadiag status [PORT...] [--json]", ""},
        {{"status", "--jsn"}, 2, "", "ruvadiag: status: unknown option '--jsn'"},
        {{"status", "-j"}, 2, "", "status: unknown option '-j'"},
        {{"metrics", "--help"}, 0, "Usage: ruvadiag metrics [--textfile DIR]", ""},
        {{"metrics", "--textfile"}, 2, "", "ruvadiag: metrics: --textfile needs a directory"},
        {{"metrics", "--textfile="}, 2, "", "metrics: --textfile needs a directory"},
        {{"metrics", "--text"}, 2, "", "metrics: unknown option '--text'"},
        {{"metrics", "1.1"}, 2, "", "metrics: unexpected argument '1.1'"},
    });
}

// The machine of these tests: noise on port 1.1, a remote end on 1.4 that
// no terminal program holds, 1.2 unplugged, 1.5 and 1.7 joined by a
// null-modem cable.
const char DIAG_MACHINE[] =
    "board 1 isa 1 0x180 5\n"
    "board 2 pci 0 14 8 0xE000 11\n"
    "port 1.2 unplugged\n"
    "port 1.4 remote\n"
    "port 1.5 null 1.7\n"
    "fault 1.1 noise 10\n";

// Sets a port raw, at a speed, with two stop bits when asked.
void set_port(int fd, speed_t speed, bool two_stop)
{
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    if (two_stop)
        t.c_cflag |= CSTOPB;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

// Writes all of text to a port.
void send_all(int fd, const std::string &text)
{
    size_t done = 0;
    for (int tries = 0; done < text.size() && tries < 5000; tries++) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w > 0)
            done += static_cast<size_t>(w);
        else
            usleep(1000);
    }
}

class DiagStatus : public MonitorHost {
protected:
    // Runs ruvadiag on the test host.
    RunResult diag_on_host(const std::vector<std::string> &args) { return diag(args, {"RUVA_ROOT=" + host.root}); }

    // Waits for the monitor's next refresh (its time line changes) and for
    // the screen to settle.
    bool next_refresh()
    {
        std::string line = console_text(app.console, TIME_ROW, 6, 14);
        return wait_for(
                   app, [&](const Console &c) { return console_text(c, TIME_ROW, 6, 14) != line; }, 6.0) &&
               wait_quiet(app, 200);
    }

    // The value of a row of the status view, without the padding.
    std::string status_value(int row) { return cell_text(app.console, STATUS_FIRST_ROW + row, STATUS_VALUE_COL, 12); }

    // The status view's result line, without the padding.
    std::string result_line() { return cell_text(app.console, 23, 25, 31); }
};

// A count cell of the E view without its change in the interval.
std::string count_only(const std::string &cell)
{
    return cell.substr(0, cell.find(' '));
}

// "ON" or "OFF" as the status view shows a line, from JSON's true or false.
std::string on_off(const std::string &json)
{
    return json == "true" ? "ON" : json == "false" ? "OFF" : "?" + json;
}

TEST_F(DiagStatus, JsonEqualsWhatTheMonitorTheEViewAndTheStatusViewShow)
{
    make_host(true, TEST_SLOTS, DIAG_MACHINE);
    start_menu();
    open_monitor();
    // Port 7, held open by the test, drops its DTR in its status view: port
    // 5 at the cable's other end sees CTS on and DSR and DCD off.
    int p7 = open_port(host, "ttye17");
    ASSERT_GE(p7, 0);
    ports = {p7};
    for (int k = 0; k < 6; k++)
        type_key(app, keys::down);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  ttye17/E17  "));
    type_key(app, "D");
    ASSERT_TRUE(wait_for(app, [&](const Console &) { return result_line() == "DTR OFF   RTS ON"; }))
        << session_report(app);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "PgDn:Next") < 0; }));
    for (int k = 0; k < 6; k++)
        type_key(app, keys::up);
    // Port 1: 1000 characters through its noisy plug, read back; every tenth
    // a framing error.  Port 3: 25 characters at 1200 bits per second with
    // two stop bits, left unread in its input queue by the test, which keeps
    // the port open.
    // Port 4: 40 characters to its remote end, which nobody reads.
    int p1 = open_port(host, "ttye11"), p3 = open_port(host, "ttye13"), p4 = open_port(host, "ttye14");
    ASSERT_GE(p1, 0);
    ASSERT_GE(p3, 0);
    ASSERT_GE(p4, 0);
    ports.insert(ports.end(), {p1, p3, p4});
    set_port(p1, B38400, false);
    set_port(p3, B1200, true);
    set_port(p4, B9600, false);
    send_all(p1, std::string(1000, 'A'));
    ASSERT_EQ(read_some(p1, 1000, 3000).size(), 1000u);
    send_all(p3, std::string(25, 'q'));
    send_all(p4, std::string(40, 'r'));
    // Two refreshes after the traffic: the counts are still, no change in
    // the interval.
    ASSERT_TRUE(wait_for(
        app, [](const Console &c) { return cell_text(c, PORT_ROW, RX_COUNT_COL, 10) == "1000"; }, 8.0))
        << session_report(app);
    ASSERT_TRUE(next_refresh());
    std::map<int, std::string> rx, tx;
    for (int p = 1; p <= 8; p++) {
        rx[p] = cell_text(app.console, PORT_ROW + p - 1, RX_COUNT_COL, 10);
        tx[p] = cell_text(app.console, PORT_ROW + p - 1, TX_COUNT_COL, 10);
    }
    EXPECT_EQ(rx[3], "25");
    type_key(app, "E");
    ASSERT_TRUE(wait_screen_text(app, "Line errors since the reset"));
    ASSERT_TRUE(next_refresh());
    const int error_cols[] = {FRAMING_COL, PARITY_COL, OVERRUN_COL, BREAK_COL, BUFFER_COL};
    const int error_widths[] = {10, 8, 8, 10, 8};
    const char *error_keys[] = {"framing", "parity", "overrun", "break", "buffer_overrun"};
    std::map<int, std::vector<std::string>> errors;
    for (int p = 1; p <= 8; p++)
        for (int k = 0; k < 5; k++)
            errors[p].push_back(count_only(cell_text(app.console, PORT_ROW + p - 1, error_cols[k], error_widths[k])));
    EXPECT_EQ(errors[1][0], "100");

    RunResult r = diag_on_host({"status", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    JsonPortFields fields = json_port_fields(host.dir, r.out);
    ASSERT_EQ(fields.size(), 12u) << r.out;  // board 1's 8 ports and board 2's 4
    for (int p = 1; p <= 8; p++) {
        std::string device = "ttye1" + std::to_string(p) + "/E1" + std::to_string(p);
        std::map<std::string, std::string> &f = fields[device];
        EXPECT_EQ(f["received"], rx[p]) << device;
        EXPECT_EQ(f["transmitted"], tx[p]) << device;
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(f[std::string("line_errors.") + error_keys[k]], errors[p][k]) << device << " " << error_keys[k];
        EXPECT_EQ(f["board"], "1");
        EXPECT_EQ(f["port"], std::to_string(p));
        EXPECT_EQ(f["read"], "true");
        bool held = p == 1 || p == 3 || p == 4 || p == 7;
        EXPECT_EQ(f["open_elsewhere"], held ? "true" : "false") << device;
    }
    EXPECT_EQ(fields["ttyf14/F14"]["board"], "2");

    // The status view of each port of board 1, paged through from port 1.
    type_key(app, "E");
    ASSERT_TRUE(wait_screen_text(app, " Device    Char Count  Throughput(BPS)  Char Count  Throughput(BPS)"));
    type_key(app, keys::enter);
    for (int p = 1; p <= 8; p++) {
        std::string device = "ttye1" + std::to_string(p) + "/E1" + std::to_string(p);
        std::map<std::string, std::string> &f = fields[device];
        if (p > 1)
            type_key(app, keys::page_down);
        ASSERT_TRUE(wait_text(app, STATUS_FIRST_ROW, 41, "  " + device + "  ")) << session_report(app);
        ASSERT_TRUE(wait_for(app, [&](const Console &) { return result_line().rfind("DTR", 0) == 0; }))
            << session_report(app);
        ASSERT_TRUE(wait_quiet(app, 200));
        std::string frame = f["frame"];
        ASSERT_EQ(frame.size(), 5u) << device << " " << frame;  // "8N1" with its quotes
        const char *parity = frame[2] == 'N' ? "None" : frame[2] == 'O' ? "Odd" : "Even";
        EXPECT_EQ(status_value(1), f["speed"]) << device;
        EXPECT_EQ(status_value(2), parity) << device;
        EXPECT_EQ(status_value(3), frame.substr(1, 1)) << device;
        EXPECT_EQ(status_value(4), frame.substr(3, 1)) << device;
        EXPECT_EQ(status_value(8), f["input_queue"]) << device;
        EXPECT_EQ(status_value(9), f["output_queue"]) << device;
        // The status view opens the port, which raises its DTR and RTS (and
        // so a loopback plug's inputs); ruvadiag reads a port nobody holds
        // without opening it, so there it tells the lines as they are: the
        // same as the view's only for a port another program keeps open.
        bool held = f["open_elsewhere"] == "true";
        if (!held) {
            EXPECT_EQ(f["dtr"], "false") << device;
            EXPECT_EQ(f["rts"], "false") << device;
            continue;
        }
        EXPECT_EQ(status_value(5), on_off(f["cts"])) << device;
        EXPECT_EQ(status_value(6), on_off(f["dsr"])) << device;
        EXPECT_EQ(status_value(7), on_off(f["dcd"])) << device;
        std::string dtr = on_off(f["dtr"]), rts = on_off(f["rts"]);
        char line[40];
        snprintf(line, sizeof line, "DTR %-3s   RTS %s", dtr.c_str(), rts.c_str());
        EXPECT_EQ(result_line(), line) << device;
    }
    // What the fixture made of the ports shows as made.
    EXPECT_EQ(fields["ttye13/E13"]["speed"], "1200");
    EXPECT_EQ(fields["ttye13/E13"]["frame"], "\"8N2\"");
    EXPECT_EQ(fields["ttye13/E13"]["input_queue"], "25");
    EXPECT_EQ(fields["ttye12/E12"]["cts"], "false");  // unplugged
    EXPECT_EQ(fields["ttye11/E11"]["cts"], "true");   // the loopback plug follows RTS
    EXPECT_EQ(fields["ttye14/E14"]["transmitted"], "40");
    EXPECT_EQ(fields["ttye14/E14"]["received"], "0");
    EXPECT_EQ(fields["ttye15/E15"]["cts"], "true");
    EXPECT_EQ(fields["ttye15/E15"]["dsr"], "false");
    EXPECT_EQ(fields["ttye17/E17"]["dtr"], "false");
    EXPECT_EQ(fields["ttye17/E17"]["rts"], "true");
}

TEST_F(DiagStatus, PortNamesAndWhatTheHostHas)
{
    // Board 1 of 8 ports, board 2 of 4 configured at a place the machine
    // has no board: its ports do not open.
    std::vector<Slot> slots = TEST_SLOTS;
    slots[1].device = 20;
    make_host(true, slots);
    std::vector<std::string> env = {"RUVA_ROOT=" + host.root};
    check_cases(
        {
            {{"status", "ttye11"}, 0, "ttye11/E11  board 1 port 1  9600 8N1  not open elsewhere\n", ""},
            {{"status", "1.2"}, 0, "  lines        CTS off  DSR off  DCD off  RI off  DTR off  RTS off\n", ""},
            {{"status", "ttyE18"}, 0, "ttye18/E18  board 1 port 8", ""},
            {{"status", "ttye13/E13", "--json"}, 0, "\"device\": \"ttye13/E13\"", ""},
            {{"status", "ttyf11"}, 1, "ttyf11/F11  board 2 port 1  cannot be opened\n", ""},
            {{"status", "--json", "2.4"}, 1, "\"error\": \"cannot be opened\"", ""},
            {{"status", "ttyz11"}, 2, "", "ruvadiag: status: bad port name 'ttyz11'"},
            {{"status", "1.1", "9.9"}, 2, "", "bad port name '9.9'"},
            {{"status", "--", "--json"}, 2, "", "bad port name '--json'"},
            {{"status", "3.1"}, 2, "", "status: no port '3.1' on this host: board 3 is not configured"},
            {{"status", "ttyf15"}, 2, "", "no port 'ttyf15' on this host: board 2 has 4 ports"},
        },
        env);
    // A port named twice is shown once, in the order named.
    RunResult r = diag_on_host({"status", "1.3", "ttye11", "ttye13"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_count(r.out), 12) << r.out;
    EXPECT_EQ(r.out.rfind("ttye13/E13", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nttye11/E11"), std::string::npos) << r.out;
    // Every configured port, the dark ones too.
    r = diag_on_host({"status", "--json"});
    EXPECT_EQ(r.status, 1);
    JsonPortFields fields = json_port_fields(host.dir, r.out);
    EXPECT_EQ(fields.size(), 12u) << r.out;
    EXPECT_EQ(fields["ttyf12/F12"]["read"], "false");
    EXPECT_EQ(fields["ttyf12/F12"]["speed"], "null");
    EXPECT_EQ(fields["ttyf12/F12"]["line_errors"], "null");
    // A dark board has no counts either: null, not 0.
    EXPECT_EQ(fields["ttyf12/F12"]["received"], "null");
    EXPECT_EQ(fields["ttyf12/F12"]["transmitted"], "null");
    EXPECT_EQ(fields["ttye12/E12"]["received"], "0");
    EXPECT_EQ(fields["ttye12/E12"]["line_errors.framing"], "0");
    r = diag_on_host({"metrics"});
    EXPECT_EQ(r.out.find("ruvadiag_received_characters_total{board=\"2\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ruvadiag_received_characters_total{board=\"1\""), std::string::npos) << r.out;
    // Without the driver nothing can be read.
    ASSERT_TRUE(host_halt(host)) << host.log;
    check_cases({{{"status"}, 2, "", "ruvadiag: status: cannot open the driver's control node /dev/q7a8"},
                 {{"status", "1.1", "--json"}, 2, "", "cannot open the driver's control node"}},
                env);
}

// The counter series of a scrape (modem line changes, characters received
// and transmitted), one sample a line.
std::string counter_series(const std::string &scrape)
{
    std::string kept;
    std::istringstream in(scrape);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ruvadiag_modem_line_changes_total{", 0) == 0 ||
            line.rfind("ruvadiag_received_characters_total{", 0) == 0 ||
            line.rfind("ruvadiag_transmitted_characters_total{", 0) == 0)
            kept += line + "\n";
    return kept;
}

TEST_F(DiagStatus, AScrapeOpensNoPortSoALoopbackPortsLinesStayFlat)
{
    make_host(true);
    auto changes = [&](const std::string &port) {
        JsonPortFields f = json_port_fields(host.dir, diag_on_host({"status", "--json", port}).out);
        std::map<std::string, std::string> &p = f.begin()->second;
        return p["line_changes.cts"] + " " + p["line_changes.dsr"] + " " + p["line_changes.dcd"];
    };
    std::string before = changes("1.1");
    ASSERT_NE(before, "  ");
    // A scrape every second for a minute: every port's counters stay as the
    // first scrape found them.
    std::string text, first;
    for (int i = 0; i < 60; i++) {
        RunResult r = diag_on_host({"metrics"});
        ASSERT_EQ(r.status, 0) << r.err;
        text = r.out;
        std::string series = counter_series(text);
        if (i == 0) {
            first = series;
            // Loopback ports of both boards (1.2 is unplugged), each line's count.
            ASSERT_NE(first.find("ruvadiag_modem_line_changes_total{board=\"1\",port=\"1\""), std::string::npos)
                << text;
            ASSERT_NE(first.find("ruvadiag_received_characters_total{board=\"2\",port=\"4\""), std::string::npos)
                << text;
        }
        ASSERT_EQ(series, first) << "scrape " << i + 1;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(changes("1.1"), before);
    // A port nobody holds has its outputs down, as its last close left them.
    EXPECT_NE(text.find("ruvadiag_modem_line{board=\"1\",port=\"1\",device=\"ttye11\",line=\"dtr\"} 0\n"),
              std::string::npos)
        << text;
    if (access("/usr/bin/promtool", X_OK) != 0)
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    std::string path = host.dir + "/metrics.prom";
    std::ofstream(path, std::ios::trunc) << text;
    RunResult lint = run({"sh", "-c", "promtool check metrics < \"$0\"", path});
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
}

TEST_F(DiagStatus, ARemovedDriverOrAWrongRootLeavesTheDriverDownAndNoPortSeries)
{
    make_host(true);
    std::string dir = host.dir + "/textfile";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    RunResult r = diag_on_host({"metrics", "--textfile", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = dir + "/ruvadiag.prom";
    auto read_file = [&]() {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_NE(read_file().find("ruvadiag_port_up{"), std::string::npos);
    // The driver removed: its tunables file is gone.
    ASSERT_TRUE(host_halt(host)) << host.log;
    ASSERT_EQ(unlink(host_file(host, "/etc/conf/pack.d/q7a8/space.c").c_str()), 0);
    r = diag_on_host({"metrics", "--textfile", dir});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ruvadiag: metrics: driver not installed"), std::string::npos) << r.err;
    std::string now = read_file();
    EXPECT_NE(now.find("\nruvadiag_driver_up 0\n"), std::string::npos) << now;
    EXPECT_EQ(now.find("ruvadiag_port_up"), std::string::npos) << now;
    r = diag_on_host({"status"});
    EXPECT_NE(r.err.find("ruvadiag: status: driver not installed"), std::string::npos) << r.err;
    // A root that is no host.
    r = diag({"status"}, {"RUVA_ROOT=" + host.dir + "/nowhere"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ruvadiag: status: no such host " + host.dir + "/nowhere"), std::string::npos) << r.err;
}

TEST_F(DiagStatus, NoBoardConfigured)
{
    ASSERT_TRUE(start_host(true));
    check_cases({{{"status"}, 2, "", "ruvadiag: status: no board is configured"},
                 {{"status", "1.1"}, 2, "", "no port '1.1' on this host: board 1 is not configured"}},
                {"RUVA_ROOT=" + host.root});
}

// The node exporter of Debian, as the fleet's monitoring runs it.
const char NODE_EXPORTER[] = "/usr/bin/prometheus-node-exporter";

// A sample of an exposition text: its name and labels, sorted, as
// "name{a=\"1\",b=\"2\"}", mapped to its value text.
using Samples = std::map<std::string, std::string>;

Samples parse_samples(const std::string &text)
{
    Samples samples;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t brace = line.find('{'), space = line.rfind(' ');
        if (space == std::string::npos)
            continue;
        std::string name = line.substr(0, std::min(brace, space));
        std::vector<std::string> labels;
        if (brace != std::string::npos && brace < space) {
            std::string inside = line.substr(brace + 1, line.rfind('}') - brace - 1);
            std::istringstream parts(inside);
            std::string part;
            while (std::getline(parts, part, ','))
                labels.push_back(part);
            std::sort(labels.begin(), labels.end());
        }
        std::string key = name;
        if (!labels.empty()) {
            key += "{";
            for (size_t i = 0; i < labels.size(); i++)
                key += (i ? "," : "") + labels[i];
            key += "}";
        }
        samples[key] = line.substr(space + 1);
    }
    return samples;
}

// The key of a port's sample in parse_samples, with one more label when
// given.
std::string port_key(const std::string &name, int board, int port, const std::string &extra = "")
{
    std::vector<std::string> labels = {"board=\"" + std::to_string(board) + "\"",
                                       "device=\"tty" + std::string(1, static_cast<char>('e' + board - 1)) + "1" +
                                           std::to_string(port) + "\"",
                                       "port=\"" + std::to_string(port) + "\""};
    if (!extra.empty())
        labels.push_back(extra);
    std::sort(labels.begin(), labels.end());
    std::string key = name + "{";
    for (size_t i = 0; i < labels.size(); i++)
        key += (i ? "," : "") + labels[i];
    return key + "}";
}

// A free TCP port of 127.0.0.1 (0 when none can be had).
int free_local_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

class DiagMetrics : public DiagStatus {
protected:
    pid_t exporter = -1;
    int exporter_port = 0;

    void TearDown() override
    {
        if (exporter > 0) {
            kill(exporter, SIGTERM);
            waitpid(exporter, nullptr, 0);
        }
        DiagStatus::TearDown();
    }

    // Starts the node exporter on 127.0.0.1 with only its textfile
    // collector, on dir.
    bool start_exporter(const std::string &dir)
    {
        exporter_port = free_local_port();
        if (exporter_port == 0)
            return false;
        std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(exporter_port);
        std::string textfile = "--collector.textfile.directory=" + dir;
        std::string log = host.dir + "/exporter.log";
        exporter = fork();
        if (exporter == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            if (fd >= 0 && in >= 0) {
                dup2(in, 0);
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execl(NODE_EXPORTER, NODE_EXPORTER, listen.c_str(), textfile.c_str(), "--collector.disable-defaults",
                  "--collector.textfile", static_cast<char *>(nullptr));
            _exit(127);
        }
        return exporter > 0;
    }

    // Scrapes the exporter's /metrics; "" when it does not answer within
    // ten seconds.
    std::string scrape()
    {
        std::string url = "http://127.0.0.1:" + std::to_string(exporter_port) + "/metrics";
        for (int tries = 0; tries < 50; tries++) {
            RunResult r = run({"python3", "-c",
                               "import sys, urllib.request\n"
                               "sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())\n",
                               url});
            if (r.status == 0 && !r.out.empty())
                return r.out;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return "";
    }
};

TEST_F(DiagMetrics, TheNodeExporterServesEveryPortsCountersAsStatusGivesThem)
{
    if (access(NODE_EXPORTER, X_OK) != 0)
        GTEST_FAIL() << NODE_EXPORTER << " is missing: packaging/deps test installs it";
    make_host(true, TEST_SLOTS, DIAG_MACHINE);
    // The test holds every port open, so that ruvadiag's own openings of
    // them change no modem line between the two readings; characters
    // through port 1's noisy plug and out of port 4 to its remote end.
    const char *names[] = {"ttye11", "ttye12", "ttye13", "ttye14", "ttye15", "ttye16",
                           "ttye17", "ttye18", "ttyf11", "ttyf12", "ttyf13", "ttyf14"};
    for (const char *name : names) {
        int fd = open_port(host, name);
        ASSERT_GE(fd, 0) << name;
        ports.push_back(fd);
        set_port(fd, B38400, false);
    }
    set_port(ports[2], B1200, true);
    send_all(ports[0], std::string(1000, 'A'));
    ASSERT_EQ(read_some(ports[0], 1000, 3000).size(), 1000u);
    send_all(ports[3], std::string(40, 'r'));
    send_all(ports[2], std::string(7, 'q'));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::string dir = host.dir + "/textfile";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    RunResult m = diag_on_host({"metrics", "--textfile", dir});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(m.out, "");
    EXPECT_EQ(m.err, "");
    struct stat st;
    ASSERT_EQ(stat((dir + "/ruvadiag.prom").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    RunResult r = diag_on_host({"status", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    JsonPortFields fields = json_port_fields(host.dir, r.out);
    ASSERT_EQ(fields.size(), 12u) << r.out;

    ASSERT_TRUE(start_exporter(dir));
    std::string scraped = scrape();
    ASSERT_NE(scraped, "") << read_file(host.dir + "/exporter.log");
    Samples samples = parse_samples(scraped);
    EXPECT_EQ(samples["node_textfile_scrape_error"], "0") << scraped;
    EXPECT_NE(samples.find("node_textfile_mtime_seconds{file=\"" + dir + "/ruvadiag.prom\"}"), samples.end())
        << scraped;
    EXPECT_NE(scraped.find("# TYPE ruvadiag_received_characters_total counter"), std::string::npos);
    EXPECT_EQ(samples["ruvadiag_driver_up"], "1");
    for (auto &[device, f] : fields) {
        int board = std::stoi(f["board"]), port = std::stoi(f["port"]);
        SCOPED_TRACE(device);
        auto has = [&](const std::string &key, const std::string &value) {
            EXPECT_EQ(samples.count(key), 1u) << key;
            EXPECT_EQ(samples[key], value) << key;
        };
        has(port_key("ruvadiag_port_up", board, port), "1");
        has(port_key("ruvadiag_received_characters_total", board, port), f["received"]);
        has(port_key("ruvadiag_transmitted_characters_total", board, port), f["transmitted"]);
        for (const char *kind : {"framing", "parity", "overrun", "break", "buffer_overrun"})
            has(port_key("ruvadiag_line_errors_total", board, port, "kind=\"" + std::string(kind) + "\""),
                f[std::string("line_errors.") + kind]);
        for (const char *line : {"cts", "dsr", "dcd", "ri"})
            has(port_key("ruvadiag_modem_line_changes_total", board, port, "line=\"" + std::string(line) + "\""),
                f[std::string("line_changes.") + line]);
        for (const char *line : {"cts", "dsr", "dcd", "ri", "dtr", "rts"})
            has(port_key("ruvadiag_modem_line", board, port, "line=\"" + std::string(line) + "\""),
                f[line] == "true" ? "1" : "0");
        has(port_key("ruvadiag_input_queue_characters", board, port), f["input_queue"]);
        has(port_key("ruvadiag_output_queue_characters", board, port), f["output_queue"]);
        has(port_key("ruvadiag_port_speed_baud", board, port), f["speed"]);
        has(port_key("ruvadiag_port_frame_info", board, port, "frame=" + f["frame"]), "1");
        has(port_key("ruvadiag_port_open_elsewhere", board, port), "1");
    }
    // The figures the fixture made, so that the comparison is of something.
    EXPECT_EQ(samples[port_key("ruvadiag_line_errors_total", 1, 1, "kind=\"framing\"")], "100");
    EXPECT_EQ(samples[port_key("ruvadiag_transmitted_characters_total", 1, 4)], "40");
    EXPECT_EQ(samples[port_key("ruvadiag_input_queue_characters", 1, 3)], "7");
    EXPECT_EQ(samples[port_key("ruvadiag_port_speed_baud", 1, 3)], "1200");
    EXPECT_EQ(samples[port_key("ruvadiag_modem_line", 1, 2, "line=\"cts\"")], "0");
}

TEST_F(DiagMetrics, TheFileIsReplacedWholeOrNotAtAll)
{
    make_host(true);
    std::string dir = host.dir + "/textfile";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string file = dir + "/ruvadiag.prom";
    std::vector<std::string> env = {"RUVA_ROOT=" + host.root};
    // What goes to standard output is what goes into the file.
    RunResult out = diag_on_host({"metrics"});
    ASSERT_EQ(out.status, 0) << out.err;
    ASSERT_EQ(diag_on_host({"metrics", "--textfile=" + dir}).status, 0);
    std::string written = read_file(file);
    EXPECT_EQ(parse_samples(written).size(), parse_samples(out.out).size());
    EXPECT_EQ(written.rfind("# HELP ruvadiag_driver_up ", 0), 0u) << written;
    // A write that fails part-way leaves the last file and no temporary.
    RunResult failed =
        diag({"metrics", "--textfile", dir}, {"RUVA_ROOT=" + host.root, "RUVA_FILE_FAULT=write:0@" + file});
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.err.find("ruvadiag: metrics: cannot write " + file), std::string::npos) << failed.err;
    EXPECT_EQ(read_file(file), written);
    EXPECT_EQ(files_under(dir), std::set<std::string>{"ruvadiag.prom"});
    // A link at the name is left alone, and so is what it leads to.
    std::string other = host.dir + "/other";
    std::ofstream(other) << "theirs\n";
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), file.c_str()), 0);
    check_cases({{{"metrics", "--textfile", dir},
                  2,
                  "",
                  "cannot write " + file + ": something other than a regular file is there"},
                 {{"metrics", "--textfile", host.dir + "/missing"}, 2, "", "No such file or directory"}},
                env);
    EXPECT_EQ(read_file(other), "theirs\n");
    // Without the driver the file says so and keeps no old figures.
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_TRUE(host_halt(host)) << host.log;
    RunResult down = diag_on_host({"metrics", "--textfile", dir});
    EXPECT_EQ(down.status, 2);
    EXPECT_NE(down.err.find("metrics: cannot open the driver's control node"), std::string::npos) << down.err;
    Samples s = parse_samples(read_file(file));
    EXPECT_EQ(s, (Samples{{"ruvadiag_driver_up", "0"}}));
}

}  // namespace
