// A registration ended by a kill at each of its steps, the steps found by
// their system calls (strace kills the program when it makes the Nth call of
// a set), and by the console's window closed under it: every file is whole,
// the old one or the new one, and no temporary file is left once the
// program has run again.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/basic_save.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"
#include "tests/packaging/run_tools.h"

namespace {

const char REGISTERED[] = "Press any key to continue !";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";

// The files a registration of an installed package writes, and the
// directories they are in.
const char *const WRITTEN[] = {"/etc/conf/node.d/q7a8", "/etc/conf/sdevice.d/q7a8", "/etc/conf/pack.d/q7a8/space.c",
                               "/etc/inittab",          "/etc/conf/init.d/kernel",  "/etc/ap/chan.ap"};
const char *const DIRS[] = {
    "/etc/conf/node.d", "/etc/conf/sdevice.d", "/etc/conf/pack.d/q7a8", "/etc", "/etc/conf/init.d", "/etc/ap"};

// A step of the replacements, found by its system call: strace counts the
// calls of each one apart, so the kills go through the calls of one kind.
struct KillCase {
    const char *name;
    const char *calls;  // the call (or its variants), as strace names it
    int at_least;       // the registration makes this many of them
};

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.name;
}

class RegistrationRun : public HostFileTest {
protected:
    // The contents of the written files.
    std::map<std::string, std::string> files()
    {
        std::map<std::string, std::string> m;
        for (const char *f : WRITTEN)
            m[f] = read(f);
        return m;
    }

    // Names beginning with "." in the directories of the written files (the
    // administration lock aside).
    std::vector<std::string> temporaries()
    {
        std::vector<std::string> names;
        for (const char *dir : DIRS) {
            DIR *d = opendir(host_file(host, dir).c_str());
            if (d == nullptr)
                continue;
            while (struct dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != ".." && n[0] == '.' && n != ".q7a8.lock")
                    names.push_back(std::string(dir) + "/" + n);
            }
            closedir(d);
        }
        return names;
    }

    // From the main menu: board 1 becomes an ISA board at 180, the change is
    // kept, and the main menu is left, which starts the registration.
    void save_board_and_leave()
    {
        ASSERT_NO_FATAL_FAILURE(save_isa_board_at_180(app));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        ASSERT_TRUE(wait_quiet(app));
        type_key(app, keys::esc);
    }

    // The program a run starts: ruvaadm, killed at the kill_at-th of the
    // calls the test aims at (0: never), or in the console adapter.
    virtual SessionOptions admin(int kill_at) = 0;

    // Runs a registration, killed at the kill_at-th call (0: none); true
    // when the kill came before its end.
    bool registration(int kill_at)
    {
        EXPECT_TRUE(start_program(admin(kill_at)));
        EXPECT_TRUE(wait_screen_text(app, "MAIN MENU", 20));
        EXPECT_TRUE(wait_quiet(app));
        save_board_and_leave();
        bool killed = false;
        for (int i = 0; i < 8; i++) {
            if (!wait_quiet(app, 300, 20) || session_exited(app)) {
                killed = session_exited(app);
                break;
            }
            if (console_find(app.console, REBUILD_QUESTION) >= 0)
                type_key(app, "n");
            else
                type_key(app, "x");
        }
        EXPECT_TRUE(wait_exit(app, 20));
        return killed && app.signalled;
    }

    // Starts ruvaadm again, as an administrator does after the kill, and
    // leaves at once.
    void run_again()
    {
        ASSERT_TRUE(start_program(admin(0)));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU", 20));
        ASSERT_TRUE(wait_quiet(app));
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_exit(app, 20));
    }
};

class RegistrationKill : public RegistrationRun, public ::testing::WithParamInterface<KillCase> {
protected:
    // ruvaadm, under strace when kill_at > 0: killed at the kill_at-th of
    // the case's calls.
    SessionOptions admin(int kill_at) override
    {
        const char *calls = GetParam().calls;
        SessionOptions opts = ruvaadm_options();
        if (kill_at > 0) {
            opts.args = {"-o",        "/dev/null",
                         "-e",        std::string("trace=") + calls,
                         "-e",        std::string("inject=") + calls + ":signal=KILL:when=" + std::to_string(kill_at),
                         opts.program};
            opts.program = "/usr/bin/strace";
        }
        return opts;
    }
};

