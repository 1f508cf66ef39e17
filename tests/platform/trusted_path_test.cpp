// The walk that decides whether a root run may start a program: each kind of
// step another user could control (an owner, a write bit, a link's target,
// a ".." after a link) and the system's own programs, which pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/command.h"
#include "platform/trusted_path.h"

namespace {

// A private directory under /tmp (root's and sticky), removed at the end.
class TrustedPath : public ::testing::Test {
protected:
    // Path of the running case's directory; program() and the expected failing steps are built
    // from it.
    std::string dir;

    void SetUp() override
    {
        char name[] = "/tmp/ruva-trust-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        // mkdtemp makes the directory 0700. With 0755 other users can look in but not write, so
        // the directory itself adds no failing step to the walk.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    }

    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed removal does not fail the
        // case. Links are removed as links, their targets untouched by that step.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Makes an executable file at the path inside dir.
    std::string program(const std::string &name, mode_t mode = 0755)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        // Creating the file gives it no execute bit and cuts its mode by the umask; chmod sets the
        // exact bits, such as the 0757 and 0775 the cases below depend on.
        chmod(path.c_str(), mode);
        return path;
    }
};

TEST(TrustedPathSystem, ProgramsOfTheSystemPassAndMissingOnesAreLeftToExec)
{
    TrustFailure f;
    EXPECT_EQ(check_trusted_program_always("/bin/sh", &f), 0) << f.path << ": " << f.reason;
    EXPECT_EQ(check_trusted_program_always("/usr/bin/../bin/true", &f), 0) << f.path << ": " << f.reason;
    // A missing program gives 0: the check objects only to what it finds, and exec reports the
    // absence.
    EXPECT_EQ(check_trusted_program_always("/usr/bin/no-such-program-here", &f), 0);
    EXPECT_EQ(check_trusted_program_always("/usr/bin", &f), -1) << "a directory is no program";
    EXPECT_EQ(check_trusted_program_always("/", &f), -1);
}

// Every case needs files of root's and of another user: only root can make
// them.
TEST_F(TrustedPath, EachStepAnotherUserControlsIsNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: makes files of another user";
    // The number is also spelled out in the expected reasons, "owned by user 65534", so both must
    // change together.
    const uid_t other = 65534;
    std::string good = program("good");
    std::string theirs = program("theirs");
    ASSERT_EQ(chown(theirs.c_str(), other, other), 0);
    // One foreign write bit per file, others' here and the group's in the next, so that each case
    // can have only one reason.
    std::string open_file = program("open", 0757);
    std::string group_file = program("group", 0775);
    std::string sub = dir + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
    // The umask cuts the mode given to mkdir: under 022, 0777 becomes 0755 and the directory would
    // pass as trusted.
    ASSERT_EQ(chmod(sub.c_str(), 0777), 0);
    std::string sticky = dir + "/sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    // The sticky bit keeps users from renaming or removing entries they do not own, so root's tool
    // inside still passes although everyone may write here.
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    std::string in_sub = sub + "/tool";
    std::ofstream(in_sub) << "x";
    chmod(in_sub.c_str(), 0755);
    std::string in_sticky = sticky + "/tool";
    std::ofstream(in_sticky) << "x";
    chmod(in_sticky.c_str(), 0755);
    std::string users_dir = dir + "/users";
    ASSERT_EQ(mkdir(users_dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(users_dir.c_str(), other, other), 0);
    std::string users_tool = users_dir + "/tool";
    std::ofstream(users_tool) << "x";
    // The tool is root's and not writable by others, so only its directory can be the failing
    // step.
    chmod(users_tool.c_str(), 0755);
    ASSERT_EQ(symlink(users_tool.c_str(), (dir + "/to-users").c_str()), 0);
    ASSERT_EQ(symlink("good", (dir + "/to-good").c_str()), 0);
    // Shortened as text, this target is just "good" and would pass. The walk must really enter
    // users, whose owner could swap it for a link that sends ".." elsewhere.
    ASSERT_EQ(symlink("users/../good", (dir + "/through-users").c_str()), 0);
    std::string their_link = dir + "/their-link";
    ASSERT_EQ(symlink("good", their_link.c_str()), 0);
    // lchown changes the link itself; chown would follow it, give away "good" and break the
    // trusted cases.
    ASSERT_EQ(lchown(their_link.c_str(), other, other), 0);
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);

    struct Case {
        std::string path;
        std::string failed;  // "" when trusted
        const char *reason;
    } cases[] = {
        {good, "", ""},
        {dir + "/to-good", "", ""},
        {in_sticky, "", ""},
        {theirs, theirs, "owned by user 65534"},
        {open_file, open_file, "writable by others"},
        {group_file, group_file, "writable by its group"},
        {in_sub, sub, "writable by others"},
        {dir + "/to-users", users_dir, "owned by user 65534"},
        {dir + "/through-users", users_dir, "owned by user 65534"},
        {their_link, their_link, "owned by user 65534"},
        {dir + "/loop", dir + "/loop", "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        TrustFailure f;
        int r = check_trusted_program_always(c.path, &f);
        if (c.failed.empty()) {
            EXPECT_EQ(r, 0) << f.path << ": " << f.reason;
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(f.path, c.failed);
            EXPECT_EQ(f.reason, c.reason);
        }
    }

    // The runner refuses an untrusted program unstarted, and says which.
    std::string marker = dir + "/ran";
    // Rewriting the file keeps its owner and mode, so it stays executable and untrusted; if it
    // were started, it would leave the marker behind.
    std::ofstream(theirs) << "#!/bin/sh\ntouch '" << marker << "'\n";
    CommandSpec spec;
    spec.argv = {theirs};
    EXPECT_EQ(run_command(spec), COMMAND_UNTRUSTED);
    EXPECT_EQ(last_untrusted_program.path, theirs);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    spec.argv = {good};
    EXPECT_EQ(run_command(spec), 0);
    // A run of a trusted program leaves no earlier refusal on record.
    EXPECT_TRUE(last_untrusted_program.path.empty());
}

}  // namespace
