// The installer's copy of package files into place: content and permission
// bits taken from the source, and a target left alone when the copy cannot
// be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/installer.h"

namespace {

// Each test gets its own new directory under /tmp, which TearDown deletes with everything in it. A
// test writes its source and target files there with chosen modes, calls copy_package_file, and
// reads the target back through read and mode. The helpers take bare names and resolve them with
// path, so nothing outside that directory is touched.
class CopyPackageFile : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/ruva-install-XXXXXX";
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string path(const char *name) { return dir + "/" + name; }

    void write(const char *name, const std::string &text, mode_t mode)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // chmod, which sets the mode regardless of the umask.
        std::ofstream(path(name), std::ios::binary) << text;
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
    }

    std::string read(const char *name)
    {
        std::ifstream in(path(name), std::ios::binary);
        // The marker keeps a missing file distinct from an empty one, which reads as "".
        if (!in)
            return "<missing>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    mode_t mode(const char *name)
    {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

TEST_F(CopyPackageFile, NewTargetGetsContentAndModeOfTheSource)
{
    // The explicit length, 6 + 1 + 4 + 1 = 12, keeps the bytes after the embedded NUL.
    std::string data("binary\0data\n", 12);
    write("ruvaadm", data, 0755);
    ASSERT_EQ(copy_package_file(path("ruvaadm"), path("target")), 0);
    EXPECT_EQ(read("target"), data);
    EXPECT_EQ(mode("target"), 0755u);
}

TEST_F(CopyPackageFile, ExistingTargetIsReplacedWhole)
{
    write("Driver.o", "new", 0644);
    // Longer than "new" and with another mode, so a leftover tail or a kept 0600 would show.
    write("target", "a much longer old driver object", 0600);
    ASSERT_EQ(copy_package_file(path("Driver.o"), path("target")), 0);
    EXPECT_EQ(read("target"), "new");
    EXPECT_EQ(mode("target"), 0644u);
}

TEST_F(CopyPackageFile, EmptySourceGivesEmptyTarget)
{
    write("empty", "", 0644);
    write("target", "old", 0644);
    ASSERT_EQ(copy_package_file(path("empty"), path("target")), 0);
    EXPECT_EQ(read("target"), "");
}

TEST_F(CopyPackageFile, FailuresLeaveTheTargetAsItWas)
{
    write("target", "old", 0644);
    ASSERT_EQ(mkdir(path("subdir").c_str(), 0755), 0);
    write("source", "new", 0755);
    // A missing source, a source that is a directory, a target directory
    // that does not exist, a target that is a directory.
    EXPECT_EQ(copy_package_file(path("missing"), path("target")), -1);
    EXPECT_EQ(copy_package_file(path("subdir"), path("target")), -1);
    EXPECT_EQ(read("target"), "old");
    EXPECT_EQ(copy_package_file(path("source"), path("nodir/target")), -1);
    EXPECT_EQ(copy_package_file(path("source"), path("subdir")), -1);
    struct stat st;
    ASSERT_EQ(stat(path("subdir").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
