// Root's programs on a host another user made: root's ruvaadm and ruvainst
// run an idtool only when nobody but root can have put it in place (the
// file, a link's target, every directory above them); otherwise nothing of
// the user's runs, the box names the file that failed, and the registration
// or the rebuild is not done.  The same tree handed to root works.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/basic_save.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"
#include "tests/e2e/second_user.h"
#include "tests/packaging/run_tools.h"

namespace {

const char REGISTERED[] = "Press any key to continue !";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char REBUILT[] = "Rebuilding kernel completed.";
const char REBUILD_FAILED[] = "Rebuild kernel failed !!";
const char NOT_DONE[] = "RUVA Velmora Family driver registration not done !";
const char SCREEN_TITLE[] = "Velmora Family Basic Configuration";
const char *const IDTOOLS[] = {"idinstall", "idmknod", "idresadd", "idbuild", "idrebuild"};

// What stands where on the host before root's run.
enum class Plant {
    everything_users,   // the tree as the user made it, every idtool a script of the user's
    one_tool_users,     // the tree root's, idmknod a script of the user's
    bin_open_to_all,    // the tree root's, /etc/conf/bin writable by everyone
    link_to_users_dir,  // the tree root's, idmknod a link to a copy in a directory of the user's
    build_tool_users,   // the tree root's, idbuild a script of the user's: registration done, rebuild refused
    all_roots,          // the same tree handed to root: everything works as on root's own host
};

struct TrustCase {
    const char *name;
    Plant plant;
    const char *refused;  // the line naming the refused idtool; null: none refused
    const char *cause;    // the start of the line naming the file that failed (after the tree's
                          // directory when it begins with "@")
};

void PrintTo(const TrustCase &c, std::ostream *os)
{
    *os << c.name;
}

class RootTrustBase : public HostFileTest {
protected:
    int user = -1;

    void SetUp() override
    {
        std::string why;
        user = second_user(&why);
        if (user < 0)
            GTEST_SKIP() << why;
    }

    // The machine path of a host path.
    std::string at(const char *path) { return host_file(host, path); }

    // The file a script of the user's leaves behind when it runs.
    std::string marker() { return host.dir + "/ran-as"; }

    // Puts a script of the user's at the host path: it records the user it
    // ran as, and does what the idtool does not (nothing).
    void plant_script(const char *path)
    {
        std::string file = at(path);
        unlink(file.c_str());
        std::ofstream(file) << "#!/bin/sh\nid -u >> '" << marker() << "'\n";
        ASSERT_EQ(chmod(file.c_str(), 0755), 0);
        ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
    }

    // Gives root the tree's directory, its root and the idtools' path, as
    // an administrator taking the host over would.
    void hand_to_root()
    {
        for (const std::string &d : {host.dir, host.root, at("/etc"), at("/etc/conf"), at("/etc/conf/bin")})
            ASSERT_EQ(chown(d.c_str(), 0, 0), 0) << d;
        for (const char *tool : IDTOOLS) {
            std::string file = at((std::string("/etc/conf/bin/") + tool).c_str());
            ASSERT_EQ(lchown(file.c_str(), 0, 0), 0) << file;
        }
    }

