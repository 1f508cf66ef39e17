// The programs as root on a shared host: traps planted at their output files
// in /tmp, links that lead out of the host root, interrupts in the middle of
// a save, steps of the registration that fail, system files too big for the
// text buffer, and the terminal modes given back at the end.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <vector>

#include "tests/e2e/basic_grid.h"
#include "tests/e2e/basic_save.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

namespace {

const char REGISTERED[] = "Press any key to continue !";
const char MODIFYING[] = "Modifying the system file. Please wait ...";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char REMOVAL_QUESTION[] = "Are you sure to remove RUVA Velmora Family driver ? (Y/N)";
const char REMOVED[] = "Removal RUVA Velmora Family completed. Press any key to continue !";
const char SIGNAL_NOTICE[] = "SIGNAL: any key to continue, DEL to abort program.";
const char UNFINISHED[] = "RUVA Velmora Family driver registration interrupted, not finished !";
const char SCREEN_TITLE[] = "Velmora Family Basic Configuration";
const char PRECIOUS[] = "root's own file, not to be touched\n";

class Safety : public HostFileTest {
protected:
    // A path outside the host root (in the test's directory, beside it).
    std::string outside(const std::string &name) { return host.dir + "/" + name; }

    // The whole file of this machine at path, "<missing>" when absent.
    static std::string machine_text(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open())
            return "<missing>";
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Names beginning with "." in a directory of the host: temporary files
    // (the administration lock, which stays, is none).
    std::vector<std::string> temporaries(const char *dir)
    {
        std::vector<std::string> names;
        DIR *d = opendir(host_file(host, dir).c_str());
        if (d == nullptr)
            return names;
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n[0] == '.' && n != ".q7a8.lock")
                names.push_back(n);
        }
        closedir(d);
        return names;
    }

    // True while the program has a replacement's temporary file open in the
    // host directory dir: named (".NAME.XXXXXX") or not yet named (the
    // administration lock, open all the time, is none).
    bool replacing_in(const char *dir)
    {
        std::string prefix = host_file(host, dir) + "/";
        std::string fds = "/proc/" + std::to_string(app.pid) + "/fd";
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
            bool temporary = rest[0] == '.' || rest.find("(deleted)") != std::string::npos;
            if (rest.find('/') == std::string::npos && temporary && rest != ".q7a8.lock")
                found = true;
        }
        closedir(d);
        return found;
    }

    // Pumps the program's output until it is inside a replacement in dir.
    bool wait_replacing(const char *dir)
    {
        for (int i = 0; i < 250 && !replacing_in(dir); i++)
            session_pump(app, 20);
        return replacing_in(dir);
    }

    // Starts the administration utility with extra settings.
    void start_admin(const std::vector<std::string> &env = {}, tcflag_t iflag_off = 0)
    {
        SessionOptions opts = ruvaadm_options();
        opts.env = env;
        opts.iflag_off = iflag_off;
        ASSERT_TRUE(start_program(opts));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        ASSERT_TRUE(wait_quiet(app));
    }

    // From the main menu: board 1 becomes an ISA board at 180, the change is
    // kept, and the main menu is left, which starts the registration.
    void save_board_and_leave()
    {
        ASSERT_NO_FATAL_FAILURE(save_isa_board_at_180(app));
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, SCREEN_TITLE) < 0; }));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        type_key(app, keys::esc);
    }

    // From the main menu: the driver removed, then the rebuild question.
    void remove_to_rebuild_question()
    {
        type_keys(app, {"d", keys::enter});
        ASSERT_TRUE(wait_screen_text(app, REMOVAL_QUESTION));
        type_key(app, "y");
        ASSERT_TRUE(wait_screen_text(app, REMOVED, 20));
        type_key(app, " ");
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, REMOVED) < 0; }));
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, REBUILD_QUESTION, 20));
    }

    // Answers the last boxes with keys until the program ends.
    void finish(int status = 0)
    {
        for (int i = 0; i < 6 && !session_exited(app); i++) {
            wait_quiet(app, 300, 20);
            if (console_find(app.console, REBUILD_QUESTION) >= 0)
                type_key(app, "n");
            else if (console_find(app.console, "ress any key") >= 0)
                type_key(app, "x");
            else if (console_find(app.console, "MAIN MENU") >= 0)
                type_key(app, keys::esc);
            else
                type_key(app, "x");
        }
        ASSERT_TRUE(wait_exit(app, 20));
        EXPECT_EQ(app.exit_status, status);
    }
};

