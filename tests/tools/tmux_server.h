// A private tmux server for the console adapter's tests: its socket in a
// temporary directory of the test's own, killed and removed at the end.  A
// pane shows what a modern terminal makes of the adapter's output.  The test
// process adopts the server and what runs in it (the server detaches from
// its starter), so that it can reap them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TmuxTest : public ::testing::Test {
protected:
    std::string dir;     // the temporary directory
    std::string socket;  // the server's socket in it
    int servers = 0;     // servers started before on other sockets

    // Makes the directory for the server's socket.
    void SetUp() override;

    // Kills the server, reaps it and its panes' programs, removes the directory.
    void TearDown() override;

    // Kills the server and goes on with a fresh socket: a server started at
    // once on the old one could meet the old server still going down.
    void new_server();

    // Runs tmux on the private socket (in the C.UTF-8 locale); returns its
    // exit status and appends its output to *out.
    int tmux(const std::vector<std::string> &args, std::string *out);

    // Returns the pane's text as capture-pane prints it: every row, trailing
    // spaces removed, each followed by "\n".
    std::string pane();

    // Waits until the pane reads want (or holds it, when whole is false);
    // returns the pane as it was last read.
    std::string wait_pane(const std::string &want, bool whole = true, double seconds = 10);
};
