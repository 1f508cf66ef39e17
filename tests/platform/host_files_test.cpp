// Host files opened, looked at, removed and replaced inside the host root:
// links with absolute targets, ".." past the root and chains of links never
// lead out, with openat2 and with the component walk alike; safe creation of
// the programs' output files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/command.h"
#include "platform/file_replace.h"
#include "platform/host.h"

namespace {

// A temporary directory holding the host root "root" and a file outside it.
class HostFiles : public ::testing::TestWithParam<bool> {
protected:
    std::string dir;
    std::string root;

    void SetUp() override
    {
        char tmpl[] = "/tmp/ruva-hostfiles-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        root = dir + "/root";
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/etc").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/tmp").c_str(), 01777), 0);
        put(dir + "/outside", "outside\n");
        setenv("RUVA_ROOT", root.c_str(), 1);
        host_force_component_walk = GetParam();
    }

    void TearDown() override
    {
        host_force_component_walk = false;
        unsetenv("RUVA_ROOT");
        ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    static void put(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

    static std::string get(const std::string &path)
    {
        std::ifstream in(path);
        if (!in.is_open())
            return "<missing>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Reads the host path through host_open; "<refused>" when it fails.
    static std::string host_get(const std::string &path)
    {
        int fd = host_open(path, O_RDONLY);
        if (fd < 0)
            return "<refused>";
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        close(fd);
        return n < 0 ? "<refused>" : std::string(buf, static_cast<size_t>(n));
    }
};

TEST_P(HostFiles, LinksAndDotDotStayInsideTheRoot)
{
    put(root + "/outside", "inside\n");
    put(root + "/etc/inittab", "inittab\n");
    // Absolute targets mean the host's "/", ".." stops at the root.
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (root + "/etc/abs").c_str()), 0);
    ASSERT_EQ(symlink("../../../../outside", (root + "/etc/up").c_str()), 0);
    ASSERT_EQ(symlink("/etc/inittab", (root + "/etc/chain1").c_str()), 0);
    ASSERT_EQ(symlink("chain1", (root + "/etc/chain2").c_str()), 0);
    ASSERT_EQ(symlink("/", (root + "/etc/top").c_str()), 0);
    ASSERT_EQ(symlink("loop", (root + "/etc/loop").c_str()), 0);
    const std::pair<const char *, const char *> cases[] = {
        {"/etc/inittab", "inittab\n"},
        {"/../../outside", "inside\n"},
        {"/etc/../../outside", "inside\n"},
        {"/etc/up", "inside\n"},
        {"/etc/chain2", "inittab\n"},
        {"/etc/top/etc/inittab", "inittab\n"},
        {"/etc/top/../../outside", "inside\n"},
        {"/etc/abs", "<refused>"},  // leads to ROOT/<dir>/outside, which is not there
        {"/etc/loop", "<refused>"},
        {"/etc/missing", "<refused>"},
    };
    for (const auto &[path, text] : cases)
        EXPECT_EQ(host_get(path), text) << path;
    EXPECT_EQ(get(dir + "/outside"), "outside\n");

    std::string resolved;
    ASSERT_EQ(host_resolve_links("/etc/chain2", &resolved), 0);
    EXPECT_EQ(resolved, "/etc/inittab");
    struct stat st;
    ASSERT_EQ(host_lstat("/etc/up", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(host_stat("/etc/up", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(host_unlink("/etc/up"), 0);
    EXPECT_EQ(get(root + "/outside"), "inside\n");
}

TEST_P(HostFiles, ReplacementThroughALinkReplacesItsTargetInsideTheRoot)
{
    ASSERT_EQ(system(("mkdir -p '" + root + dir + "'").c_str()), 0);
    put(root + dir + "/outside", "inside counterpart\n");
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (root + "/etc/inittab").c_str()), 0);
    ASSERT_EQ(symlink("../../../../../outside", (root + "/etc/kernel").c_str()), 0);
    put(root + "/outside", "relative target\n");

    EXPECT_EQ(file_replace_data("/etc/inittab", "new inittab\n", 12), 0);
    EXPECT_EQ(file_replace_data("/etc/kernel", "new kernel\n", 11), 0);
    EXPECT_EQ(get(dir + "/outside"), "outside\n");
    EXPECT_EQ(get(root + dir + "/outside"), "new inittab\n");
    EXPECT_EQ(get(root + "/outside"), "new kernel\n");
    struct stat st;
    ASSERT_EQ(lstat((root + "/etc/inittab").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A link whose target is not there inside the root is refused.
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (root + "/etc/space.c").c_str()), 0);
    unlink((root + dir + "/outside").c_str());
    EXPECT_EQ(file_replace_data("/etc/space.c", "x", 1), -1);
    EXPECT_EQ(get(dir + "/outside"), "outside\n");
}

TEST_P(HostFiles, RelativePathsFollowTheCurrentDirectoryInsideTheRoot)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(host_chdir("/etc"), 0);
    put(root + "/etc/Master", "master\n");
    ASSERT_EQ(symlink("/etc/Master", (root + "/etc/link").c_str()), 0);
    EXPECT_EQ(host_get("Master"), "master\n");
    EXPECT_EQ(host_get("link"), "master\n") << "an absolute target means the root";
    EXPECT_EQ(host_get("../../../outside"), "<refused>");
    EXPECT_EQ(file_replace_data("Master", "new\n", 4), 0);
    EXPECT_EQ(get(root + "/etc/Master"), "new\n");
    ASSERT_EQ(chdir(old), 0);
}

TEST_P(HostFiles, OutputFilesAreCreatedNewAndTrapsRefused)
{
    std::string victim = dir + "/outside";
    // A stale file of our own is replaced by a new one.
    put(root + "/tmp/log.ruva", "stale\n");
    int fd = create_output_file("/tmp/log.ruva");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "new\n", 4), 4);
    close(fd);
    EXPECT_EQ(get(root + "/tmp/log.ruva"), "new\n");
    struct stat st;
    ASSERT_EQ(stat((root + "/tmp/log.ruva").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Whatever else stands at the name is refused at once.
    ASSERT_EQ(link(victim.c_str(), (root + "/tmp/err").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (root + "/tmp/er1").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/tmp/fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkdir((root + "/tmp/dir").c_str(), 0777), 0);
    for (const char *name : {"/tmp/err", "/tmp/er1", "/tmp/fifo", "/tmp/dir"}) {
        EXPECT_EQ(create_output_file(name), -1) << name;
        EXPECT_EQ(lstat((root + name).c_str(), &st), 0) << name;
    }
    EXPECT_EQ(get(victim), "outside\n");
    // The clean-up takes our own file and a link as itself, never a hard link.
    EXPECT_EQ(remove_own_file("/tmp/log.ruva"), 0);
    EXPECT_EQ(remove_own_file("/tmp/err"), -1);
    EXPECT_EQ(remove_own_file("/tmp/er1"), 0);
    EXPECT_EQ(get(victim), "outside\n");
}

INSTANTIATE_TEST_SUITE_P(Resolution, HostFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "ComponentWalk" : "Openat2");
                         });

}  // namespace