    void plant(Plant p)
    {
        if (p == Plant::everything_users) {
            for (const char *tool : IDTOOLS)
                plant_script((std::string("/etc/conf/bin/") + tool).c_str());
            return;
        }
        hand_to_root();
        if (p == Plant::one_tool_users)
            plant_script("/etc/conf/bin/idmknod");
        if (p == Plant::bin_open_to_all) {
            ASSERT_EQ(chmod(at("/etc/conf/bin").c_str(), 0777), 0);
        }
        if (p == Plant::build_tool_users)
            plant_script("/etc/conf/bin/idbuild");
        if (p == Plant::link_to_users_dir) {
            // The user's build tree: a directory of the user's holding a
            // copy that belongs to root.
            std::string build = host.dir + "/build";
            ASSERT_EQ(mkdir(build.c_str(), 0755), 0);
            ASSERT_EQ(chown(build.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
            std::string tool = at("/etc/conf/bin/idmknod");
            std::string copy = build + "/idmknod";
            std::ifstream in(tool, std::ios::binary);
            std::ofstream(copy, std::ios::binary) << in.rdbuf();
            ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
            ASSERT_EQ(unlink(tool.c_str()), 0);
            ASSERT_EQ(symlink(copy.c_str(), tool.c_str()), 0);
        }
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

    // The line naming the file that failed, as the case gives it.
    std::string cause_of(const TrustCase &c) { return c.cause[0] == '@' ? host.dir + (c.cause + 1) : c.cause; }
};

class RootTrust : public RootTrustBase, public ::testing::WithParamInterface<TrustCase> {};

class RootTrustInstaller : public RootTrustBase {};

TEST_P(RootTrust, RootRunsNothingOfTheUsersAndSaysWhichFileFailed)
{
    const TrustCase &c = GetParam();
    ASSERT_TRUE(host_create_as_second_user(host, true)) << host.log;
    plant(c.plant);
    if (HasFatalFailure())
        return;
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    std::string node = read("/etc/conf/node.d/q7a8");
    std::string inittab = read("/etc/inittab");

    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU", 20));
    ASSERT_TRUE(wait_quiet(app));
    save_board_and_leave();
    bool registration_refused = c.plant != Plant::build_tool_users && c.plant != Plant::all_roots;
    if (registration_refused) {
        ASSERT_TRUE(wait_screen_text(app, NOT_DONE, 20));
        EXPECT_TRUE(wait_screen_text(app, c.refused, 1));
        EXPECT_TRUE(wait_screen_text(app, cause_of(c), 1));
        type_key(app, "x");
        ASSERT_TRUE(wait_exit(app, 20));
        // Nothing written: the files are all the old ones.
        EXPECT_EQ(read("/etc/conf/pack.d/q7a8/space.c"), space);
        EXPECT_EQ(read("/etc/conf/node.d/q7a8"), node);
        EXPECT_EQ(read("/etc/inittab"), inittab);
    } else {
        ASSERT_TRUE(wait_screen_text(app, REGISTERED, 30));
        type_key(app, "x");
        ASSERT_TRUE(wait_screen_text(app, REBUILD_QUESTION, 20));
        type_key(app, "y");
        if (c.refused != nullptr) {
            ASSERT_TRUE(wait_screen_text(app, REBUILD_FAILED, 30));
            EXPECT_TRUE(wait_screen_text(app, c.refused, 1));
            EXPECT_TRUE(wait_screen_text(app, cause_of(c), 1));
        } else {
            ASSERT_TRUE(wait_screen_text(app, REBUILT, 60));
            EXPECT_NE(read("/etc/conf/node.d/q7a8").find("ttye18"), std::string::npos);
        }
        for (int i = 0; i < 4 && !session_exited(app); i++) {
            wait_quiet(app, 300, 10);
            type_key(app, "x");
        }
        ASSERT_TRUE(wait_exit(app, 20));
        EXPECT_NE(read("/etc/conf/pack.d/q7a8/space.c").find("q7a8_baseAddr[MaxCard] = {0x180,"), std::string::npos);
    }
    EXPECT_EQ(access(marker().c_str(), F_OK), -1) << "a program of the user's ran as root";
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RootTrust,
    ::testing::Values(
        TrustCase{"UsersTree", Plant::everything_users, "Not run: /etc/conf/bin/idresadd is not root's alone !",
                  "@: owned by user "},
        TrustCase{"UsersIdtool", Plant::one_tool_users, "Not run: /etc/conf/bin/idmknod is not root's alone !",
                  "/etc/conf/bin/idmknod: owned by user "},
        TrustCase{"BinWritableByAll", Plant::bin_open_to_all, "Not run: /etc/conf/bin/idresadd is not root's alone !",
                  "/etc/conf/bin: writable by others"},
        TrustCase{"LinkIntoUsersBuildTree", Plant::link_to_users_dir,
                  "Not run: /etc/conf/bin/idmknod is not root's alone !", "@/build: owned by user "},
        TrustCase{"UsersBuildTool", Plant::build_tool_users, "Not run: /etc/conf/bin/idbuild is not root's alone !",
                  "/etc/conf/bin/idbuild: owned by user "},
        TrustCase{"HandedToRoot", Plant::all_roots, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<TrustCase> &info) { return std::string(info.param.name); });

// ruvainst, run by root from the unpacked package of a host another user
// made, installs nothing with that user's idtools: the first installation's
// registration is refused whole and the run ends with 1.
TEST_F(RootTrustInstaller, FirstInstallationOnAUsersTreeRunsNothingOfTheirs)
{
    if (ruvainst_path().empty())
        GTEST_SKIP() << "ruvainst is not built";
    ASSERT_TRUE(host_create_as_second_user(host, false)) << host.log;
    for (const char *tool : IDTOOLS)
        plant_script((std::string("/etc/conf/bin/") + tool).c_str());
    // The unpacked package root's (the installer refuses any other), the
    // idtools still the user's.
    for (const auto &e : std::filesystem::recursive_directory_iterator(at("/tmp/ruva")))
        ASSERT_EQ(lchown(e.path().c_str(), 0, 0), 0) << e.path();
    ASSERT_EQ(lchown(at("/tmp/ruva").c_str(), 0, 0), 0);
    SessionOptions opts;
    opts.program = ruvainst_path();
    opts.cwd = at("/tmp/ruva");
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE, 20));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, NOT_DONE, 20));
    EXPECT_TRUE(wait_screen_text(app, "Not run: /etc/conf/bin/idinstall is not root's alone !", 1));
    type_key(app, "x");
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 1);
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8")) << "the package was installed";
    EXPECT_EQ(access(marker().c_str(), F_OK), -1) << "a program of the user's ran as root";
}

