// packaging/deps as a user without root meets it: with sudo it installs
// what is missing and says so; without sudo, or without apt-get, it says
// once, in one line, what to run, and runs nothing.  The commands it would
// run (id, sudo, apt-get) are stand-ins in a PATH of their own, in which the
// build's programs (g++, cmake, ninja ...) are missing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/packaging/run_tools.h"

namespace {

struct DepsCase {
    const char *name;
    bool sudo;     // a sudo in PATH
    bool apt_get;  // an apt-get in PATH
    int status;
    const char *says;  // the one line of standard error begins so
};

void PrintTo(const DepsCase &c, std::ostream *os)
{
    *os << c.name;
}

class Deps : public ::testing::TestWithParam<DepsCase> {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = make_temp_dir("deps");
        ASSERT_FALSE(dir.empty());
    }

    void TearDown() override { remove_temp_dir(dir); }

    // A stand-in command that appends its name and arguments to the log.
    void stand_in(const std::string &name, const std::string &body)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >>'" << dir << "/log'\n" << body;
        chmod(path.c_str(), 0755);
    }

    std::string log()
    {
        std::ifstream in(dir + "/log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_P(Deps, SaysOnceWhatItDoesOrWhatToRun)
{
    const DepsCase &c = GetParam();
    stand_in("id", "echo 1000\n");
    if (c.sudo)
        stand_in("sudo", "exit 0\n");
    if (c.apt_get)
        stand_in("apt-get", "exit 0\n");
    RunResult r = run({"/bin/bash", std::string(RUVA_SOURCE_DIR) + "/packaging/deps", "build"}, {"PATH=" + dir});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.compare(0, strlen(c.says), c.says), 0) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line:\n" << r.err;
    EXPECT_NE(r.err.find("ninja-build"), std::string::npos) << r.err;
    if (c.sudo && c.apt_get) {
        EXPECT_NE(log().find("sudo apt-get install -y -q --no-install-recommends "), std::string::npos) << log();
    } else {
        EXPECT_EQ(log().find("apt-get"), std::string::npos) << "ran " << log();
        EXPECT_EQ(r.err.find("installing"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Users, Deps,
                         ::testing::Values(DepsCase{"WithSudo", true, true, 0, "deps: installing "},
                                           DepsCase{"WithoutSudo", false, true, 1,
                                                    "deps: not root and no sudo; as root run: apt-get install "},
                                           DepsCase{"WithoutAptGet", true, false, 1,
                                                    "deps: no apt-get here; install these Debian packages: "}),
                         [](const ::testing::TestParamInfo<DepsCase> &info) { return std::string(info.param.name); });

}  // namespace
