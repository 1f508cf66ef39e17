// The fault matrix of the port test: every fault the stand-in can give a
// port or the driver, and every thing another program can do to a port
// during a run, is a row; the columns are the two front ends of the test
// (the monitor's T screen, "ruvadiag test") at two frames (8N1 and 7E1).
// Each cell asserts the one true verdict of the faulty port, that no
// healthy port is blamed, that every port gets its settings back (in the
// terminal and the driver's frame) unless another program took it, and that
// a report is written.  A new fault, or a new verdict, is a new row.
//
// The machine: board 1 a PCI Q7A4 (4 ports, under test), board 2 a PCI
// QN-7A2 (2 ports, listening), lines fast; a run of 5 seconds on the screen
// (its shortest) and 3 with ruvadiag.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_requests.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/monitor_host.h"
#include "tests/e2e/porttest_host.h"

namespace {

const std::vector<Slot> MATRIX_SLOTS = {
    {8, 0xE000, 11, 0, 14, 4},
    {9, 0xE400, 10, 0, 16, 2},
};
const char MATRIX_BOARDS[] =
    "board 1 pci 0 14 8 0xE000 11\n"
    "board 2 pci 0 16 9 0xE400 10\n";

// The ports of the machine.
const char *const MATRIX_PORTS[] = {"ttye11", "ttye12", "ttye13", "ttye14", "ttyf11", "ttyf12"};
constexpr int TESTED_PORTS = 4;

// What happens during a run besides the machine's faults.
enum class Act {
    none,
    hold,         // a program holds the port from before the run
    open_midrun,  // a program opens the port a second into the run and sets 4800
    stop_driver,  // the driver stand-in is stopped (SIGSTOP) a second into the run
    kill_driver,  // ... killed (SIGKILL)
    halt_driver,  // ... halted (ruvahost halt)
    signal_del,   // the program gets a signal a second into the run, then DEL at its notice
    signal_key,   // ... then any other key at its notice
    hang_up,      // the program's terminal is closed a second into the run
    crash,        // the program faults (SIGSEGV) a second into the run
};

// The verdict a port of board 1 (1 to 4) must have; "%PID%" stands for the
// process id of the program of the row's act.
struct Expect {
    int port;
    const char *verdict;  // the start of the report's verdict
};

struct FaultRow {
    const char *name;
    const char *machine;  // lines after the boards
    Act act;
    int act_port;                      // the port the act is on: 1 to 4 of board 1, 5 and 6 of board 2
    std::vector<Expect> expect;        // the faulty ports; every other port passes
    const char *every;                 // when set, the verdict of every port instead
    int status;                        // ruvadiag's exit status
    bool put_back = true;              // the ports' settings are checked afterwards
    int sig = 0;                       // the signal of signal_del and signal_key
    const char *every_diag = nullptr;  // ruvadiag's verdict of every port, where it differs from the screen's
    const char *pins = nullptr;        // the screen's pins cell (V) of the first faulty port, when checked
};

// What the stand-in can inject, what other programs do, and the driver's ends.
const FaultRow ROWS[] = {
    {"Healthy", "", Act::none, 0, {}, nullptr, 0},
    {"Noise", "fault 1.1 noise 3\n", Act::none, 0, {{1, "FAIL framing "}}, nullptr, 1},
    {"Flap", "fault 1.3 flap 1\n", Act::none, 0, {{3, "FAIL DSR/DCD flapping, "}}, nullptr, 1},
    // The reader keeps up: nothing overruns.
    {"Overrun", "fault 1.2 overrun\n", Act::none, 0, {}, nullptr, 0},
    {"Ring", "fault 1.4 ring 1\n", Act::none, 0, {}, nullptr, 0},
    {"DsrWiredOn",
     "fault 1.2 dsr-on\n",
     Act::none,
     0,
     {{2, "FAIL DSR does not follow DTR"}},
     nullptr,
     1,
     true,
     0,
     nullptr,
     "DSR no follow"},
    {"RepeatingFarEnd", "fault 1.4 repeat 50\n", Act::none, 0, {{4, "FAIL extra "}}, nullptr, 1},
    {"NoModemLines", "fault 1.3 no-lines\n", Act::none, 0, {{3, "PASS"}}, nullptr, 0, true, 0, nullptr, "no lines"},
    {"Unplugged", "port 1.2 unplugged\n", Act::none, 0, {{2, "FAIL no data"}}, nullptr, 1},
    {"RemoteWithoutTerminal", "port 1.4 remote\n", Act::none, 0, {{4, "FAIL no data"}}, nullptr, 1},
    {"CableOnTheBoard", "port 1.1 null 1.3\n", Act::none, 0, {}, nullptr, 0},
    {"CableToAnotherBoard",
     "port 1.2 null 2.1\n",
     Act::none,
     0,
     {{2, "SKIP partner ttyf11 not under test"}},
     nullptr,
     1},
    {"HeldPort", "", Act::hold, 2, {{2, "FAIL in use (sleep, process %PID%)"}}, nullptr, 1},
    {"HeldPartner",
     "port 1.1 null 1.2\n",
     Act::hold,
     2,
     {{1, "FAIL partner ttye12 in use (sleep, process %PID%)"}, {2, "FAIL in use (sleep, process %PID%)"}},
     nullptr,
     1},
    {"HeldPartnerOnAnotherBoard",
     "port 1.2 null 2.1\n",
     Act::hold,
     5,
     {{2, "FAIL partner ttyf11 in use (sleep, process %PID%)"}},
     nullptr,
     1},
    {"OpenedDuringTheRun", "", Act::open_midrun, 3, {{3, "FAIL opened by sleep during the test"}}, nullptr, 1},
    {"DriverStopped", "", Act::stop_driver, 0, {}, "FAIL driver not answering", 2},
    {"DriverKilled", "", Act::kill_driver, 0, {}, "FAIL driver gone", 2, false},
    {"DriverHalted", "", Act::halt_driver, 0, {}, "FAIL driver gone", 2, false},
    // The program ended during the run: the report of the run cut short.
    {"HangUpThenDel", "", Act::signal_del, 0, {}, "stopped", 1, true, SIGHUP},
    {"TerminateThenDel", "", Act::signal_del, 0, {}, "stopped", 1, true, SIGTERM},
    {"QuitThenDel", "", Act::signal_del, 0, {}, "stopped", 1, true, SIGQUIT},
    {"UserSignalThenDel", "", Act::signal_del, 0, {}, "stopped", 1, true, SIGUSR2},
    {"TerminalClosed", "", Act::hang_up, 0, {}, "stopped", 1},
    // A fault ends the program at once: no report, but the ports' terminal
    // modes are put back (the driver's frame is not, no request being safe
    // in the fault path).
    {"Crash", "", Act::crash, 0, {}, nullptr, 128 + SIGSEGV},
    // A signal the user answers with a key: the run goes on (ruvadiag stops).
    {"UserSignalThenKey", "", Act::signal_key, 0, {}, nullptr, 1, true, SIGUSR1, "stopped"},
    {"PowerSignalThenKey", "", Act::signal_key, 0, {}, nullptr, 1, true, SIGPWR, "stopped"},
};

enum class Front { screen, diag };

struct Cell {
    const FaultRow *row;
    Front front;
    const char *frame;
};

// A cell as a failing test names it.
void PrintTo(const Cell &cell, std::ostream *out)
{
    *out << cell.row->name << (cell.front == Front::screen ? " on the screen at " : " with ruvadiag at ") << cell.frame;
}

std::vector<Cell> all_cells()
{
    std::vector<Cell> cells;
    for (const FaultRow &r : ROWS)
        for (Front f : {Front::screen, Front::diag})
            for (const char *frame : {"8N1", "7E1"})
                cells.push_back({&r, f, frame});
    return cells;
}

std::string cell_name(const ::testing::TestParamInfo<Cell> &info)
{
    return std::string(info.param.row->name) + (info.param.front == Front::screen ? "_Screen_" : "_Diag_") +
           info.param.frame;
}

// The verdict of a port in a report: what follows the round-trip column of
// its line, "" when the report has no line of it.
std::string report_verdict(const std::string &report, const std::string &port)
{
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(port + "/", 0) != 0)
            continue;
        std::istringstream words(line);
        std::string w;
        for (int i = 0; i < 8 && (words >> w); i++) {
        }
        std::string rest;
        std::getline(words, rest);
        size_t a = rest.find_first_not_of(' ');
        return a == std::string::npos ? "" : rest.substr(a);
    }
    return "";
}

