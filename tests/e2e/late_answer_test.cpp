// A driver that answers after the request's bound: the monitor tells it is
// not answering, and the answer that comes late is never taken for the next
// request's (each refresh shows the counts of its own time, not those of the
// answer before).  The monitor reads the counters on a control node it
// opens afresh after a silence; the reuse of one descriptor across a late
// answer is tested on the driver's requests themselves
// (tests/host/driver_test.cpp).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/device_requests.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/live_host.h"
#include "tests/e2e/monitor_host.h"

namespace {

// Characters the remote end sends once the driver goes again.
constexpr int BURST = 3000;

class LateAnswer : public MonitorHost {
protected:
    int driver = 0;

    void TearDown() override
    {
        if (driver > 1)
            kill(driver, SIGCONT);
        MonitorHost::TearDown();
    }

    // The received count the monitor shows for port p of board 1.
    long shown_rx(int p)
    {
        std::string cell = console_text(app.console, PORT_ROW + p - 1, RX_COUNT_COL, 10);
        return std::strtol(cell.c_str(), nullptr, 10);
    }

    // Waits for the monitor's next refresh (its time line changes).
    bool next_refresh(double seconds)
    {
        std::string line = console_text(app.console, TIME_ROW, 6, 14);
        return wait_for(
                   app, [&](const Console &c) { return console_text(c, TIME_ROW, 6, 14) != line; }, seconds) &&
               wait_quiet(app, 200);
    }
};

TEST_F(LateAnswer, TheLateAnswerIsNeverTakenForTheNextRequest)
{
    make_host(true, TEST_SLOTS, std::string(TEST_MACHINE) + "port 1.4 remote\n");
    {
        std::ifstream in(host_file(host, "/.ruvahost/dev/45/pid"));
        in >> driver;
    }
    ASSERT_GT(driver, 1);
    int remote = open_remote_end(host, "/dev/remote/b1p4");
    ASSERT_GE(remote, 0);
    ports.push_back(remote);
    // The port held open, as a terminal program would: what the remote end
    // sends arrives and is counted.
    int port = open_port(host, "ttye14");
    ASSERT_GE(port, 0);
    ports.push_back(port);
    start_menu();
    open_monitor();
    // The longest interval: the time between the late answer and the next
    // request is the test's margin.
    for (int i = 0; i < 8; i++)
        type_key(app, "+");
    ASSERT_TRUE(wait_screen_text(app, "Interval 10 sec <+/->"));
    ASSERT_TRUE(next_refresh(12));

    // Stopped just after a refresh: the next request finds no answer.
    kill(driver, SIGSTOP);
    const double bound = DEVICE_ANSWER_BOUND_MS / 1000.0;
    ASSERT_TRUE(wait_screen_text(app, "driver not answering", 10 + bound + 3)) << session_report(app);
    type_key(app, "x");
    // Going again: the driver answers the request it held, late, with the
    // counts of now; then the remote end sends, so that every later
    // answer counts more.
    kill(driver, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string burst(BURST, 'r');
    ASSERT_EQ(write(remote, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The first answer after the silence is the monitor's new base (its
    // figures start again from 0): taken from its own request, it holds the
    // burst, so the refresh after it counts none of it.  Taken from the late
    // answer, the burst would show there.
    ASSERT_TRUE(next_refresh(12)) << session_report(app);
    ASSERT_TRUE(next_refresh(12)) << session_report(app);
    EXPECT_EQ(shown_rx(4), 0) << "a late answer was taken for the next request\n" << session_report(app);
    // And every refresh after it counts what came in its own time.
    std::string more(BURST / 3, 'm');
    ASSERT_EQ(write(remote, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(next_refresh(12)) << session_report(app);
    EXPECT_EQ(shown_rx(4), BURST / 3) << session_report(app);
    EXPECT_EQ(console_find(app.console, "not answering"), -1);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, MAIN_MENU_ITEM)) << session_report(app);
}

}  // namespace
