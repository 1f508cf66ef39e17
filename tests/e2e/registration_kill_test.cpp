// A registration ended by a kill at each of its steps, the steps found by
// their system calls (strace kills the program when it makes the Nth call of
// a set), and by the console's window closed under it: every file is whole,
// the old one or the new one, and no temporary file is left once the
// program has run again.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/basic_grid.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"
#include "tests/packaging/run_tools.h"

namespace {

const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char OPEN_FAILURE[] = "Open /dev/q7a8 failure!";
const char REGISTERED[] = "Press any key to continue !";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char SCREEN_TITLE[] = "Velmora Family Basic Configuration";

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

class RegistrationKill : public HostFileTest, public ::testing::WithParamInterface<KillCase> {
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

    // ruvaadm, under strace when kill_at > 0: killed at the kill_at-th of
    // the case's calls.
    SessionOptions admin(int kill_at)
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

    // From the main menu: board 1 becomes an ISA board at 180, the change is
    // kept, and the main menu is left, which starts the registration.
    void save_board_and_leave()
    {
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, OPEN_FAILURE));
        ASSERT_TRUE(wait_screen_text(app, "Press any key to continue."));
        type_key(app, "x");
        ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
        ASSERT_TRUE(wait_text(app, BOARD_ROW[3], NUMBER_COL, "     4    "));
        ASSERT_TRUE(wait_quiet(app));
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, " Q7A8 ISA Series "));
        type_keys(app, {"2", keys::enter});
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], TYPE_COL, " Q7A8 ISA Series ", 5));
        type_key(app, keys::tab);
        type_text(app, "180");
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], ADDRESS_COL, "          180", 5));
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
        type_key(app, "y");
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        ASSERT_TRUE(wait_quiet(app));
        type_key(app, keys::esc);
    }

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

}  // namespace
