// End-to-end tests of the demonstration (ruvahost demo): it boots the host,
// runs ruvaadm in the console adapter and, when the kernel of the host
// changed meanwhile, asks whether to reboot and run ruvaadm again; that
// question takes one key, as the programs' own questions do.  One session a
// host: a second demo or a boot is refused while one runs; a demo without a
// terminal is refused; a demo whose terminal goes away halts its host.  And
// make demo from a clone whose path holds a space.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/packaging/run_tools.h"

namespace {

const std::string TITLE = "RUVA Velmora Family Administration Utility (Ver. " RUVA_VERSION ")";
const std::string QUESTION = "Reboot the host now and run ruvaadm again? [y/n]";
const std::string BOOTED = "ruvahost: booted; q7a8 loaded";

// How long the raw output is waited for.
constexpr double DEMO_WAIT = 20.0;

// Starts ruvahost demo on the test's installed host.
class Demo : public E2eTest {
protected:
    bool start_demo(const std::string &machine_extra = "")
    {
        if (!start_host(true))
            return false;
        if (!machine_extra.empty())
            std::ofstream(host.root + "/machine", std::ios::app) << machine_extra;
        return start_demo_again();
    }

    // Starts the demo on the host as it is.
    bool start_demo_again()
    {
        SessionOptions o;
        o.program = ruvahost_path();
        o.args = {"demo", host.root};
        return start_program(o);
    }

    // Leaves ruvaadm with a kernel change pending, so that the demo asks.
    void leave_with_pending_rebuild()
    {
        std::ofstream(host_file(host, "/etc/conf/.rebuild")).put('\n');
        type_key(app, keys::esc);
    }
};

TEST_F(Demo, RebootQuestionTakesOneKeyAndRunsTheProgramAgain)
{
    ASSERT_TRUE(start_demo());
    ASSERT_TRUE(wait_output_count(app, TITLE, 1, DEMO_WAIT));
    leave_with_pending_rebuild();
    ASSERT_TRUE(wait_output_count(app, QUESTION, 1, DEMO_WAIT));
    // The question and what leads to it fit an 80-column terminal.
    size_t end = app.output.find(QUESTION) + QUESTION.size() + 1;
    size_t from = app.output.rfind("ruvahost: the kernel of the demo host changed", end);
    ASSERT_NE(from, std::string::npos) << app.output.substr(end > 300 ? end - 300 : 0);
    std::istringstream lines(app.output.substr(from, end - from));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_LE(line.size(), 80u) << line;
    }
    type_key(app, "x");  // not an answer: ignored
    session_pump(app, 300);
    EXPECT_EQ(output_count(app, BOOTED), 1);
    type_key(app, "y");  // no Enter
    ASSERT_TRUE(wait_output_count(app, BOOTED, 2, DEMO_WAIT)) << "the answer y alone did not reboot the host";
    ASSERT_TRUE(wait_output_count(app, TITLE, 2, DEMO_WAIT));
    struct stat st;
    EXPECT_NE(lstat(host_file(host, "/etc/conf/.rebuild").c_str(), &st), 0) << "the reboot did not rebuild the kernel";
    type_key(app, keys::esc);  // nothing pending now: the demo ends
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(output_count(app, QUESTION), 1);
    EXPECT_NE(lstat(host_file(host, "/.ruvahost/up").c_str(), &st), 0) << "the demo left the host up";
}

TEST_F(Demo, AnswerNoHaltsTheHostAndEnds)
{
    ASSERT_TRUE(start_demo());
    ASSERT_TRUE(wait_output_count(app, TITLE, 1, DEMO_WAIT));
    leave_with_pending_rebuild();
    ASSERT_TRUE(wait_output_count(app, QUESTION, 1, DEMO_WAIT));
    type_key(app, "N");
    ASSERT_TRUE(wait_exit(app, 20)) << "the answer N alone did not end the demo";
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(output_count(app, BOOTED), 1);
    EXPECT_NE(app.output.find("the host is halted"), std::string::npos);
    struct stat st;
    EXPECT_NE(lstat(host_file(host, "/.ruvahost/up").c_str(), &st), 0);
}

TEST_F(Demo, ASecondDemoOrABootOnAHostInUseIsRefusedAndTheFirstKeepsItsDriver)
{
    ASSERT_TRUE(start_demo());
    ASSERT_TRUE(wait_output_count(app, TITLE, 1, DEMO_WAIT));
    Session second;
    SessionOptions o;
    o.program = ruvahost_path();
    o.args = {"demo", host.root};
    std::string error;
    ASSERT_TRUE(session_start(second, nullptr, o, &error)) << error;
    ASSERT_TRUE(wait_exit(second, 10));
    EXPECT_EQ(second.exit_status, 1);
    std::string named = "is in use by a session (ruvahost demo, process " + std::to_string(app.pid) + ")";
    EXPECT_NE(second.output.find(named), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("booted"), std::string::npos) << second.output;
    session_stop(second);

    RunResult boot = run({ruvahost_path(), "boot", host.root});
    EXPECT_EQ(boot.status, 1);
    EXPECT_NE(boot.err.find(named), std::string::npos) << boot.err;
    RunResult status = run({ruvahost_path(), "status", host.root});
    EXPECT_EQ(status.status, 0) << status.out;
    EXPECT_NE(status.out.find("q7a8: loaded"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("session: ruvahost demo, process " + std::to_string(app.pid)), std::string::npos)
        << status.out;
    EXPECT_EQ(output_count(app, BOOTED), 1) << "the first demo's host was booted again";
    // A reboot by hand is how a demo's host takes a changed machine file.
    RunResult reboot = run({ruvahost_path(), "reboot", host.root, "--watch", std::to_string(getpid())});
    EXPECT_EQ(reboot.status, 0) << reboot.err;

    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0);
    // The session is over: the host is free again.
    EXPECT_EQ(run({ruvahost_path(), "status", host.root}).out.find("session:"), std::string::npos);
}

