// How the console adapter leaves a real terminal (a pane of a private tmux
// server, a shell's command line in it): ended by a signal, the shell's
// prompt comes on a clean screen with the cursor shown; q or Ctrl-C leave
// the notice of the size needed; a command that cannot run is told on
// standard error, and the screen is left as it was.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/tools/tmux_server.h"

namespace {

// The adapter in a pane, started from a shell's command line.
class At386termEnding : public TmuxTest {
protected:
    // Starts a pane of rows by cols running the shell command line.
    void start_pane(int rows, int cols, const std::string &command_line)
    {
        unlink((dir + "/pid").c_str());
        std::string out;
        ASSERT_EQ(
            tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), command_line}, &out), 0)
            << out;
    }

    // The shell command line that runs at386term with the probe in mode
    // (its process id in the file pid), then prints "status" and the exit
    // status as a prompt would stand, and stays.
    std::string adapter_then_prompt(const std::string &mode)
    {
        return "sh -c 'echo $$ >" + dir + "/pid; exec " + at386term_path() + " -- " + PROBE_PATH + " " + mode +
               "'; printf 'status %s' $?; sleep 60";
    }

    // Returns the process id of at386term in the pane (0 until it is known).
    int adapter_pid()
    {
        int pid = 0;
        std::ifstream(dir + "/pid") >> pid;
        return pid;
    }

    // Returns the pane of rows lines whose first line is first, the rest blank.
    static std::string pane_of(int rows, const std::string &first)
    {
        return first + "\n" + std::string(static_cast<size_t>(rows - 1), '\n');
    }

    // Returns the pane's cursor as "shown row col" (shown 1 or 0).
    std::string cursor()
    {
        std::string out;
        tmux({"display-message", "-p", "#{cursor_flag} #{cursor_y} #{cursor_x}"}, &out);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

// The console stood with text on its rows and the cursor hidden: after the
// signal the shell's next words stand at the top of a clean screen, the
// cursor shown after them.
TEST_F(At386termEnding, SignalLeavesACleanScreenForTheShell)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        start_pane(25, 80, adapter_then_prompt("draw"));
        std::string before = wait_pane("drawn", false);
        ASSERT_NE(before.find("plain 0123 text\ndrawn"), std::string::npos) << before;
        int pid = adapter_pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, sig), 0);
        std::string status = "status " + std::to_string(128 + sig);
        EXPECT_EQ(wait_pane(pane_of(25, status)), pane_of(25, status)) << "signal " << sig;
        EXPECT_EQ(cursor(), "1 0 " + std::to_string(status.size())) << "signal " << sig;
        new_server();
    }
}

// In a pane of 80 by 24 the notice stands, and says how to leave it; q and
// Ctrl-C end the adapter as SIGINT does, on a clean screen.
TEST_F(At386termEnding, QOrCtrlCLeaveTheSizeNotice)
{
    for (const char *key : {"C-c", "q"}) {
        start_pane(24, 80, adapter_then_prompt("keys"));
        std::string notice = wait_pane("or press q or Ctrl-C to quit", false);
        ASSERT_NE(notice.find("this one is 80 x 24."), std::string::npos) << notice;
        std::string ignored;
        tmux({"send-keys", key}, &ignored);
        EXPECT_EQ(wait_pane(pane_of(24, "status 130")), pane_of(24, "status 130")) << key;
        EXPECT_EQ(cursor(), "1 0 10") << key;
        new_server();
    }
}

// The message stands in the file standard error went to, and the pane shows
// what the shell printed before and after, nothing of the adapter's.
TEST_F(At386termEnding, CommandThatCannotRunIsToldOnStandardError)
{
    start_pane(25, 80,
               "echo before; " + at386term_path() + " /no/such/cmd 2>" + dir + "/err; printf 'status %s' $?; sleep 60");
    std::string want = "before\nstatus 127\n" + std::string(23, '\n');
    EXPECT_EQ(wait_pane(want), want);
    std::ifstream in(dir + "/err");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err, "at386term: cannot run /no/such/cmd: No such file or directory\n");
}

}  // namespace