// ---------------------------------------------------------------------------
// Output files in /tmp: whatever stands at the name is never opened.

enum class Trap { hard_link, symlink, fifo, directory };

struct TrapCase {
    const char *name;
    Trap trap;
    const char *file;  // the output file's host path
};

void PrintTo(const TrapCase &c, std::ostream *os)
{
    *os << c.name;
}

class OutputTrap : public Safety, public ::testing::WithParamInterface<TrapCase> {
protected:
    // Plants the trap at the output file; the file outside the root that a
    // link leads to holds PRECIOUS.
    void plant(const TrapCase &c)
    {
        std::string victim = outside("victim");
        std::ofstream(victim) << PRECIOUS;
        std::string at = host_file(host, c.file);
        unlink(at.c_str());
        switch (c.trap) {
        case Trap::hard_link:
            ASSERT_EQ(link(victim.c_str(), at.c_str()), 0);
            break;
        case Trap::symlink:
            ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
            break;
        case Trap::fifo:
            ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
            break;
        case Trap::directory:
            ASSERT_EQ(mkdir(at.c_str(), 0777), 0);
            break;
        }
    }

    // What must hold afterwards: the outside file untouched, the trap still
    // there (a symbolic link the exit's clean-up may take away as itself).
    void expect_untouched(const TrapCase &c)
    {
        EXPECT_EQ(machine_text(outside("victim")), PRECIOUS);
        struct stat st;
        if (c.trap != Trap::symlink) {
            EXPECT_EQ(lstat(host_file(host, c.file).c_str(), &st), 0) << c.file;
        }
    }
};

TEST_P(OutputTrap, BuildLogIsRefusedWithoutHangingOrWritingThroughIt)
{
    const TrapCase &c = GetParam();
    ASSERT_TRUE(start_host(true));
    plant(c);
    start_admin();
    remove_to_rebuild_question();
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "Rebuild kernel failed !!", 20)) << "no hang in open";
    EXPECT_TRUE(wait_screen_text(app, "File write error ! Cannot write /tmp/log.ruva", 2));
    EXPECT_LT(console_find(app.console, "Rebuilding kernel completed."), 0);
    finish();
    expect_untouched(c);
}

INSTANTIATE_TEST_SUITE_P(Traps, OutputTrap,
                         ::testing::Values(TrapCase{"HardLink", Trap::hard_link, "/tmp/log.ruva"},
                                           TrapCase{"SymbolicLink", Trap::symlink, "/tmp/log.ruva"},
                                           TrapCase{"Fifo", Trap::fifo, "/tmp/log.ruva"},
                                           TrapCase{"Directory", Trap::directory, "/tmp/log.ruva"}),
                         [](const ::testing::TestParamInfo<TrapCase> &info) { return std::string(info.param.name); });

class InstallTrap : public OutputTrap {};

TEST_P(InstallTrap, IdinstallOutputIsRefusedAndTheInstallationEndsWithOne)
{
    const TrapCase &c = GetParam();
    ASSERT_TRUE(start_host(false));
    plant(c);
    SessionOptions opts;
    opts.program = ruvainst_path();
    opts.cwd = host_file(host, "/tmp/ruva");
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
    ASSERT_TRUE(wait_text(app, BOARD_ROW[3], NUMBER_COL, "     4    "));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Idinstall error ! Abort install RUVA Velmora Family device driver.", 20));
    EXPECT_GE(console_find(app.console, (std::string("File write error ! Cannot write ") + c.file).c_str()), 0);
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
    finish(1);
    expect_untouched(c);
}

