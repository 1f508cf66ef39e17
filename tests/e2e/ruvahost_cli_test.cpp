// ruvahost's command line as users expect it: --help and -h print the usage
// on standard output with status 0, --version is answered, a mistake is
// named in one line on standard error with status 2 and nothing is done,
// options stand before or after the directory, and create says why it
// cannot make a directory.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/packaging/run_tools.h"

namespace {

// The number of lines of a text.
size_t line_count(const std::string &text)
{
    // Counts line ends and not pieces of text, so "a" gives 0 and "a\n" gives 1. A message
    // expected to be one line must therefore also end its line.
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

using RuvahostCommandLine = E2eTest;

// Answers the user asked for belong on standard output, so that they can be piped; standard error
// has to stay empty.
TEST_F(RuvahostCommandLine, HelpAndVersionAnswerOnStandardOutput)
{
    for (const char *word : {"--help", "-h"}) {
        SCOPED_TRACE(word);
        RunResult r = run({ruvahost_path(), word});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Compares the first 29 characters, the length of the quoted text, so the usage must open
        // the output with nothing before it.
        EXPECT_EQ(r.out.compare(0, 29, "usage: ruvahost create DIR [-"), 0) << r.out;
        for (const char *cmd : {"create", "boot", "halt", "reboot", "status", "demo"})
            EXPECT_NE(r.out.find(std::string("ruvahost ") + cmd + " DIR"), std::string::npos) << cmd;
    }
    RunResult v = run({ruvahost_path(), "--version"});
    EXPECT_EQ(v.status, 0);
    // The version macro is a string literal that the compiler joins with its neighbours, so the
    // whole line is compared, line end included.
    EXPECT_EQ(v.out, "ruvahost " RUVA_VERSION "\n");
    EXPECT_EQ(v.err, "");
}

TEST_F(RuvahostCommandLine, EveryMistakeIsNamedInOneLineWithStatusTwo)
{
    // The directory has to be a proper host, or commands such as boot could fail for a reason
    // other than the mistake under test.
    ASSERT_TRUE(start_host(true));
    const std::string &dir = host.root;
    struct Case {
        std::vector<std::string> args;
        std::string named;  // what the error line says
    };
    // The values for --watch cover no digits at all, digits followed by a letter, a negative
    // number, zero, and 99999999999, which is beyond the 2147483647 a 32-bit process id can hold.
    // The others misplace a command, an option, a value or an argument.
    const Case cases[] = {
        {{"frob", dir}, "unknown command 'frob'"},
        {{"--frob"}, "unknown option '--frob'"},
        {{"boot", dir, "--frob"}, "boot: unknown option '--frob'"},
        {{"halt", dir, "--watch", "1"}, "halt: unknown option '--watch'"},
        {{"boot", dir, "--watch", "abc"}, "--watch takes a process id (1 or more), not 'abc'"},
        {{"boot", dir, "--watch", "12x"}, "not '12x'"},
        {{"boot", dir, "--watch", "-5"}, "not '-5'"},
        {{"boot", dir, "--watch", "0"}, "not '0'"},
        {{"boot", dir, "--watch", "99999999999"}, "not '99999999999'"},
        {{"reboot", dir, "--watch"}, "reboot: --watch needs a value"},
        {{"status", dir, "other"}, "status: unexpected argument 'other'"},
        {{"create"}, "create: no host directory given"},
        {{"create", "--installed=yes", "/tmp/x"}, "create: --installed takes no value"},
        {{"--help", "boot"}, "--help takes nothing after it"},
    };
    // The words of each command line are joined for the trace, so a failure shows which one it
    // belongs to.
    for (const Case &c : cases) {
        std::string words;
        for (const std::string &a : c.args)
            words += a + " ";
        SCOPED_TRACE(words);
        // The function literal puts the program's path before the words of the case and is called
        // on the spot.
        RunResult r = run([&] {
            std::vector<std::string> argv{ruvahost_path()};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            return argv;
        }());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(line_count(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.compare(0, 10, "ruvahost: "), 0) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    // None of them booted the host.
    RunResult status = run({ruvahost_path(), "status", dir});
    // Status 3 is what the status command gives for a host that is not running, although several
    // cases were boot commands.
    EXPECT_EQ(status.status, 3) << status.out;
}

TEST_F(RuvahostCommandLine, OptionsStandBeforeOrAfterTheDirectory)
{
    ASSERT_TRUE(start_host(false));  // only for its directory and clean-up
    std::string made = host.dir + "/options-first";
    RunResult create = run({ruvahost_path(), "create", "--installed", made});
    ASSERT_EQ(create.status, 0) << create.err;
    struct stat st;
    // The kernel file is there only if --installed was understood as an option, even though it
    // stands before the directory.
    EXPECT_EQ(stat((made + "/stand/unix").c_str(), &st), 0) << "--installed before DIR was not taken";
    // The test's own process is watched because it is certain to be alive for as long as the host
    // runs.
    std::string pid = std::to_string(getpid());
    RunResult boot = run({ruvahost_path(), "boot", "--watch", pid, made});
    EXPECT_EQ(boot.status, 0) << boot.err;
    // The same option in its other form, joined to its value by an equals sign and placed after
    // the directory.
    RunResult reboot = run({ruvahost_path(), "reboot", made, "--watch=" + pid});
    EXPECT_EQ(reboot.status, 0) << reboot.err;
    // Halted explicitly, because this host was made by the test itself and is not the one that the
    // fixture started.
    EXPECT_EQ(run({ruvahost_path(), "halt", made}).status, 0);
    reap_adopted();
}

TEST_F(RuvahostCommandLine, CreateSaysWhyItCannotMakeTheDirectory)
{
    struct Case {
        std::string dir;
        std::string why;
    };
    // Three different obstacles: a file system that takes no new directories, a path that is
    // already a file, and the root directory, which is refused outright.
    const Case cases[] = {
        {"/proc/ruva-host", "cannot make /proc/ruva-host: /proc takes no new directories"},
        {"/etc/passwd", "/etc/passwd exists and is not a directory"},
        {"/", "refusing to lay out a host at /"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dir);
        RunResult r = run({ruvahost_path(), "create", c.dir});
        // The command line itself is correct here, so the status is 1 and not the 2 that marks a
        // mistake in usage.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(line_count(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

}  // namespace