TEST_P(RegistrationKill, EveryFileIsOldOrNewAndNoTemporaryStays)
{
    if (!have_program("strace"))
        GTEST_SKIP() << "strace is missing: packaging/deps test installs it";
    // The files before and after a registration nothing ended.
    ASSERT_TRUE(start_host(true));
    std::map<std::string, std::string> before = files();
    ASSERT_FALSE(registration(0));
    std::map<std::string, std::string> after = files();
    ASSERT_NE(before, after);
    host_destroy(host);

    int steps = 0;
    for (int kill_at = 1; kill_at < 200; kill_at++) {
        SCOPED_TRACE("killed at call " + std::to_string(kill_at));
        ASSERT_TRUE(start_host(true));
        bool killed = registration(kill_at);
        if (HasFatalFailure())
            return;
        if (!killed) {
            host_destroy(host);
            break;
        }
        steps++;
        for (const char *f : WRITTEN) {
            std::string now = read(f);
            EXPECT_TRUE(now == before[f] || now == after[f]) << f << " is neither the old nor the new file:\n" << now;
        }
        run_again();
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        host_destroy(host);
    }
    EXPECT_GE(steps, GetParam().at_least) << "the kills reached too few steps";
}

// Six files replaced: each temporary file synced, named, renamed over the
// old file, and its directory synced.
INSTANTIATE_TEST_SUITE_P(Steps, RegistrationKill,
                         ::testing::Values(KillCase{"Sync", "fsync", 12}, KillCase{"Naming", "linkat", 6},
                                           KillCase{"Rename", "rename,renameat,renameat2", 6}),
                         [](const ::testing::TestParamInfo<KillCase> &info) { return std::string(info.param.name); });

// The console's window closed while the registration writes inittab: the
// adapter hangs its command up and gives it time, and the registration,
// needing no answer, runs to its end.
class RegistrationWindow : public RegistrationRun {
protected:
    SessionOptions admin(int) override
    {
        SessionOptions opts = ruvaadm_options();
        opts.args = {"--", opts.program};
        opts.program = at386term_path();
        // A locale without UTF-8: frames of plain characters, one byte a cell.
        opts.env = {"RUVA_FILE_FAULT=pause:1500@/etc/inittab", "LC_ALL=C", "LANG=C"};
        return opts;
    }

    // The process the adapter runs, -1 when none (yet).
    static int command_of(int adapter)
    {
        std::ifstream in("/proc/" + std::to_string(adapter) + "/task/" + std::to_string(adapter) + "/children");
        int child = -1;
        in >> child;
        return child;
    }

    // True while the process has a temporary file of a replacement open in
    // the host's /etc (unnamed: "/#NUMBER (deleted)", or ".NAME.XXXXXX").
    bool replacing_in_etc(int pid)
    {
        std::string prefix = host_file(host, "/etc") + "/";
        std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR *d = opendir(fds.c_str());
        if (d == nullptr)
            return false;
        bool found = false;
        while (struct dirent *e = readdir(d)) {
            char target[4096];
            ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            std::string t(target, static_cast<size_t>(n));
            if (t.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::string rest = t.substr(prefix.size());
            if (rest.find('/') == std::string::npos && rest != ".q7a8.lock" &&
                (rest[0] == '.' || rest.find("(deleted)") != std::string::npos))
                found = true;
        }
        closedir(d);
        return found;
    }
};

TEST_F(RegistrationWindow, ClosingTheConsolesWindowLetsTheRegistrationFinishWhole)
{
    if (at386term_path().empty())
        GTEST_SKIP() << "at386term is not built";
    ASSERT_TRUE(start_host(true));
    std::map<std::string, std::string> before = files();
    ASSERT_TRUE(start_program(admin(0)));
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU", 20));
    ASSERT_TRUE(wait_quiet(app));
    save_board_and_leave();
    int command = -1;
    bool inside = false;
    for (int i = 0; i < 500 && !inside; i++) {
        session_pump(app, 20);
        command = command_of(app.pid);
        inside = command > 0 && replacing_in_etc(command);
    }
    ASSERT_TRUE(inside) << "inside the replacement of inittab";
    // The window closes: its terminal hangs up.
    hang_up(app);
    ASSERT_TRUE(wait_exit(app, 40));
    EXPECT_NE(access(("/proc/" + std::to_string(command)).c_str(), F_OK), 0) << "ruvaadm is left running";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    // Every file new (chan.ap of an installed package holds its entry
    // already and stays as it is).
    for (const char *f : WRITTEN)
        if (std::string(f) != "/etc/ap/chan.ap") {
            EXPECT_NE(read(f), before[f]) << f << " is still the old one";
        }
    EXPECT_NE(read("/etc/conf/init.d/kernel").find("/etc/getty ttye18 "), std::string::npos);
    EXPECT_TRUE(exists("/dev/ttye18")) << "the nodes were made";
}

}  // namespace
