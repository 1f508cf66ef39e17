// End-to-end tests of the demonstration (ruvahost demo): it boots the host,
// runs ruvaadm in the console adapter and, when the kernel of the host
// changed meanwhile, asks whether to reboot and run ruvaadm again; that
// question takes one key, as the programs' own questions do.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"

namespace {

const std::string TITLE = "RUVA Velmora Family Administration Utility (Ver. 1.7)";
const std::string QUESTION = "Reboot the host now and run ruvaadm again? [y/n]";
const std::string BOOTED = "ruvahost: booted; q7a8 loaded";

// Occurrences of text in the program's raw output.
int occurrences(const Session &s, std::string_view text)
{
    int n = 0;
    for (size_t at = s.output.find(text); at != std::string::npos; at = s.output.find(text, at + text.size()))
        n++;
    return n;
}

// Waits until text occurs count times in the raw output.
bool wait_occurrences(Session &s, std::string_view text, int count, double seconds = 20.0)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (occurrences(s, text) < count) {
        if (std::chrono::steady_clock::now() > until || session_exited(s))
            return occurrences(s, text) >= count;
        session_pump(s, 50);
    }
    return true;
}

// Starts ruvahost demo on the test's installed host.
class Demo : public E2eTest {
protected:
    bool start_demo()
    {
        if (!start_host(true))
            return false;
        SessionOptions o;
        o.program = ruvahost_path();
        o.args = {"demo", host.root};
        return start_program(o);
    }

    // Leaves ruvaadm with a kernel change pending, so that the demo asks.
    void leave_with_pending_rebuild()
    {
        std::ofstream(host_file(host, "/etc/conf/.rebuild")).put('\n');
        type_key(app, keys::esc);
    }
};

TEST_F(Demo, RebootQuestionTakesOneKeyAndRunsTheProgramAgain)
{
    ASSERT_TRUE(start_demo());
    ASSERT_TRUE(wait_occurrences(app, TITLE, 1));
    leave_with_pending_rebuild();
    ASSERT_TRUE(wait_occurrences(app, QUESTION, 1));
    type_key(app, "x");  // not an answer: ignored
    session_pump(app, 300);
    EXPECT_EQ(occurrences(app, BOOTED), 1);
    type_key(app, "y");  // no Enter
    ASSERT_TRUE(wait_occurrences(app, BOOTED, 2)) << "the answer y alone did not reboot the host";
    ASSERT_TRUE(wait_occurrences(app, TITLE, 2));
    struct stat st;
    EXPECT_NE(lstat(host_file(host, "/etc/conf/.rebuild").c_str(), &st), 0) << "the reboot did not rebuild the kernel";
    type_key(app, keys::esc);  // nothing pending now: the demo ends
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(occurrences(app, QUESTION), 1);
    EXPECT_NE(lstat(host_file(host, "/.ruvahost/up").c_str(), &st), 0) << "the demo left the host up";
}

TEST_F(Demo, AnswerNoHaltsTheHostAndEnds)
{
    ASSERT_TRUE(start_demo());
    ASSERT_TRUE(wait_occurrences(app, TITLE, 1));
    leave_with_pending_rebuild();
    ASSERT_TRUE(wait_occurrences(app, QUESTION, 1));
    type_key(app, "N");
    ASSERT_TRUE(wait_exit(app, 20)) << "the answer N alone did not end the demo";
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(occurrences(app, BOOTED), 1);
    EXPECT_NE(app.output.find("the host is halted"), std::string::npos);
    struct stat st;
    EXPECT_NE(lstat(host_file(host, "/.ruvahost/up").c_str(), &st), 0);
}

}  // namespace