// Root's boot of a host executes the host's kernel image (/stand/unix) to
// read what it holds: only when the image and every directory above it are
// root's alone.  Otherwise the boot is refused, names the file that failed,
// and nothing of the image runs; a host root made boots as before.
struct KernelCase {
    const char *name;
    const char *cause;  // after the tree's directory: the file that failed and why
};

void PrintTo(const KernelCase &c, std::ostream *os)
{
    *os << c.name;
}

class RootBootTrust : public RootTrustBase, public ::testing::WithParamInterface<KernelCase> {
protected:
    // Gives root the tree's directories down to /stand, as hand_to_root
    // does for the idtools' path.
    void hand_stand_to_root()
    {
        for (const std::string &d : {host.dir, host.root, at("/stand")})
            ASSERT_EQ(chown(d.c_str(), 0, 0), 0) << d;
    }

    // Puts a kernel image of the user's at /stand/unix: a program (the image
    // is run from a descriptor, which a script cannot be) that records the
    // user it ran as.
    void plant_image()
    {
        std::string source = host.dir + "/unix.c";
        std::ofstream(source) << "#include <stdio.h>\n#include <unistd.h>\nint main(void) {\n"
                              << "    FILE *f = fopen(\"" << marker() << "\", \"a\");\n"
                              << "    if (f) fprintf(f, \"%d\\n\", (int)getuid());\n    return 0;\n}\n";
        std::string image = at("/stand/unix");
        unlink(image.c_str());
        RunResult r = run({"cc", "-o", image, source});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        unlink(source.c_str());
        ASSERT_EQ(chmod(image.c_str(), 0755), 0);
        ASSERT_EQ(chown(image.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
    }
};

TEST_P(RootBootTrust, RootsBootRunsNoKernelImageOfTheUsers)
{
    const KernelCase &c = GetParam();
    ASSERT_TRUE(host_create_as_second_user(host, true)) << host.log;
    std::string name = c.name;
    if (name == "UsersTree") {
        plant_image();
    } else if (name == "UsersImage") {
        hand_stand_to_root();
        plant_image();
    } else {
        // The tree and the image root's, /stand open to everyone.
        hand_stand_to_root();
        plant_image();
        ASSERT_EQ(chown(at("/stand/unix").c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(at("/stand/unix").c_str(), 0755), 0);
        ASSERT_EQ(chmod(at("/stand").c_str(), 0777), 0);
    }
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(host_boot(host)) << host.log;
    std::string cause = host.dir + c.cause;
    EXPECT_NE(host.log.find("ruvahost: cannot boot: the kernel image " + at("/stand/unix") + " is not root's alone (" +
                            cause),
              std::string::npos)
        << host.log;
    EXPECT_EQ(access(marker().c_str(), F_OK), -1) << "a program of the user's ran as root";
    EXPECT_FALSE(exists("/.ruvahost/up")) << "the host was taken as booted";
}

INSTANTIATE_TEST_SUITE_P(Trees, RootBootTrust,
                         ::testing::Values(KernelCase{"UsersTree", ": owned by user "},
                                           KernelCase{"UsersImage", "/root/stand/unix: owned by user "},
                                           KernelCase{"StandWritableByAll", "/root/stand: writable by others"}),
                         [](const ::testing::TestParamInfo<KernelCase> &info) { return std::string(info.param.name); });

// The same boot of a host root made (its kernel image root's) works.
TEST_F(RootTrustInstaller, RootsBootOfItsOwnHostRunsTheKernelImage)
{
    ASSERT_TRUE(host_create(host, true)) << host.log;
    ASSERT_TRUE(host_boot(host)) << host.log;
    EXPECT_TRUE(exists("/.ruvahost/up"));
}

}  // namespace
