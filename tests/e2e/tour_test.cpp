// The demonstration's tour as a user who is not root: the user who lays out
// a simulated host is its super-user, so the save, the registration, the
// kernel rebuild and the reboot work as they do for root; a host laid out
// with --owner-not-root, or another user's host, keeps the user an ordinary
// user.  The programs run from an installed layout in the test's directory,
// which the user can reach wherever the build tree is; the demo's console
// adapter passes ruvaadm's console bytes through unchanged, for the
// harness's console to read.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/basic_grid.h"
#include "tests/e2e/harness.h"

namespace {

constexpr int NOBODY = 65534;
const std::string TITLE = "RUVA Velmora Family Administration Utility (Ver. " RUVA_VERSION ")";
const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char NOT_ROOT[] = "It is recommanded/needed that log in as a root to";
const char REBOOT_QUESTION[] = "Reboot the host now and run ruvaadm again? [y/n]";
const char BOOTED[] = "ruvahost: booted; q7a8 loaded";

// How long the raw output is waited for.
constexpr double TOUR_WAIT = 30.0;

// Runs a command as the user and returns its exit status (-1 when it could
// not run); its output goes to *out.
int run_as(int uid, const std::vector<std::string> &argv, std::string *out)
{
    std::string cmd;
    for (const std::string &a : argv)
        cmd += "'" + a + "' ";
    std::string file = std::filesystem::temp_directory_path().string() + "/ruva-tour-out-" + std::to_string(getpid());
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(126);
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
            _exit(126);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    std::ifstream in(file);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(file.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Tour : public E2eTest {
protected:
    std::string prefix;  // the installed layout: bin, sbin, lib/ruva

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "running the tour as another user needs root";
        char name[] = "/tmp/ruva-tour-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        host.dir = name;
        // The user's own directory, and in it a host path with a space.
        ASSERT_EQ(chown(host.dir.c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(chmod(host.dir.c_str(), 0755), 0);
        host.root = host.dir + "/demo host";
        prefix = host.dir + "/prefix";
        std::string build_host = std::filesystem::path(ruvahost_path()).parent_path().string();
        struct Copy {
            std::string from, to;
        };
        const Copy copies[] = {
            {ruvahost_path(), "bin/ruvahost"},
            {at386term_path(), "bin/at386term"},
            {ruvaadm_path(), "sbin/ruvaadm"},
            {ruvainst_path(), "sbin/ruvainst"},
            {build_host + "/idtool", "lib/ruva/idtool"},
            {build_host + "/q7a8d", "lib/ruva/q7a8d"},
            {build_host + "/Driver.o", "lib/ruva/Driver.o"},
        };
        for (const Copy &c : copies) {
            std::string to = prefix + "/" + c.to;
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
            std::filesystem::copy_file(c.from, to, ec);
            ASSERT_FALSE(ec) << c.from << ": " << ec.message();
        }
        // The demo's console adapter: ruvaadm's own bytes straight to the
        // harness's console (at386term would turn them into UTF-8).
        std::ofstream(prefix + "/bin/plain-console") << "#!/bin/sh\nshift\nexec \"$@\"\n";
        ASSERT_EQ(system(("chmod -R a+rX '" + prefix + "' && chmod a+x '" + prefix + "/bin/plain-console'").c_str()),
                  0);
    }

    // Lays out the host as the user (with the driver package installed, and
    // the options).
    void create_as_user(const std::vector<std::string> &options, bool installed = true)
    {
        std::vector<std::string> argv{prefix + "/bin/ruvahost", "create", host.root};
        if (installed)
            argv.push_back("--installed");
        argv.insert(argv.end(), options.begin(), options.end());
        std::string out;
        ASSERT_EQ(run_as(NOBODY, argv, &out), 0) << out;
        struct stat st;
        ASSERT_EQ(stat(host.root.c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, static_cast<uid_t>(NOBODY));
    }

    // Starts the demo as the user (or as root) and waits for the main menu.
    void start_demo(int uid = NOBODY)
    {
        SessionOptions o;
        o.program = prefix + "/bin/ruvahost";
        o.args = {"demo", host.root, "--at386term", prefix + "/bin/plain-console"};
        o.uid = uid;
        o.cwd = host.dir;
        std::string error;
        ASSERT_TRUE(session_start(app, nullptr, o, &error)) << error;
        ASSERT_TRUE(wait_output_count(app, BOOTED, 1, TOUR_WAIT)) << app.output;
        host.booted = true;  // the teardown halts it
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU", 20));
        ASSERT_TRUE(wait_quiet(app));
    }

    // The tour's first step: board 1 an ISA Q7A8 at 0x180, interrupt 5, and
    // Esc to the save question.
    void configure_board_one()
    {
        type_key(app, keys::enter);
        fill_board_one();
    }

    // In the basic configuration screen: board 1 an ISA Q7A8 at 0x180,
    // interrupt 5, and Esc to the save question.
    void fill_board_one()
    {
        ASSERT_TRUE(wait_screen_text(app, "Velmora Family Basic Configuration"));
        ASSERT_TRUE(wait_quiet(app));
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, " Q7A8 ISA Series "));
        type_keys(app, {"2", keys::enter});
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], TYPE_COL, " Q7A8 ISA Series "));
        type_key(app, keys::tab);
        type_text(app, "180");
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], ADDRESS_COL, "          180"));
        type_keys(app, {keys::tab, keys::enter});
        ASSERT_TRUE(wait_screen_text(app, "     15    "));
        type_keys(app, {keys::down, keys::down, keys::down, keys::enter});
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], IRQ_COL, "      5    "));
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    }
};

