// End-to-end tests of ruvadiag: its command line, and its status and
// metrics of a booted test host against what the monitor shows of the same
// ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/packaging/run_tools.h"

namespace {

// Runs ruvadiag with the arguments and extra settings.
RunResult diag(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv = {ruvadiag_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env);
}

// Number of lines of a text.
int line_count(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

struct CommandLineCase {
    std::vector<std::string> args;
    int status;
    const char *out;  // what standard output holds ("" : nothing)
    const char *err;  // what the one line on standard error holds ("" : nothing)
};

// The program's own options and the choice of subcommand, without a host.
TEST(DiagCommandLine, OptionsAndUsageErrors)
{
    const CommandLineCase cases[] = {
        {{"--help"}, 0, "Usage: ruvadiag COMMAND", ""},
        {{"-h"}, 0, "metrics [--textfile DIR]", ""},
        {{"--version"}, 0, "ruvadiag 1.7\n", ""},
        {{}, 2, "", "ruvadiag: no command given"},
        {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        {{"-x", "status"}, 2, "", "unknown option '-x'"},
        {{"stat"}, 2, "", "unknown command 'stat'"},
        {{"STATUS"}, 2, "", "unknown command 'STATUS'"},
    };
    for (const CommandLineCase &c : cases) {
        std::string name = "ruvadiag";
        for (const std::string &a : c.args)
            name += " " + a;
        RunResult r = diag(c.args);
        EXPECT_EQ(r.status, c.status) << name << "\n" << r.err;
        if (*c.out)
            EXPECT_NE(r.out.find(c.out), std::string::npos) << name << "\n" << r.out;
        else
            EXPECT_EQ(r.out, "") << name;
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << name << "\n" << r.err;
            EXPECT_EQ(line_count(r.err), 1) << name << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err, "") << name;
        }
    }
}

}  // namespace
