// End-to-end tests of "ruvadiag test": the port test without a screen on a
// booted host: its usage errors and a missing driver, its exit status on a
// good machine and with an unplugged port, its JSON against what the port
// test's screen shows, a sweep, its progress line on a terminal only, and
// a signal that stops it with every port put back.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/json_fields.h"
#include "tests/e2e/monitor_host.h"
#include "tests/e2e/porttest_host.h"
#include "tests/packaging/run_tools.h"

namespace {

// Number of lines of a text.
int lines_in(const std::string &text)
{
    // Counts newline characters, so a last line without its newline is not counted: "a\nb" gives
    // 1. An expected count of 1 therefore also proves that the message ends its line.
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// True when python3 -m json.tool takes the document.
bool json_parses(const std::string &dir, const std::string &document)
{
    // The temporary stream is closed at the end of its statement, so the document is completely on
    // disk before python3 reads it. A later call with the same directory replaces the earlier
    // document.
    std::string path = dir + "/doc.json";
    std::ofstream(path, std::ios::trunc) << document;
    return run({"python3", "-m", "json.tool", path}).status == 0;
}

}  // namespace

TEST(DiagTestCommandLine, UsageErrorsAreNamedWithStatus2)
{
    const struct {
        // The arguments follow the program's path, which the loop puts in front. These cases need
        // no test host, because they end at the command line.
        std::vector<std::string> args;
        int status;
        const char *out, *err;
    } cases[] = {
        {{"test", "--help"}, 0, "Usage: ruvadiag test [--board N | --all]", ""},
        {{"test", "--board", "5"}, 2, "", "ruvadiag: test: bad board '5' (1 to 4)"},
        {{"test", "--board", "1", "--all"}, 2, "", "--board and --all exclude each other"},
        {{"test", "--seconds", "0"}, 2, "", "bad time '0'"},
        {{"test", "--seconds"}, 2, "", "option '--seconds' needs a value"},
        {{"test", "--speed", "1234"}, 2, "", "bad speed '1234'"},
        {{"test", "--speed", "300,,600"}, 2, "", "bad speed '300,,600'"},
        {{"test", "--frame", "9X1"}, 2, "", "bad frame '9X1'"},
        {{"test", "--load", "101"}, 2, "", "bad load '101'"},
        {{"test", "--verbose"}, 2, "", "test: unknown option '--verbose'"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {ruvadiag_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = run(argv);
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // A case that expects an error also requires it to be a single line on standard error with
        // nothing on standard output; the help case skips these checks.
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            EXPECT_EQ(lines_in(r.err), 1) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

// Adds to the port test's fixture a way to run the command to its end and collect its status and
// both outputs. RUVA_ROOT points the program at the test's own host, so a host must have been made
// before diag is called.
class DiagTest : public PortTest {
protected:
    // Runs ruvadiag on the test host.
    RunResult diag(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {ruvadiag_path()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, {"RUVA_ROOT=" + host.root});
    }
};

TEST_F(DiagTest, ADriverNotRunningOrABoardNotConfiguredIsStatus2)
{
    // The host is booted further down, so this first run finds no control node to open.
    make_host(false);
    RunResult r = diag({"test", "--seconds", "1"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("ruvadiag: test: cannot open the driver's control node /dev/q7a8"), std::string::npos)
        << r.err;
    EXPECT_EQ(lines_in(r.err), 1);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(host_boot(host)) << host.log;
    // Board 3 is within the accepted range of 1 to 4, so this passes the command line check that
    // refuses 5 and fails later, against the host's configuration.
    r = diag({"test", "--board", "3"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("test: board 3 is not configured"), std::string::npos) << r.err;
}

TEST_F(DiagTest, EveryBoardPassesWithinItsTimeOnAGoodMachineAndOneUnpluggedPortFailsTheRun)
{
    make_host(true, FOUR_BOARDS, FOUR_BOARD_MACHINE);
    auto t0 = std::chrono::steady_clock::now();
    RunResult r = diag({"test", "--all", "--seconds", "5"});
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // One second is left for starting and finishing. Four boards tested for 5 seconds each in turn
    // would take 20, so the limit also shows that they share the time.
    EXPECT_LT(took, 6.0);
    EXPECT_EQ(r.err, "");
    // Not a terminal: the report alone, no progress line.
    EXPECT_EQ(r.out.rfind("RUVA port test\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_NE(r.out.find("Boards: #1 Q7A8 ISA Series, #2 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n32 of 32 ports passed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ttyh18/H18 "), std::string::npos) << r.out;

    // One port unplugged: the run fails on it, and the pins name it.
    ASSERT_TRUE(host_halt(host)) << host.log;
    // The machine file is rewritten while the host is halted, and the boot that follows takes it
    // up. Truncating keeps the four boards as they were and adds just the unplugged port.
    std::ofstream(host_file(host, "/machine"), std::ios::trunc) << FOUR_BOARD_MACHINE << "port 3.6 unplugged\n";
    ASSERT_TRUE(host_boot(host)) << host.log;
    // Neither --board nor --all is given, yet the totals below still count 32 ports: without a
    // choice the run covers the configured boards.
    r = diag({"test", "--seconds", "2"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n31 of 32 ports passed\n"), std::string::npos) << r.out;
    // The leading newline ties the match to the start of a row. The search for the row's end
    // starts at at + 1 to step over that newline, so the failure text must stand in this port's
    // own row.
    size_t at = r.out.find("\nttyg16/G16 ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(at, r.out.find('\n', at + 1) - at).find("FAIL no data"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CTS stuck off\n"), std::string::npos) << r.out;
}

TEST_F(DiagTest, ItsJsonParsesAndHoldsWhatTheScreenShows)
{
    make_host(true, TEST_SLOTS, CABLE_MACHINE);
    RunResult r = diag({"test", "--all", "--seconds", "5", "--json"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    ASSERT_TRUE(json_parses(host.dir, r.out)) << r.out;
    JsonPortFields ports = json_port_fields(host.dir, r.out);
    // Eight ports on board 1 and four on board 2, the same counts the screen loop below walks
    // through.
    ASSERT_EQ(ports.size(), 12u) << r.out;
    // The same run on the screen: every board, then the latency view.
    open_test(5);
    type_key(app, "A");
    ASSERT_TRUE(wait_screen_text(app, "Done.  Report: /var/log/ruva/porttest-all-", 9.0)) << session_report(app);
    ASSERT_TRUE(wait_quiet(app, 200));
    for (int b = 1; b <= 2; b++) {
        if (b == 2) {
            type_key(app, keys::page_down);
            ASSERT_TRUE(wait_screen_text(app, "Board #2 <PgUp/PgDn>")) << session_report(app);
        }
        int count = b == 1 ? 8 : 4;
        // The result rows are saved before V is pressed, because the pins view draws over the same
        // column and the results could no longer be read from the screen.
        std::vector<TestRow> rows;
        for (int p = 1; p <= count; p++)
            rows.push_back(test_row(app.console, p));
        type_key(app, "V");
        ASSERT_TRUE(wait_text(app, 7, TEST_RESULT_COL, " Pins")) << session_report(app);
        for (int p = 1; p <= count; p++) {
            const TestRow &t = rows[p - 1];
            // A device the JSON lacks shows up here as an empty set of fields, and the assertion
            // stops before the comparisons. The values are kept as JSON text: strings still have
            // their quotes, while numbers and true or false are bare.
            std::map<std::string, std::string> &j = ports[t.device];
            ASSERT_FALSE(j.empty()) << t.device << "\n" << r.out;
            EXPECT_EQ(j["heard"], "\"" + t.heard + "\"") << t.device;
            // The result the cell has room for is the start or the end of the JSON's.
            std::string result = j["result"];
            EXPECT_NE(result.find(t.result), std::string::npos) << t.device << " " << result << " " << t.result;
            EXPECT_EQ(j["passed"], t.result == "PASS" ? "true" : "false") << t.device;
            EXPECT_EQ(j["lost"], t.lost) << t.device;
            EXPECT_EQ(j["corrupted"], t.corrupted) << t.device;
            // The screen joins the two error counts in one cell, so parity 0 and framing 0 compare
            // as "0/0".
            EXPECT_EQ(j["parity"] + "/" + j["framing"], t.errors) << t.device;
            // Two runs of the same time on the same lines: the same figures
            // but for the moment each pass came.
            long sent = atol(j["sent"].c_str()), shown = atol(t.sent.c_str());
            // The tolerance is 2 percent of the screen's figure plus a fixed 20, which keeps small
            // counts from failing on a slight difference: 1000 shown allows 40 either way.
            EXPECT_NEAR(sent, shown, shown / 50 + 20) << t.device;
            // A port without any round trip probe must show a dash on the screen, and one with
            // probes must not.
            EXPECT_EQ(j["rtt_ms.probes"] == "0", t.rtt == "-") << t.device;
            std::string pins = cell_text(app.console, PORT_ROW + p - 1, TEST_RESULT_COL, 14);
            EXPECT_EQ(j["pins"], "\"" + pins + "\"") << t.device;
            EXPECT_EQ(j["line_rate"], cell_text(app.console, PORT_ROW + p - 1, TEST_ERR_COL, 6)) << t.device;
        }
        // V switches back to the results, so that the next board's rows are read from the view
        // test_row expects.
        type_key(app, "V");
        ASSERT_TRUE(wait_text(app, 7, TEST_RESULT_COL, " Result")) << session_report(app);
    }
    // Port 1.2 unplugged and 1.4 without a terminal at its remote end fail.
    EXPECT_EQ(ports["ttye12/E12"]["result"], "\"FAIL no data\"");
    EXPECT_EQ(ports["ttye12/E12"]["pins"], "\"CTS stuck off\"");
    // Port 1.1 hears another port, not itself, and its pins still count as good.
    EXPECT_EQ(ports["ttye11/E11"]["heard"], "\"ttye13\"");
    EXPECT_EQ(ports["ttye11/E11"]["pins_ok"], "true");
}

TEST_F(DiagTest, ASweepOfFourSpeedsAndThreeFramesWritesTwelveSteps)
{
    make_host(true, TEST_SLOTS, "board 1 isa 1 0x180 5\nboard 2 pci 0 14 8 0xE000 11\n");
    // Four speeds times three frames make 12 steps, so 12 seconds leave one second for each.
    RunResult r =
        diag({"test", "--board", "1", "--speed", "300,1200,9600,38400", "--frame", "8N1,7E1,8N2", "--seconds", "12"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("RUVA port test sweep\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Settings: 12 steps of 1 sec or more ("), std::string::npos) << r.out;
    // Steps are numbered with the frame changing fastest: step 1 is 300 8N1, step 3 is 300 8N2 and
    // step 4 is 1200 8N1.
    int step = 0;
    for (const char *speed : {"300", "1200", "9600", "38400"})
        for (const char *frame : {"8N1", "7E1", "8N2"}) {
            char head[32];
            // Builds the start of a step's row with the report's column widths; step 4 gives a
            // newline, "   4", "  1200" and "8N1  ", separated by spaces. Changing the report's
            // layout means changing this format as well.
            snprintf(head, sizeof head, "\n%4d %6s %-5s ", ++step, speed, frame);
            size_t at = r.out.find(head);
            ASSERT_NE(at, std::string::npos) << head << "\n" << r.out;
            EXPECT_NE(r.out.substr(at, r.out.find('\n', at + 1) - at).find(" 8/8 PASS"), std::string::npos) << r.out;
        }
    EXPECT_EQ(r.out.find("\n  13 "), std::string::npos);
    EXPECT_NE(r.out.find("\n12 of 12 steps passed\n"), std::string::npos) << r.out;
    // As JSON: twelve steps.
    r = diag({"test", "--board", "2", "--speed", "300,38400", "--frame", "8E1", "--seconds", "2", "--json"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(json_parses(host.dir, r.out)) << r.out;
    // Each key once: the steps as a list, their number beside it.
    std::string path = host.dir + "/sweep.json";
    std::ofstream(path, std::ios::trunc) << r.out;
    // Python's JSON reader normally accepts a repeated key and keeps the last value, so
    // json_parses cannot notice one. The hook sees the pairs of each object before they are
    // merged; a repeat fails its assertion and leaves standard output empty.
    RunResult keys = run({"python3", "-c",
                          "import json, sys\n"
                          "def once(pairs):\n"
                          "    names = [k for k, v in pairs]\n"
                          "    assert len(names) == len(set(names)), names\n"
                          "    return dict(pairs)\n"
                          "d = json.load(open(sys.argv[1]), object_pairs_hook=once)\n"
                          "print(len(d['steps']), d['steps_tested'])\n",
                          path});
    // Two speeds with one frame give two steps, so the list's length and the reported number must
    // both be 2.
    EXPECT_EQ(keys.out, "2 2\n") << keys.err << r.out;
    EXPECT_NE(r.out.find("\"frame\": \"8E1\""), std::string::npos) << r.out;
}

TEST_F(DiagTest, OnATerminalAProgressLineAndASignalStopsItWithEveryPortPutBack)
{
    make_host(true);
    std::vector<std::string> names = test_machine_ports();
    // The modes are recorded before the test touches the ports, in the order of names, so the loop
    // at the end can compare them by index.
    std::vector<PortModes> before;
    for (const std::string &n : names)
        before.push_back(modes_of(n));
    SessionOptions o;
    o.program = ruvadiag_path();
    o.args = {"test", "--seconds", "10"};
    o.env = {"RUVA_ROOT=" + host.root};
    std::string error;
    ASSERT_TRUE(session_start(app, &host, o, &error)) << error;
    // Waiting for second 2 makes sure the signal arrives in the middle of the run, with the ports
    // in use and the line for second 1 already written.
    ASSERT_TRUE(wait_output(app, "ruvadiag: testing 2 of 10 sec", 5.0)) << app.output;
    ASSERT_EQ(kill(app.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_exit(app, 5.0)) << app.output;
    // An exit status of 1, together with the messages below, shows that the program handled the
    // signal and finished its report instead of being killed by it.
    EXPECT_EQ(app.exit_status, 1) << app.output;
    // The carriage return brings each progress line back over the one before it, which is why the
    // report sent to a pipe must not contain one.
    EXPECT_NE(app.output.find("\rruvadiag: testing 1 of 10 sec"), std::string::npos) << app.output;
    EXPECT_NE(app.output.find("Stopped: after 2 of 10 sec"), std::string::npos) << app.output;
    EXPECT_NE(app.output.find("ruvadiag: test: stopped by signal 15; the ports are put back"), std::string::npos)
        << app.output;
    // Compared after the program has exited, so what is read is the state it left behind.
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_EQ(modes_of(names[i]), before[i]) << names[i];
}
