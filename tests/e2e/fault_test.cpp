// A synchronous fault in the administration utility: the terminal gets its
// modes back and the program ends by the fault, never returning into it.
#include <csignal>

#include "tests/e2e/harness.h"

namespace {

using Fault = E2eTest;

TEST_F(Fault, FaultRestoresTheTerminalAndEndsTheProgram)
{
    const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    for (int sig : faults) {
        session_stop(app);
        app = Session{};
        host_destroy(host);
        ASSERT_TRUE(start_host(true));
        ASSERT_TRUE(start_program(ruvaadm_options()));
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        ASSERT_EQ(kill(app.pid, sig), 0);
        ASSERT_TRUE(wait_exit(app, 5)) << "signal " << sig;
        EXPECT_TRUE(app.signalled) << "signal " << sig;
        EXPECT_EQ(app.exit_status, 128 + sig);
        struct termios now;
        ASSERT_TRUE(session_modes(app, &now));
        std::string diff;
        EXPECT_TRUE(modes_equal(app.modes_before, now, &diff)) << "signal " << sig << ": " << diff;
    }
}

}  // namespace