INSTANTIATE_TEST_SUITE_P(Traps, InstallTrap,
                         ::testing::Values(TrapCase{"HardLinkAtErr", Trap::hard_link, "/tmp/err"},
                                           TrapCase{"SymbolicLinkAtErr", Trap::symlink, "/tmp/err"},
                                           TrapCase{"FifoAtErr", Trap::fifo, "/tmp/err"},
                                           TrapCase{"DirectoryAtErr", Trap::directory, "/tmp/err"},
                                           TrapCase{"HardLinkAtEr1", Trap::hard_link, "/tmp/er1"},
                                           TrapCase{"SymbolicLinkAtEr1", Trap::symlink, "/tmp/er1"},
                                           TrapCase{"FifoAtEr1", Trap::fifo, "/tmp/er1"},
                                           TrapCase{"DirectoryAtEr1", Trap::directory, "/tmp/er1"}),
                         [](const ::testing::TestParamInfo<TrapCase> &info) { return std::string(info.param.name); });

// A stale log of an earlier run (our own plain file) is replaced, and after a
// failed build the log holds idbuild's messages (the compiler's among them)
// and then idrebuild's.
TEST_F(Safety, FailedBuildLogHoldsIdbuildFirstThenIdrebuild)
{
    ASSERT_TRUE(start_host(true));
    // A second driver package whose tunables are not valid C fails the build.
    write("/etc/conf/mdevice.d/zz", "zz\tIp\tiSHcf\tzz\t0\t46\t0\t256\t-1\n");
    write("/etc/conf/sdevice.d/zz", "zz\tY\t1\t7\t1\t0\t0\t0\t0\t0\t-1\n");
    ASSERT_EQ(mkdir(host_file(host, "/etc/conf/pack.d/zz").c_str(), 0755), 0);
    write("/etc/conf/pack.d/zz/space.c", "int zz_broken = ;\n");
    write("/etc/conf/pack.d/zz/Driver.o", read("/etc/conf/pack.d/q7a8/Driver.o"));
    write("/tmp/log.ruva", "stale log of an earlier run\n");
    start_admin();
    remove_to_rebuild_question();
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "Please check the error message at /tmp/log.ruva", 60));
    finish();
    std::string log = read("/tmp/log.ruva");
    size_t compiler = log.find("space.c");
    size_t rebuild = log.find("idrebuild");
    EXPECT_NE(compiler, std::string::npos) << log;
    EXPECT_NE(rebuild, std::string::npos) << log;
    EXPECT_LT(compiler, rebuild) << log;
    EXPECT_EQ(log.find("stale log"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// The host root is a boundary: links inside the tree never lead out.

TEST_F(Safety, LinksLeadingOutOfTheRootReplaceTheirTargetInsideIt)
{
    ASSERT_TRUE(start_host(true));
    std::string inittab = read("/etc/inittab");
    std::string kernel = read("/etc/conf/init.d/kernel");
    // An absolute link: outside the root for this machine, inside it for the
    // host.  Its target inside the root holds the inittab.
    std::string abs_target = outside("abs/inittab");
    ASSERT_EQ(mkdir(outside("abs").c_str(), 0755), 0);
    std::ofstream(abs_target) << PRECIOUS;
    std::string inside_dir = host.root + host.dir + "/abs";
    ASSERT_EQ(system(("mkdir -p '" + inside_dir + "'").c_str()), 0);
    std::ofstream(inside_dir + "/inittab") << inittab;
    unlink(host_file(host, "/etc/inittab").c_str());
    ASSERT_EQ(symlink(abs_target.c_str(), host_file(host, "/etc/inittab").c_str()), 0);
    // A relative link with more ".." than the tree is deep: stops at the root.
    ASSERT_EQ(mkdir(outside("up").c_str(), 0755), 0);
    std::ofstream(outside("up/kernel")) << PRECIOUS;
    ASSERT_EQ(mkdir(host_file(host, "/up").c_str(), 0755), 0);
    write("/up/kernel", kernel);
    unlink(host_file(host, "/etc/conf/init.d/kernel").c_str());
    ASSERT_EQ(symlink("../../../../../up/kernel", host_file(host, "/etc/conf/init.d/kernel").c_str()), 0);
    // space.c through an absolute link to a file outside that has no
    // counterpart inside: refused, nothing written outside.
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    std::ofstream(outside("space.c")) << space;
    std::string space_link = host_file(host, "/etc/conf/pack.d/q7a8/space.c");
    unlink(space_link.c_str());
    ASSERT_EQ(symlink(outside("space.c").c_str(), space_link.c_str()), 0);

    start_admin();
    save_board_and_leave();
    ASSERT_TRUE(wait_screen_text(app, "File write error ! Cannot write /etc/conf/pack.d/q7a8/space.c", 20));
    finish();
    EXPECT_EQ(machine_text(outside("space.c")), space);

    // Again with space.c in place: the two links' targets inside the root
    // take the port lines, the files outside stay as they were.
    unlink(space_link.c_str());
    write("/etc/conf/pack.d/q7a8/space.c", space);
    start_admin();
    save_board_and_leave();
    ASSERT_TRUE(wait_screen_text(app, REGISTERED, 20));
    finish();
    EXPECT_EQ(machine_text(abs_target), PRECIOUS);
    EXPECT_EQ(machine_text(outside("up/kernel")), PRECIOUS);
    struct stat st;
    EXPECT_EQ(lstat(host_file(host, "/etc/inittab").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_NE(machine_text(inside_dir + "/inittab").find("/etc/getty ttye11"), std::string::npos);
    EXPECT_NE(read("/up/kernel").find("/etc/getty ttye11"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Interrupts while a system file is being replaced.

struct InterruptCase {
    const char *name;
    int signal;  // 0: the DEL key
};

void PrintTo(const InterruptCase &c, std::ostream *os)
{
    *os << c.name;
}

class InterruptedSave : public Safety, public ::testing::WithParamInterface<InterruptCase> {
protected:
    void interrupt(const InterruptCase &c)
    {
        if (c.signal == 0)
            type_key(app, keys::del);
        else
            kill(app.pid, c.signal);
    }
};

TEST_P(InterruptedSave, ExitLeavesOldOrNewFilesNoTemporaryAndSaysSo)
{
    const InterruptCase &c = GetParam();
    ASSERT_TRUE(start_host(true));
    std::string kernel = read("/etc/conf/init.d/kernel");
    // The replacement of inittab takes 2 s, long enough to interrupt it.
    start_admin({"RUVA_FILE_FAULT=pause:2000@/etc/inittab"});
    save_board_and_leave();
    ASSERT_TRUE(wait_screen_text(app, MODIFYING, 20));
    // Wait until the replacement has begun: its temporary file is open.
    ASSERT_TRUE(wait_replacing("/etc")) << "inside the replacement";
    interrupt(c);
    interrupt(c);
    // The replacement ends first; then the notice; a further one ends the run.
    ASSERT_TRUE(wait_screen_text(app, SIGNAL_NOTICE, 10));
    EXPECT_TRUE(temporaries("/etc").empty());
    interrupt(c);
    ASSERT_TRUE(wait_exit(app, 10));
    EXPECT_EQ(app.exit_status, 0);
    // Said in the box before the screen is cleared, and again after it.
    size_t in_box = app.output.find(UNFINISHED);
    ASSERT_NE(in_box, std::string::npos);
    EXPECT_NE(app.output.find(UNFINISHED, in_box + 1), std::string::npos);
    EXPECT_TRUE(wait_screen_text(app, UNFINISHED, 1)) << "readable after the screen is cleared";
    EXPECT_TRUE(temporaries("/etc").empty());
    EXPECT_TRUE(temporaries("/etc/conf/init.d").empty());
    EXPECT_NE(read("/etc/inittab").find("/etc/getty ttye11"), std::string::npos) << "the new inittab";
    EXPECT_EQ(read("/etc/conf/init.d/kernel"), kernel) << "the old init.d/kernel";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave,
                         ::testing::Values(InterruptCase{"DelDel", 0}, InterruptCase{"TermTwice", SIGTERM}),
                         [](const ::testing::TestParamInfo<InterruptCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The terminal lost in the middle of the registration: it finishes, needing
// no answer, and leaves no temporary file.

struct HangUpCase {
    const char *name;
    const char *file;            // the replacement the hang-up comes in
    bool close_terminal = true;  // false: hang-up signals alone, three of them
};

void PrintTo(const HangUpCase &c, std::ostream *os)
{
    *os << c.name;
}

class HangUpDuringRegistration : public Safety, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpDuringRegistration, RegistrationFinishesAndLeavesNoTemporary)
{
    const HangUpCase &c = GetParam();
    ASSERT_TRUE(start_host(true));
    const char *files[] = {"/etc/conf/node.d/q7a8", "/etc/conf/sdevice.d/q7a8", "/etc/conf/pack.d/q7a8/space.c",
                           "/etc/inittab", "/etc/conf/init.d/kernel"};
    std::vector<std::string> before;
    for (const char *f : files)
        before.push_back(read(f));
    start_admin({std::string("RUVA_FILE_FAULT=pause:1500@") + c.file});
    save_board_and_leave();
    std::string dir = std::string(c.file).substr(0, std::string(c.file).rfind('/'));
    ASSERT_TRUE(wait_replacing(dir.c_str())) << "inside the replacement of " << c.file;
    // The window closes: the terminal hangs up and the adapter passes the
    // hang-up on to the program's group.
    if (c.close_terminal) {
        hang_up(app);
        kill(-app.pid, SIGHUP);
    } else {
        for (int i = 0; i < 3; i++)
            kill(app.pid, SIGHUP);
    }
    ASSERT_TRUE(wait_exit(app, 20));
    for (const char *d :
         {"/etc", "/etc/conf/node.d", "/etc/conf/sdevice.d", "/etc/conf/pack.d/q7a8", "/etc/conf/init.d", "/etc/ap"})
        EXPECT_TRUE(temporaries(d).empty()) << d;
    // Every file new: the registration went to its end.
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_TRUE(read(files[i]) != before[i]) << files[i] << " is still the old one";
    EXPECT_NE(read("/etc/conf/init.d/kernel").find("/etc/getty ttye18 "), std::string::npos);
    EXPECT_TRUE(exists("/dev/ttye18")) << "the nodes were made";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HangUpDuringRegistration,
    ::testing::Values(HangUpCase{"Node", "/etc/conf/node.d/q7a8"}, HangUpCase{"System", "/etc/conf/sdevice.d/q7a8"},
                      HangUpCase{"Space", "/etc/conf/pack.d/q7a8/space.c"}, HangUpCase{"Inittab", "/etc/inittab"},
                      HangUpCase{"Kernel", "/etc/conf/init.d/kernel"}, HangUpCase{"ChanAp", "/etc/ap/chan.ap"},
                      HangUpCase{"InittabSignalsOnly", "/etc/inittab", false}),
    [](const ::testing::TestParamInfo<HangUpCase> &info) { return std::string(info.param.name); });

// The removal, lost at its inittab, runs to its end as well.
TEST_F(Safety, RemovalRunsToItsEndAfterAHangUp)
{
    ASSERT_TRUE(start_host(true));
    write("/etc/inittab", read("/etc/inittab") + "me11:23:off:/etc/getty ttye11 9600\n");
    write("/etc/conf/init.d/kernel", read("/etc/conf/init.d/kernel") + "me11:23:off:/etc/getty ttye11 9600\n");
    start_admin({"RUVA_FILE_FAULT=pause:1500@/etc/inittab"});
    type_keys(app, {"d", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, REMOVAL_QUESTION));
    type_key(app, "y");
    ASSERT_TRUE(wait_replacing("/etc"));
    hang_up(app);
    kill(-app.pid, SIGHUP);
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8")) << "the package is removed";
    EXPECT_EQ(read("/etc/inittab").find("ttye11"), std::string::npos);
    EXPECT_EQ(read("/etc/conf/init.d/kernel").find("ttye11"), std::string::npos);
    for (const char *d : {"/etc", "/etc/conf/init.d"})
        EXPECT_TRUE(temporaries(d).empty()) << d;
}

// The installer's registration, first installation, lost at its inittab:
// it too runs to its end.
TEST_F(Safety, InstallerRegistrationRunsToItsEndAfterAHangUp)
{
    ASSERT_TRUE(start_host(false));
    SessionOptions opts;
    opts.program = ruvainst_path();
    opts.cwd = host_file(host, "/tmp/ruva");
    opts.env = {"RUVA_FILE_FAULT=pause:1500@/etc/inittab"};
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_replacing("/etc"));
    hang_up(app);
    kill(-app.pid, SIGHUP);
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_TRUE(exists("/etc/conf/mdevice.d/q7a8")) << "installed";
    EXPECT_TRUE(exists("/etc/conf/pack.d/q7a8/space.c"));
    EXPECT_NE(read("/etc/ap/chan.ap").find("\tldterm\tttcompat"), std::string::npos) << "the autopush entry";
    for (const char *d : {"/etc", "/etc/conf/init.d", "/etc/ap", "/tmp/ruva/q7a8"})
        EXPECT_TRUE(temporaries(d).empty()) << d;
}

// ---------------------------------------------------------------------------
// Each write of the registration failing at each step of its replacement.

struct FaultCase {
    const char *name;
    const char *fault;  // RUVA_FILE_FAULT without the path
    const char *file;   // the host path that fails
    bool new_content;   // the file is new afterwards (the sync of the directory failed)
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class RegistrationFault : public Safety, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RegistrationFault, FileIsOldOrNewNoTemporaryAndTheUserIsToldWhich)
{
    const FaultCase &c = GetParam();
    ASSERT_TRUE(start_host(true));
    std::string before = read(c.file);
    start_admin({std::string("RUVA_FILE_FAULT=") + c.fault + "@" + c.file});
    save_board_and_leave();
    std::string told = std::string("File write error ! Cannot write ") + c.file;
    ASSERT_TRUE(wait_screen_text(app, told, 20));
    EXPECT_TRUE(wait_screen_text(app, "Please press any key to continue.", 2));
    EXPECT_LT(console_find(app.console, REGISTERED), 0);
    finish();
    std::string after = read(c.file);
    if (c.new_content)
        EXPECT_NE(after, before);
    else
        EXPECT_EQ(after, before);
    std::string dir = std::string(c.file).substr(0, std::string(c.file).rfind('/'));
    EXPECT_TRUE(temporaries(dir.c_str()).empty()) << dir;
    // The run ends without the rebuild question: nothing was registered.
    EXPECT_EQ(app.output.find("rebuild the system NOW"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RegistrationFault,
    ::testing::Values(FaultCase{"InittabOpen", "open:0", "/etc/inittab", false},
                      FaultCase{"InittabWrite", "write:0", "/etc/inittab", false},
                      FaultCase{"InittabFullDisk", "write:0:enospc", "/etc/inittab", false},
                      FaultCase{"InittabSync", "sync:0", "/etc/inittab", false},
                      FaultCase{"InittabRename", "rename:0", "/etc/inittab", false},
                      FaultCase{"InittabDirectorySync", "dirsync:0", "/etc/inittab", true},
                      FaultCase{"KernelFullDisk", "write:0:enospc", "/etc/conf/init.d/kernel", false},
                      FaultCase{"KernelRename", "rename:0", "/etc/conf/init.d/kernel", false},
                      FaultCase{"ChanApOpen", "open:0", "/etc/ap/chan.ap", false},
                      FaultCase{"ChanApFullDisk", "write:0:enospc", "/etc/ap/chan.ap", false},
                      FaultCase{"ChanApRename", "rename:0", "/etc/ap/chan.ap", false},
                      FaultCase{"NodeFullDisk", "write:0:enospc", "/etc/conf/node.d/q7a8", false},
                      FaultCase{"NodeSync", "sync:0", "/etc/conf/node.d/q7a8", false},
                      FaultCase{"SystemRename", "rename:0", "/etc/conf/sdevice.d/q7a8", false},
                      FaultCase{"SystemFullDisk", "write:0:enospc", "/etc/conf/sdevice.d/q7a8", false},
                      FaultCase{"SpaceFullDisk", "write:0:enospc", "/etc/conf/pack.d/q7a8/space.c", false},
                      FaultCase{"SpaceOpen", "open:0", "/etc/conf/pack.d/q7a8/space.c", false}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// A line another program appends to inittab while the registration rewrites
// it is kept: the rewrite sees the change before its rename and starts again
// from the file as it is then.
TEST_F(Safety, LineAppendedToInittabDuringTheRewriteIsKept)
{
    ASSERT_TRUE(start_host(true));
    const std::string added = "zz:23:respawn:/usr/lib/other/monitor\n";
    start_admin({"RUVA_FILE_FAULT=pause:1500@/etc/inittab"});
    save_board_and_leave();
    ASSERT_TRUE(wait_replacing("/etc"));
    std::ofstream(host_file(host, "/etc/inittab"), std::ios::app) << added;
    ASSERT_TRUE(wait_screen_text(app, REGISTERED, 20));
    finish();
    std::string inittab = read("/etc/inittab");
    EXPECT_NE(inittab.find(added), std::string::npos) << inittab;
    EXPECT_NE(inittab.find("me11:23:off:/etc/getty ttye11 "), std::string::npos) << inittab;
    EXPECT_TRUE(temporaries("/etc").empty());
}

// The removal rewriting inittab on a full disk says so and ends there.
TEST_F(Safety, RemovalOnAFullDiskNamesInittab)
{
    ASSERT_TRUE(start_host(true));
    std::string before = read("/etc/inittab");
    start_admin({"RUVA_FILE_FAULT=write:0:enospc@/etc/inittab"});
    type_keys(app, {"d", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, REMOVAL_QUESTION));
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "File write error ! Cannot write /etc/inittab", 20));
    EXPECT_LT(console_find(app.console, REMOVED), 0);
    finish();
    EXPECT_EQ(read("/etc/inittab"), before);
    EXPECT_TRUE(temporaries("/etc").empty());
}

// A first installation whose Master description meets a full disk names it
// and ends with 1; no temporary file stays in the package directory.
TEST_F(Safety, FirstInstallationOnAFullDiskNamesMaster)
{
    ASSERT_TRUE(start_host(false));
    SessionOptions opts;
    opts.program = ruvainst_path();
    opts.cwd = host_file(host, "/tmp/ruva");
    opts.env = {"RUVA_FILE_FAULT=write:0:enospc@Master"};
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "File write error ! Cannot write Master", 20));
    finish(1);
    EXPECT_TRUE(temporaries("/tmp/ruva/q7a8").empty());
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
}

// ---------------------------------------------------------------------------
// inittab and init.d/kernel of any size; other drivers' lines stay.

TEST_F(Safety, OversizedInittabTakesThePortLinesAndKeepsOtherDriversLines)
{
    ASSERT_TRUE(start_host(true));
    std::string other = "h0:23:respawn:/etc/getty ttyh00 9600\nh1:23:off:/etc/getty ttyE1x 9600\n";
    std::string big;
    for (int i = 0; i < 900; i++)
        big += "# comment line " + std::to_string(i) + " of a long inittab, well past forty thousand bytes\n";
    std::string inittab = read("/etc/inittab") + other + big + "mE13:23:respawn:/etc/getty ttyE13 9600\n";
    write("/etc/inittab", inittab);
    write("/etc/conf/init.d/kernel", read("/etc/conf/init.d/kernel") + other + big);
    ASSERT_GT(inittab.size(), 40000u);
    start_admin();
    save_board_and_leave();
    ASSERT_TRUE(wait_screen_text(app, REGISTERED, 20));
    finish();
    for (const char *file : {"/etc/inittab", "/etc/conf/init.d/kernel"}) {
        std::string text = read(file);
        EXPECT_NE(text.find(other), std::string::npos) << file;
        EXPECT_NE(text.find(big), std::string::npos) << file;
        EXPECT_NE(text.find("me11:23:off:/etc/getty ttye11 "), std::string::npos) << file;
        EXPECT_NE(text.find("mE18:23:off:/etc/getty ttyE18 "), std::string::npos) << file;
        // The login read from the large inittab at start-up is kept.
        EXPECT_NE(text.find("mE13:23:respawn:/etc/getty ttyE13 9600\n"), std::string::npos) << file;
    }

    // The removal takes the port lines out again and leaves the others.
    start_admin();
    type_keys(app, {"d", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, REMOVAL_QUESTION));
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, REMOVED, 20));
    finish();
    for (const char *file : {"/etc/inittab", "/etc/conf/init.d/kernel"}) {
        std::string text = read(file);
        EXPECT_NE(text.find(other + big), std::string::npos) << file;
        EXPECT_EQ(text.find("ttye11"), std::string::npos) << file;
    }
}

// ---------------------------------------------------------------------------
// The terminal as it was.

TEST_F(Safety, TerminalWithoutBrkintAndIcrnlIsGivenBackExactly)
{
    ASSERT_TRUE(start_host(true));
    for (bool by_interrupt : {false, true}) {
        SCOPED_TRACE(by_interrupt ? "DEL DEL" : "Esc");
        start_admin({}, BRKINT | ICRNL);
        ASSERT_EQ(app.modes_before.c_iflag & (BRKINT | ICRNL), 0u);
        if (by_interrupt) {
            type_key(app, keys::del);
            ASSERT_TRUE(wait_screen_text(app, SIGNAL_NOTICE));
            type_key(app, keys::del);
        } else {
            type_key(app, keys::esc);
        }
        ASSERT_TRUE(wait_exit(app));
        struct termios now;
        ASSERT_TRUE(session_modes(app, &now));
        std::string diff;
        EXPECT_TRUE(modes_equal(app.modes_before, now, &diff)) << diff;
    }

    // The installation utility, aborted by DEL DEL on its screen.
    SessionOptions opts;
    opts.program = ruvainst_path();
    opts.cwd = host_file(host, "/tmp/ruva");
    opts.iflag_off = BRKINT | ICRNL;
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, SIGNAL_NOTICE));
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, REMOVED, 20));
    type_key(app, "x");
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 1);
    struct termios now;
    ASSERT_TRUE(session_modes(app, &now));
    std::string diff;
    EXPECT_TRUE(modes_equal(app.modes_before, now, &diff)) << diff;
}

// ---------------------------------------------------------------------------
// A failing idinstall ends the installation with status 1.

TEST_F(Safety, FailingIdinstallEndsTheInstallationWithOne)
{
    ASSERT_TRUE(start_host(false));
    std::string tool = host_file(host, "/etc/conf/bin/idinstall");
    unlink(tool.c_str());
    std::ofstream(tool) << "#!/bin/sh\necho refused >&2\nexit 3\n";
    chmod(tool.c_str(), 0755);
    SessionOptions opts;
    opts.program = ruvainst_path();
    opts.cwd = host_file(host, "/tmp/ruva");
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Idinstall error ! Abort install RUVA Velmora Family device driver.", 20));
    EXPECT_LT(console_find(app.console, "File write error"), 0);
    finish(1);
    EXPECT_EQ(app.output.find("rebuild the system NOW"), std::string::npos);
}

}  // namespace