// Replaces every "%PID%" of text with pid.
std::string with_pid(std::string text, pid_t pid)
{
    for (size_t at; (at = text.find("%PID%")) != std::string::npos;)
        text.replace(at, 5, std::to_string(pid));
    return text;
}

class FaultMatrix : public PortTest, public ::testing::WithParamInterface<Cell> {
protected:
    pid_t actor = -1;  // the program of the row's act
    int driver_pid = 0;

    void TearDown() override
    {
        if (driver_pid > 1)
            kill(driver_pid, SIGCONT);
        end_actor();
        PortTest::TearDown();
    }

    void end_actor()
    {
        if (actor > 0) {
            kill(actor, SIGKILL);
            waitpid(actor, nullptr, 0);
            actor = -1;
        }
    }

    // Starts a program ("sleep") that holds port p of board 1 open, set to
    // 4800 when set is true; returns once it has the port.
    void start_holder(int p, bool set)
    {
        std::string node = host_file(host, std::string("/dev/") + MATRIX_PORTS[p - 1]);
        actor = fork();
        ASSERT_GE(actor, 0);
        if (actor == 0) {
            int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                _exit(127);
            if (set) {
                struct termios t;
                tcgetattr(fd, &t);
                cfsetispeed(&t, B4800);
                cfsetospeed(&t, B4800);
                tcsetattr(fd, TCSANOW, &t);
            }
            dup2(fd, 0);
            execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
            _exit(127);
        }
        // The holder has the port once its process is sleep.
        std::string comm;
        for (int i = 0; i < 250 && comm != "sleep\n"; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream in("/proc/" + std::to_string(actor) + "/comm");
            comm.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_EQ(comm, "sleep\n");
        if (set)
            for (int i = 0; i < 100 && modes_of(MATRIX_PORTS[p - 1]).speed != B4800; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // What each port's settings are: as another program sees them, and the
    // driver's frame and speed as ruvadiag status tells them.
    std::vector<std::string> settings()
    {
        std::vector<std::string> all;
        for (const char *p : MATRIX_PORTS) {
            PortModes m = modes_of(p);
            char text[128];
            snprintf(text, sizeof text, "%s %o %o %o %o %o", p, m.iflag, m.oflag, m.cflag, m.lflag, m.speed);
            std::string out, one = text;
            run_host_tool(host, ruvadiag_path(), {"status", "--json", p}, &out);
            for (const char *key : {"\"frame\":", "\"speed\":"}) {
                size_t at = out.find(key);
                one += " " +
                       (at == std::string::npos ? std::string("?") : out.substr(at, out.find_first_of(",}", at) - at));
            }
            all.push_back(one);
        }
        return all;
    }

    // Does the row's act a second into the run.
    void act(const FaultRow &row)
    {
        switch (row.act) {
        case Act::open_midrun:
            start_holder(row.act_port, true);
            break;
        case Act::stop_driver:
            kill(driver_pid, SIGSTOP);
            break;
        case Act::kill_driver:
            kill(driver_pid, SIGKILL);
            break;
        case Act::halt_driver:
            ASSERT_TRUE(host_halt(host)) << host.log;
            break;
        case Act::signal_del:
        case Act::signal_key:
            kill(app.pid, row.sig);
            break;
        case Act::hang_up:
            hang_up(app);
            break;
        case Act::crash:
            kill(app.pid, SIGSEGV);
            break;
        default:
            break;
        }
    }

    // The screen's run: the report it names.
    std::string run_screen(const FaultRow &row, const char *frame)
    {
        open_test(5);
        for (int i = 0; i < 6 && cell_text(app.console, 6, 2, 75).find(frame) == std::string::npos; i++) {
            type_key(app, "F");
            wait_quiet(app, 100);
        }
        EXPECT_NE(cell_text(app.console, 6, 2, 75).find(frame), std::string::npos) << session_report(app);
        type_key(app, keys::enter);
        EXPECT_TRUE(wait_screen_text(app, "Testing 1 of 5 sec", 8.0)) << session_report(app);
        act(row);
        if (row.act == Act::signal_del || row.act == Act::signal_key) {
            EXPECT_TRUE(wait_screen_text(app, "SIGNAL: any key to continue, DEL to abort program."))
                << session_report(app);
            type_key(app, row.act == Act::signal_del ? keys::del : "x");
        }
        if (row.act == Act::crash) {
            EXPECT_TRUE(wait_exit(app, 15)) << session_report(app);
            EXPECT_EQ(app.exit_status, 128 + SIGSEGV);
            return "RUVA port test (none: the program faulted)\n";
        }
        if (row.act == Act::signal_del || row.act == Act::hang_up) {
            // The program ends; its report is the run's.
            EXPECT_TRUE(wait_exit(app, 15)) << session_report(app);
            std::vector<std::string> reports = reports_in(host);
            EXPECT_EQ(reports.size(), 1u);
            return reports.empty() ? "" : host_read(host, reports.back());
        }
        bool ended = wait_for(
            app, [](const Console &c) { return console_find(c, "Report") >= 0; }, 5 + 12.0);
        EXPECT_TRUE(ended) << session_report(app);
        if (row.act == Act::stop_driver) {
            kill(driver_pid, SIGCONT);
            driver_pid = 0;
        }
        wait_quiet(app, 300);
        if (row.pins != nullptr && !row.expect.empty()) {
            type_key(app, "V");
            EXPECT_TRUE(wait_text(app, 7, TEST_RESULT_COL, " Pins")) << session_report(app);
            EXPECT_EQ(test_row(app.console, row.expect[0].port).result, row.pins) << session_report(app);
        }
        std::string report = shown_report();
        EXPECT_NE(report, "") << session_report(app);
        return report;
    }

    // ruvadiag's run: its report on standard output; status its exit status.
    std::string run_diag(const FaultRow &row, const char *frame, int *status)
    {
        SessionOptions o;
        o.program = ruvadiag_path();
        o.args = {"test", "--board", "1", "--seconds", "3", "--frame", frame};
        o.stdin_kind = StdinKind::null_device;
        EXPECT_TRUE(start_program(o));
        session_pump(app, 1000);
        act(row);
        if (row.act == Act::stop_driver) {
            // Going again well after the run's end: the ports are put back then.
            session_pump(app, 5000);
            kill(driver_pid, SIGCONT);
            driver_pid = 0;
        }
        EXPECT_TRUE(wait_exit(app, 30)) << session_report(app);
        *status = app.exit_status;
        std::string out;
        for (char c : app.output)
            if (c != '\r')
                out += c;
        return out;
    }
};

TEST_P(FaultMatrix, EveryFaultHasItsOneTrueVerdict)
{
    const Cell &cell = GetParam();
    const FaultRow &row = *cell.row;
    std::string machine = std::string(MATRIX_BOARDS) + row.machine;
    make_host(true, MATRIX_SLOTS, machine);
    {
        std::ifstream in(host_file(host, "/.ruvahost/dev/45/pid"));
        in >> driver_pid;
    }
    ASSERT_GT(driver_pid, 1);
    if (row.act == Act::hold)
        start_holder(row.act_port, false);
    std::vector<std::string> before = settings();
    std::string report;
    int status = -1;
    if (cell.front == Front::screen) {
        start_menu();
        report = run_screen(row, cell.frame);
    } else {
        report = run_diag(row, cell.frame, &status);
        // Its report had nowhere to go but the terminal that was closed.
        bool lost = row.act == Act::hang_up;
        EXPECT_EQ(status, lost ? 2 : row.status) << report;
        if (lost)
            report = "RUVA port test (lost with the terminal)\n";
        if (row.act == Act::crash)
            report = "RUVA port test (none: the program faulted)\n";
    }
    ASSERT_NE(report.find("RUVA port test"), std::string::npos) << report;
    pid_t pid = actor;
    const char *every = cell.front == Front::diag && row.every_diag ? row.every_diag : row.every;
    if (cell.front == Front::screen && row.act == Act::signal_del) {
        EXPECT_NE(report.find("Ended: signal " + std::to_string(row.sig) + " and a second signal at its notice"),
                  std::string::npos)
            << report;
    }
    if (cell.front == Front::screen && row.act == Act::hang_up) {
        EXPECT_NE(report.find("Ended: the terminal was lost"), std::string::npos) << report;
    }
    bool verdicts = report.find("(lost with the terminal)") == std::string::npos &&
                    report.find("(none: the program faulted)") == std::string::npos;
    for (int p = 1; p <= TESTED_PORTS && verdicts; p++) {
        std::string expected = every ? every : "PASS";
        for (const Expect &e : row.expect)
            if (e.port == p)
                expected = with_pid(e.verdict, pid);
        std::string got = report_verdict(report, MATRIX_PORTS[p - 1]);
        EXPECT_EQ(got.rfind(expected, 0), 0u) << MATRIX_PORTS[p - 1] << ": " << got << "\n" << report;
    }
    if (!row.put_back)
        return;
    // A program that took a port during the run keeps what it set.
    if (row.act == Act::open_midrun) {
        EXPECT_EQ(modes_of(MATRIX_PORTS[row.act_port - 1]).speed, static_cast<speed_t>(B4800));
    }
    end_actor();
    // Every other port has what it had, at once or as soon as the driver
    // answers again.
    std::vector<std::string> after;
    for (int i = 0; i < 50; i++) {
        after = settings();
        if (row.act == Act::open_midrun) {
            after[row.act_port - 1] = before[row.act_port - 1];
        }
        // After a fault, the terminal modes alone.
        if (row.act == Act::crash)
            for (size_t p = 0; p < after.size(); p++) {
                after[p] = after[p].substr(0, after[p].find(" \"frame\""));
                before[p] = before[p].substr(0, before[p].find(" \"frame\""));
            }
        if (after == before)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (size_t p = 0; p < before.size(); p++)
        EXPECT_EQ(after[p], before[p]);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(all_cells()), cell_name);

}  // namespace