// The demo draws ruvaadm's console on the terminal it is started from and
// reads its keys there: without a terminal on standard input, or with
// standard output sent to a file, it is refused at once and draws nothing.
TEST_F(Demo, WithoutATerminalItIsRefusedAtOnce)
{
    struct Case {
        const char *name;
        bool stdin_terminal;
        const char *says;
    };
    const Case cases[] = {
        {"standard input from /dev/null", false, "ruvahost: demo: standard input is not a terminal"},
        {"standard output into a file", true, "ruvahost: demo: standard output is not a terminal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start_host(true));
        std::string out = host_file(host, "/tmp/demo-output");
        SessionOptions o;
        if (c.stdin_terminal) {
            o.program = "/bin/sh";
            o.args = {"-c", "exec \"$0\" demo \"$1\" >\"$2\"", ruvahost_path(), host.root, out};
        } else {
            o.program = ruvahost_path();
            o.args = {"demo", host.root};
            o.stdin_kind = StdinKind::null_device;
        }
        ASSERT_TRUE(start_program(o));
        ASSERT_TRUE(wait_exit(app, 5)) << "the demo waits without a terminal";
        EXPECT_EQ(app.exit_status, 1);
        EXPECT_NE(app.output.find(c.says), std::string::npos) << app.output;
        EXPECT_EQ(app.output.find("ruvahost: starting ruvaadm"), std::string::npos) << app.output;
        if (c.stdin_terminal) {
            EXPECT_EQ(host_read(host, "/tmp/demo-output"), "") << "something was drawn into the file";
        }
        EXPECT_EQ(live_processes_mentioning(host.root), 0);
        struct stat st;
        EXPECT_NE(lstat(host_file(host, "/.ruvahost/up").c_str(), &st), 0);
        session_stop(app);
        host_destroy(host);
    }
}

TEST_F(Demo, ClosingItsTerminalHaltsTheHostAndEndsEveryProgram)
{
    ASSERT_TRUE(start_demo());
    ASSERT_TRUE(wait_output_count(app, TITLE, 1, DEMO_WAIT));
    hang_up(app);
    ASSERT_TRUE(wait_exit(app, 15)) << "the demo outlived its terminal";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (live_processes_mentioning(host.root) > 0 && std::chrono::steady_clock::now() < until)
        usleep(50000);
    EXPECT_EQ(live_processes_mentioning(host.root), 0) << "a program of the demo stayed";
    RunResult status = run({ruvahost_path(), "status", host.root});
    EXPECT_EQ(status.status, 3) << status.out;
    EXPECT_NE(status.out.find(": down"), std::string::npos) << status.out;
    struct stat st;
    EXPECT_NE(lstat(host_file(host, "/.ruvahost/up").c_str(), &st), 0) << "the host was left up";
}

TEST_F(Demo, NamesTheRemoteEndsOnlyWhenAPortHasOne)
{
    const std::string remote = "ruvahost: remote ends of ports, for a terminal program: ";
    ASSERT_TRUE(start_demo());
    ASSERT_TRUE(wait_output_count(app, TITLE, 1, DEMO_WAIT));
    EXPECT_EQ(app.output.find(remote), std::string::npos);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 20));

    std::ofstream(host.root + "/machine", std::ios::app) << "port 1.2 remote\n";
    ASSERT_TRUE(start_demo_again());
    ASSERT_TRUE(wait_output_count(app, TITLE, 1, DEMO_WAIT));
    EXPECT_NE(app.output.find(remote + host.root + "/dev/remote/"), std::string::npos);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 20));
}

// make demo in a clone whose path holds a space: the Makefile and its
// packaging step copied there, the programs taken from this build.
TEST_F(Demo, MakeDemoRunsFromAPathWithASpace)
{
    if (!have_program("make"))
        GTEST_SKIP() << "no make";
    char name[] = "/tmp/ruva-space-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    host.dir = name;
    std::string clone = host.dir + "/my clone";
    host.root = clone + "/demo-host";
    std::error_code ec;
    std::filesystem::create_directories(clone, ec);
    std::filesystem::copy_file(std::string(RUVA_SOURCE_DIR) + "/Makefile", clone + "/Makefile", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::copy(std::string(RUVA_SOURCE_DIR) + "/packaging", clone + "/packaging",
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    SessionOptions o;
    o.program = "/usr/bin/make";
    o.args = {"--no-print-directory", "-o", "programs", "demo", std::string("BUILD=") + RUVA_BUILD_DIR};
    o.cwd = clone;
    ASSERT_TRUE(start_program(o));
    ASSERT_TRUE(wait_output_count(app, BOOTED, 1, 60)) << app.output;
    host.booted = true;
    ASSERT_TRUE(wait_output_count(app, TITLE, 1, DEMO_WAIT));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0) << app.output;
    host.booted = false;
    struct stat st;
    EXPECT_EQ(stat((host.root + "/stand/unix").c_str(), &st), 0) << "no demo host in " << clone;
}

}  // namespace