TEST_F(Tour, TheOwnerOfTheHostSavesRebuildsAndReboots)
{
    create_as_user({});
    ASSERT_NO_FATAL_FAILURE(start_demo());
    ASSERT_NO_FATAL_FAILURE(configure_board_one());
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    session_pump(app, 300);
    EXPECT_LT(output_count(app, NOT_ROOT), 1) << "the owner was refused as not root";

    // Esc: the registration, then the rebuild.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Press any key to continue !", 30));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, "rebuild the system NOW", 30));
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "Rebuilding kernel completed.", 60));
    type_key(app, "x");

    // The reboot brings board 1 up and ruvaadm again.
    ASSERT_TRUE(wait_output_count(app, REBOOT_QUESTION, 1, TOUR_WAIT));
    type_key(app, "y");
    ASSERT_TRUE(wait_output_count(app, BOOTED, 2, TOUR_WAIT)) << "the reboot did not load the driver";
    ASSERT_TRUE(wait_output_count(app, TITLE, 2, TOUR_WAIT));
    std::string status;
    EXPECT_EQ(run_as(NOBODY, {prefix + "/bin/ruvahost", "status", host.root}, &status), 0) << status;
    EXPECT_NE(status.find("slot 1"), std::string::npos) << status;
    EXPECT_NE(status.find("live"), std::string::npos) << status;
    struct stat st;
    EXPECT_EQ(lstat((host.root + "/dev/ttye11").c_str(), &st), 0) << "no node of board 1's first port";

    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU", 20));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 30));
    EXPECT_EQ(app.exit_status, 0);
    host.booted = false;
}

TEST_F(Tour, TheOwnerInstallsTheDriverWithRuvainst)
{
    create_as_user({}, false);
    SessionOptions o;
    o.program = host.root + "/tmp/ruva/ruvainst";
    o.uid = NOBODY;
    o.cwd = host.root + "/tmp/ruva";
    o.env = {"RUVA_ROOT=" + host.root};
    std::string error;
    ASSERT_TRUE(session_start(app, nullptr, o, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(fill_board_one());
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "Press any key to continue !", 30));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, "rebuild the system NOW", 30));
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, "Rebuilding kernel completed.", 60));
    type_key(app, "x");
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(app.output.find("The root privilege is needed"), std::string::npos);
    struct stat st;
    for (const char *f :
         {"/usr/bin/ruvaadm", "/etc/conf/mdevice.d/q7a8", "/etc/conf/pack.d/q7a8/Driver.o", "/stand/unix"})
        EXPECT_EQ(stat((host.root + f).c_str(), &st), 0) << f;
    std::string space;
    std::ifstream in(host.root + "/etc/conf/pack.d/q7a8/space.c");
    space.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_NE(space.find("q7a8_boardType[MaxCard]={1,0,0,0};"), std::string::npos) << space;
}

// Root's demo on a host a user made boots nothing of it and leaves the host
// to its owner, whose own demo then works.
TEST_F(Tour, ADemoRootRanOnTheHostLeavesItToItsOwner)
{
    create_as_user({});
    // Root's demo runs nothing of the owner's: the boot refuses the kernel
    // image, which is the owner's, and the demo ends.
    SessionOptions o;
    o.program = prefix + "/bin/ruvahost";
    o.args = {"demo", host.root, "--at386term", prefix + "/bin/plain-console"};
    o.cwd = host.dir;
    std::string error;
    ASSERT_TRUE(session_start(app, nullptr, o, &error)) << error;
    ASSERT_TRUE(wait_exit(app, 30));
    EXPECT_EQ(app.exit_status, 1);
    EXPECT_NE(
        app.output.find("ruvahost: cannot boot: the kernel image " + host.root + "/stand/unix is not root's alone"),
        std::string::npos)
        << app.output;
    EXPECT_EQ(app.output.find(BOOTED), std::string::npos) << app.output;
    session_stop(app);
    app = Session{};
    ASSERT_NO_FATAL_FAILURE(start_demo());
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 30));
    EXPECT_EQ(app.exit_status, 0) << app.output;
    host.booted = false;
}

// The owner of a host laid out with --owner-not-root is an ordinary user
// there (as is any user of a host someone else owns, which the screens'
// tests run as).
TEST_F(Tour, WhoIsNotTheHostsSuperUserCannotSave)
{
    create_as_user({"--owner-not-root"});
    ASSERT_NO_FATAL_FAILURE(start_demo());
    ASSERT_NO_FATAL_FAILURE(configure_board_one());
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, NOT_ROOT));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 30));
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(app.output.find("rebuild the system NOW"), std::string::npos);
    EXPECT_EQ(output_count(app, REBOOT_QUESTION), 0);
    host.booted = false;
}

}  // namespace
