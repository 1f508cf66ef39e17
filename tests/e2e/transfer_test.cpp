// The advanced transfer modes of the terminal emulation: the transfer and
// pattern menus, the default and user patterns sent over and over, the file
// sent once, and the receive monitor, on the live host of live_host.h.  Port
// 1.1 has a loopback plug; the far end of port 1.2 is played by the tests.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/live_host.h"

namespace {

constexpr int MAIN_FIRST_ITEM_ROW = 12;
constexpr int MAIN_ITEM_COL = 28;

const char TERM_MENU_TITLE[] = "Dumb Terminal Emulation Menu";
const char TRANSFER_TITLE[] = "Advanced Transfer Modes";
const char PATTERN_TITLE[] = "Send Pattern Menu";
const char DEFAULT_PATTERN[] = "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVW";
const char HEX_LABEL[] = "Hex codes(3F,...):";
const char TEXT_LABEL[] = "ASCII String     :";
const char ctrl_x[] = "\x18";
const char ctrl_d[] = "\x04";

class Transfer : public E2eTest {
protected:
    int remote = -1;  // the far end of port 1.2 once opened
    FarEnd far;       // socat on the far end of port 1.2 once started

    void SetUp() override
    {
        ASSERT_TRUE(start_host(true));
        std::ofstream(host_file(host, "/etc/inittab"), std::ios::app) << "me11:23:off:/etc/getty ttye11 9600\n";
        std::string why;
        ASSERT_TRUE(configure_boards(host, &why)) << why;
        ASSERT_TRUE(host_boot(host)) << host.log;
        ASSERT_TRUE(start_program(ruvaadm_options()));
        ASSERT_TRUE(wait_text(app, MAIN_FIRST_ITEM_ROW, MAIN_ITEM_COL, " Basic configuration    "));
        ASSERT_TRUE(wait_highlight(" Basic configuration    "));
    }

    void TearDown() override
    {
        if (remote >= 0)
            close(remote);
        far_end_stop(far);
        E2eTest::TearDown();
    }

    // Starts socat on the far end of port 1.2.
    bool start_far_end()
    {
        std::string why;
        if (!far_end_start(far, host, "/dev/remote/b1p2", &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        return true;
    }

    // Reads what reaches the far end until nothing more comes for quiet_s
    // (or limit_s passed).
    std::string drain_far_end(double quiet_s, double limit_s)
    {
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        while (std::chrono::steady_clock::now() < until) {
            std::string more = collect_fd(app, far.received, 1 << 20, quiet_s);
            if (more.empty())
                break;
            got += more;
        }
        return got;
    }

    // From the main menu into the transfer menu on /dev/ttye12 with
    // XON/XOFF = Yes.
    void enter_transfers_xon()
    {
        choose(3, " Terminal emulation     ");
        ASSERT_TRUE(wait_screen_text(app, TERM_MENU_TITLE));
        choose(0, "Communication Setup");
        ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
        type_text(app, "/dev/ttye12    ");
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, "/dev/ttye12"));
        type_keys(app, {keys::up, keys::up, keys::up});  // XON/XOFF
        type_key(app, keys::enter);
        session_pump(app, 300);
        type_key(app, keys::down);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, "Yes"));
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Port Setup") < 0; }));
        choose(2, "Advance Transfer Modes");
        ASSERT_TRUE(wait_screen_text(app, TRANSFER_TITLE));
        ASSERT_TRUE(wait_highlight("Send Pattern "));
    }

    // In the file name panel: types name over the field and sends it.
    void send_named(const std::string &name)
    {
        type_key(app, keys::home);
        std::string text = name;
        text.resize(40, ' ');
        type_text(app, text);
        type_key(app, ctrl_d);
    }

    // Waits until the text (an item of the open menu) is highlighted.
    bool wait_highlight(const std::string &item)
    {
        return wait_for(app, [&item](const Console &c) {
            int col = -1;
            int row = console_find(c, item, &col);
            return row >= 0 && c.cells[row][col].reverse;
        });
    }

    // Moves down to item and chooses it.
    void choose(int downs, const std::string &item)
    {
        for (int i = 0; i < downs; i++)
            type_key(app, keys::down);
        ASSERT_TRUE(wait_highlight(item));
        type_key(app, keys::enter);
    }

    // From the main menu into the transfer menu; with a device, the setup
    // form sets it first.
    void enter_transfers(const std::string &device = "")
    {
        choose(3, " Terminal emulation     ");
        ASSERT_TRUE(wait_screen_text(app, TERM_MENU_TITLE));
        if (!device.empty()) {
            choose(0, "Communication Setup");
            ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
            std::string text = device;
            text.resize(15, ' ');
            type_text(app, text);
            type_key(app, keys::enter);
            ASSERT_TRUE(wait_screen_text(app, device));
            type_key(app, keys::esc);
            ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Port Setup") < 0; }));
        }
        choose(2, "Advance Transfer Modes");
        ASSERT_TRUE(wait_screen_text(app, TRANSFER_TITLE));
        ASSERT_TRUE(wait_highlight("Send Pattern "));
    }

    // Opens the far end of port 1.2 in raw mode.
    bool open_remote()
    {
        remote = open_remote_end(host, "/dev/remote/b1p2");
        return remote >= 0;
    }

    // Reads the far end until n bytes came or seconds passed, reading the
    // program's output meanwhile so that it never waits for the harness.
    std::string collect_remote(size_t n, double seconds)
    {
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (got.size() < n && std::chrono::steady_clock::now() < until) {
            char buf[512];
            size_t want = n - got.size() < sizeof buf ? n - got.size() : sizeof buf;
            ssize_t k = read(remote, buf, want);
            if (k > 0)
                got.append(buf, static_cast<size_t>(k));
            else
                session_pump(app, 20);
        }
        return got;
    }

    // The count shown after "label" on row 3, "" when none is shown yet.
    std::string shown_count(const std::string &label) const
    {
        std::string row = console_row_trimmed(app.console, 3);
        size_t at = row.find(label);
        if (at == std::string::npos)
            return "<no " + label + ">";
        std::string rest = row.substr(at + label.size());
        size_t end = rest.find_first_not_of("0123456789");
        return rest.substr(0, end);
    }

    // Waits for the transfer screen's text on row 2.
    bool wait_sending(const std::string &text)
    {
        return wait_text(app, 2, 1, text) && wait_text(app, 6, 0, "Received data monitor:");
    }

    // Opens the user pattern panel from the transfer menu's first item.
    void open_user_panel()
    {
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, PATTERN_TITLE));
        choose(1, "Send User Defined Pattern");
        ASSERT_TRUE(wait_screen_text(app, "User Defined Pattern"));
    }

    // The user pattern field's 40 characters, found after its label.
    std::string user_field() const
    {
        for (const char *label : {HEX_LABEL, TEXT_LABEL}) {
            int col = -1;
            int row = console_find(app.console, label, &col);
            if (row >= 0)
                return console_text(app.console, row, col + 19, 40);
        }
        return "<no field>";
    }

    // Types a new text over the user pattern field (from its first position).
    void type_field(const std::string &text)
    {
        std::string padded = text;
        padded.resize(40, ' ');
        type_text(app, padded);
        type_key(app, keys::home);
    }
};

TEST_F(Transfer, DefaultPatternIsSentOverAndOverUntilCtrlX)
{
    ASSERT_TRUE(open_remote());
    enter_transfers("/dev/ttye12");
    ASSERT_TRUE(wait_quiet(app));
    int col = -1;
    EXPECT_EQ(console_find(app.console, TRANSFER_TITLE, &col), 7);
    EXPECT_EQ(console_find(app.console, "Send Pattern "), 9);
    EXPECT_EQ(console_find(app.console, "Send file    "), 10);
    EXPECT_GE(console_find(app.console, "Enter:Select  Esc:Exit"), 12);

    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, PATTERN_TITLE));
    EXPECT_EQ(console_find(app.console, PATTERN_TITLE), 7);
    choose(0, "Send Default Pattern     ");
    ASSERT_TRUE(wait_screen_text(app, "Default Defined Pattern"));
    ASSERT_TRUE(wait_screen_text(app, DEFAULT_PATTERN));
    EXPECT_GE(console_find(app.console, "Enter:Start to Send  Esc:Exit"), 0);

    // Esc goes back to the pattern menu; Enter there opens the panel again.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_highlight("Send Default Pattern     "));
    EXPECT_EQ(console_find(app.console, "Default Defined Pattern"), -1);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, DEFAULT_PATTERN));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_sending("Sending default pattern. Press CTRL-X to stop."));
    EXPECT_TRUE(wait_text(app, 3, 1, "Device=/dev/ttye12, Set=9600,N,8,1, Length=40, Count="));

    // The far end gets the forty bytes 0x30 to 0x57 again and again.
    std::string got = collect_remote(400, 10);
    ASSERT_EQ(got.size(), 400u);
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], DEFAULT_PATTERN[i % 40]) << "byte " << i;

    // What the far end sends stays in the buffer until the transfer stops.
    std::string far = "abc\r\nde";
    ASSERT_EQ(write(remote, far.data(), far.size()), static_cast<ssize_t>(far.size()));
    collect_remote(1000000, 1.0);
    EXPECT_EQ(console_text(app.console, 8, 1, 78), std::string(78, ' ')) << "nothing shown yet";
    type_key(app, ctrl_x);
    ASSERT_TRUE(wait_highlight("Send Default Pattern     "));
    EXPECT_TRUE(wait_text(app, 8, 1, "abc ")) << session_report(app);
    EXPECT_TRUE(wait_text(app, 9, 1, "de "));
    std::string count = shown_count("Count=");
    ASSERT_FALSE(count.empty());
    EXPECT_GE(std::stoi(count), 10);

    // Nothing is sent once stopped; Esc leads back to the terminal menu.
    collect_remote(100000, 0.5);
    EXPECT_EQ(collect_remote(1, 0.5), "");
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_highlight("Send Pattern "));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, TERM_MENU_TITLE));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_highlight(" Terminal emulation     "));
}

TEST_F(Transfer, LoopbackShowsTheReceivedPatternInTheMonitor)
{
    enter_transfers();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, PATTERN_TITLE));
    choose(0, "Send Default Pattern     ");
    ASSERT_TRUE(wait_screen_text(app, DEFAULT_PATTERN));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_sending("Sending default pattern. Press CTRL-X to stop."));
    // The pattern comes back in rows of 78 characters, the row after the
    // newest one blank.
    ASSERT_TRUE(wait_text(app, 8, 1, std::string(DEFAULT_PATTERN) + std::string(DEFAULT_PATTERN, 38)));
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Count=") == 3; }));
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return !shown_count("Count=").empty(); }));
    type_key(app, "\x0e");  // Ctrl-N stops a transfer as Ctrl-X does
    ASSERT_TRUE(wait_highlight("Send Default Pattern     "));
    EXPECT_EQ(cell_at(app, 7, 0).ch, 0xDA) << "the monitor's frame";
    EXPECT_EQ(cell_at(app, 22, 79).ch, 0xD9);
}

TEST_F(Transfer, UserPatternsInHexadecimalAndText)
{
    ASSERT_TRUE(open_remote());
    enter_transfers("/dev/ttye12");
    open_user_panel();
    ASSERT_TRUE(wait_screen_text(app, HEX_LABEL));
    EXPECT_GE(console_find(app.console, "Enter:Start to Send  Ctrl-D:Change Input Mode  Esc:Exit"), 0);

    // A hexadecimal pattern is sent as its bytes.
    type_field("41,42,0d,0a");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_sending("Sending user defined pattern. Press CTRL-X to stop."));
    EXPECT_TRUE(wait_text(app, 3, 1, "Device=/dev/ttye12, Set=9600,N,8,1, Length=4, Count="));
    EXPECT_EQ(visible(collect_remote(8, 10)), visible("AB\r\nAB\r\n"));
    type_key(app, ctrl_x);
    ASSERT_TRUE(wait_highlight("Send User Defined Pattern"));
    collect_remote(100000, 0.5);

    // The field is kept.  A pattern with control codes stays hexadecimal;
    // 41,42 switched to text shows AB; AB C switched back shows 41,42,43.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "User Defined Pattern"));
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return user_field().rfind("41,42,0d,0a", 0) == 0; }));
    type_key(app, ctrl_d);
    ASSERT_TRUE(wait_screen_text(app, "Pattern has codes that cannot be typed as text !"));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, HEX_LABEL));
    type_field("41,42");
    type_key(app, ctrl_d);
    ASSERT_TRUE(wait_screen_text(app, TEXT_LABEL));
    EXPECT_TRUE(wait_for(app, [this](const Console &) { return user_field() == "AB" + std::string(38, ' '); }))
        << "'" << user_field() << "'";
    type_field("AB C");
    type_key(app, ctrl_d);
    ASSERT_TRUE(wait_screen_text(app, HEX_LABEL));
    EXPECT_TRUE(wait_for(app, [this](const Console &) { return user_field().rfind("41,42,43 ", 0) == 0; }))
        << "'" << user_field() << "'";

    // A code above ff: the notice, and Enter leaves the panel without sending.
    type_field("1FF");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Input pattern error !"));
    type_key(app, "x");
    ASSERT_TRUE(wait_highlight("Send User Defined Pattern"));
    EXPECT_EQ(console_find(app.console, "Ctrl-D:Change Input Mode"), -1);
    EXPECT_EQ(collect_remote(1, 0.5), "");

    // An empty pattern sends nothing and shows no count; Ctrl-X ends it.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "User Defined Pattern"));
    type_field("");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_sending("Sending user defined pattern. Press CTRL-X to stop."));
    EXPECT_EQ(collect_remote(1, 1.0), "");
    EXPECT_EQ(shown_count("Length=0, Count="), "") << session_report(app);
    type_key(app, ctrl_x);
    ASSERT_TRUE(wait_highlight("Send User Defined Pattern"));
}

TEST_F(Transfer, FileIsSentOnceAndItsNameIsChecked)
{
    ASSERT_TRUE(open_remote());
    std::string data;
    for (int i = 0; i < 1000; i++)
        data += static_cast<char>(i % 251);
    std::ofstream(host_file(host, "/tmp/send.bin"), std::ios::binary) << data;
    std::ofstream(host_file(host, "/tmp/empty"), std::ios::binary);
    enter_transfers("/dev/ttye12");
    choose(1, "Send file    ");
    ASSERT_TRUE(wait_screen_text(app, "Send File Name"));
    EXPECT_GE(console_find(app.console, "Ctrl-D:Start to send  Esc:Exit"), 0);
    int col = -1;
    int row = console_find(app.console, "Filename:", &col);
    ASSERT_GE(row, 0);

    // A missing file: the notice, the panel stays.
    type_text(app, "/tmp/nofile");
    type_key(app, ctrl_d);
    ASSERT_TRUE(wait_screen_text(app, "File /tmp/nofile does not exist !"));
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "does not exist") < 0; }));
    EXPECT_GE(console_find(app.console, "Send File Name"), 0);

    // Spaces inside the name are dropped; Enter only checks it.
    type_key(app, keys::home);
    type_text(app, "/tmp/ send.bin ");
    type_key(app, keys::enter);
    session_pump(app, 300);
    EXPECT_EQ(console_find(app.console, "does not exist"), -1);
    EXPECT_GE(console_find(app.console, "Send File Name"), 0);
    EXPECT_EQ(collect_remote(1, 0.3), "");

    // Ctrl-D sends it, all of it, once.
    type_key(app, ctrl_d);
    std::string got = collect_remote(data.size() + 1, 5);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the bytes differ from "
                             << std::mismatch(got.begin(), got.end(), data.begin()).first - got.begin();
    ASSERT_TRUE(wait_highlight("Send file    "));
    EXPECT_TRUE(wait_text(app, 2, 1, "Sending file /tmp/send.bin. Press CTRL-X to stop."));
    EXPECT_EQ(shown_count("FileLength=1000, SendLength="), "1000");

    // An empty file ends at once with nothing sent.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Send File Name"));
    type_key(app, keys::home);
    type_text(app, "/tmp/empty     ");
    type_key(app, ctrl_d);
    ASSERT_TRUE(wait_highlight("Send file    "));
    ASSERT_TRUE(wait_screen_text(app, "Sending file /tmp/empty. Press CTRL-X to stop."));
    EXPECT_EQ(shown_count("FileLength=0, SendLength="), "");
    EXPECT_EQ(collect_remote(1, 0.5), "");

    // A name that opens but cannot be read (a directory): the transfer ends
    // at once with a notice.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Send File Name"));
    type_key(app, keys::home);
    type_text(app, "/tmp           ");
    type_key(app, ctrl_d);
    ASSERT_TRUE(wait_screen_text(app, "File /tmp read error(errno = 21) !"));
    type_key(app, "x");
    ASSERT_TRUE(wait_highlight("Send file    "));
    EXPECT_EQ(collect_remote(1, 0.3), "");

    // Esc leaves the panel without sending.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Send File Name"));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_highlight("Send file    "));
    EXPECT_EQ(collect_remote(1, 0.3), "");
}

// XON/XOFF = Yes: a far end that sends ^S pauses the transfer (the count
// stops, Ctrl-X still works) and ^Q resumes it; nothing is skipped, nothing
// reordered, and a file arrives byte for byte.
TEST_F(Transfer, XonXoffFromTheFarEndPausesTransfersWithoutLosingData)
{
    std::string data;
    unsigned x = 12345;
    for (int i = 0; i < 4 << 20; i++) {
        x = x * 1103515245u + 12345u;
        data += static_cast<char>(x >> 23);
    }
    std::ofstream(host_file(host, "/tmp/big.bin"), std::ios::binary) << data;
    ASSERT_TRUE(start_far_end());
    enter_transfers_xon();

    // The pattern: stopped, its count stands still and Ctrl-X ends it.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, PATTERN_TITLE));
    choose(0, "Send Default Pattern     ");
    ASSERT_TRUE(wait_screen_text(app, DEFAULT_PATTERN));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_sending("Sending default pattern. Press CTRL-X to stop."));
    std::string got = collect_fd(app, far.received, 4000, 5.0);
    ASSERT_TRUE(far_end_send(far, "\x13"));
    got += drain_far_end(1.0, 10.0);
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return !shown_count("Count=").empty(); }));
    std::string count = shown_count("Count=");
    got += collect_fd(app, far.received, 1, 1.0);
    EXPECT_EQ(shown_count("Count="), count) << "the count waits while the line is stopped";
    type_key(app, ctrl_x);
    ASSERT_TRUE(wait_highlight("Send Default Pattern     "));
    ASSERT_GE(got.size(), 4000u);
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], DEFAULT_PATTERN[i % 40]) << "byte " << i << " of " << got.size();
    EXPECT_GE(std::stoll(shown_count("Count=")), static_cast<long long>(got.size() / 40));
    ASSERT_TRUE(far_end_send(far, "\x11"));
    drain_far_end(0.5, 5.0);  // what the port still held when the transfer ended
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_highlight("Send Pattern "));

    // The file: the far end reads nothing at first, so the line fills; then
    // ^S, everything already on the way, and nothing more until ^Q.
    choose(1, "Send file    ");
    ASSERT_TRUE(wait_screen_text(app, "Send File Name"));
    send_named("/tmp/big.bin");
    ASSERT_TRUE(wait_sending("Sending file /tmp/big.bin. Press CTRL-X to stop."));
    session_pump(app, 500);
    ASSERT_TRUE(far_end_send(far, "\x13"));
    std::string file = drain_far_end(1.0, 20.0);
    ASSERT_LT(file.size(), data.size()) << "the line is stopped";
    std::string sent = shown_count("FileLength=4194304, SendLength=");
    file += collect_fd(app, far.received, 1, 1.0);
    EXPECT_EQ(shown_count("FileLength=4194304, SendLength="), sent);
    ASSERT_TRUE(far_end_send(far, "\x11"));
    file += collect_fd(app, far.received, data.size() - file.size(), 20.0);
    EXPECT_EQ(file.size(), data.size());
    EXPECT_TRUE(file == data) << "first difference at "
                              << std::mismatch(file.begin(), file.end(), data.begin()).first - file.begin();
    ASSERT_TRUE(wait_highlight("Send file    "));
    EXPECT_EQ(shown_count("FileLength=4194304, SendLength="), "4194304");
}

// Only a regular file is sent: anything else gets the read error notice
// before anything is drawn or sent.  Every line of the transfer screen stays
// inside its frame, whatever the file's length and the count.
TEST_F(Transfer, WhatIsNoRegularFileIsRefusedAndLinesStayInTheFrame)
{
    ASSERT_EQ(mkfifo(host_file(host, "/tmp/fifo").c_str(), 0644), 0);
    {
        std::ofstream big(host_file(host, "/tmp/huge"), std::ios::binary);
    }
    ASSERT_EQ(truncate(host_file(host, "/tmp/huge").c_str(), 10LL << 30), 0);  // sparse, 11 digits long
    ASSERT_TRUE(start_far_end());
    enter_transfers("/dev/ttye12");
    choose(1, "Send file    ");
    ASSERT_TRUE(wait_screen_text(app, "Send File Name"));
    struct Case {
        const char *name;
        const char *notice;
    };
    const Case cases[] = {
        {"/tmp", "File /tmp read error(errno = 21) !"},
        {"/tmp/fifo", "File /tmp/fifo read error(errno = 22) !"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send_named(c.name);
        ASSERT_TRUE(wait_screen_text(app, c.notice));
        EXPECT_EQ(console_find(app.console, "FileLength="), -1) << "nothing drawn";
        EXPECT_EQ(console_find(app.console, "Sending file"), -1);
        type_key(app, "x");
        ASSERT_TRUE(wait_for(app, [&c](const Console &con) { return console_find(con, c.notice) < 0; }));
        EXPECT_EQ(collect_fd(app, far.received, 1, 0.3), "");
        if (console_find(app.console, "Send File Name") < 0) {
            ASSERT_TRUE(wait_highlight("Send file    "));
            type_key(app, keys::enter);
            ASSERT_TRUE(wait_screen_text(app, "Send File Name"));
        }
    }

    send_named("/tmp/huge");
    ASSERT_TRUE(wait_screen_text(app, "FileLength=10737418240, SendLength="));
    // Past eight digits the count reaches the frame's right edge.
    collect_fd(app, far.received, 40 << 20, 8.0);
    ASSERT_TRUE(wait_for(app, [this](const Console &) { return shown_count("SendLength=").size() >= 7; }));
    ASSERT_TRUE(wait_quiet(app, 50));
    for (int row = 2; row <= 3; row++) {
        EXPECT_EQ(cell_at(app, row, 0).ch, 0xB3) << row;
        EXPECT_EQ(cell_at(app, row, 79).ch, 0xB3) << row;
    }
    type_key(app, ctrl_x);
    ASSERT_TRUE(wait_highlight("Send file    "));
    for (int row = 1; row <= 4; row++)
        EXPECT_NE(cell_at(app, row, 79).ch, ' ') << row;
    EXPECT_EQ(cell_at(app, 3, 79).ch, 0xB3);
}

TEST_F(Transfer, APortThatCannotBeOpenedSendsNothing)
{
    enter_transfers("/dev/ttyf11");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, PATTERN_TITLE));
    choose(0, "Send Default Pattern     ");
    ASSERT_TRUE(wait_screen_text(app, DEFAULT_PATTERN));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "/dev/ttyf11 open error(errno = 6) !"));
    type_key(app, "x");
    ASSERT_TRUE(wait_highlight("Send Default Pattern     "));
    EXPECT_EQ(console_find(app.console, "Sending default pattern."), -1);
}

TEST_F(Transfer, APortThatGoesAwayEndsTheTransferWithANotice)
{
    enter_transfers();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, PATTERN_TITLE));
    choose(0, "Send Default Pattern     ");
    ASSERT_TRUE(wait_screen_text(app, DEFAULT_PATTERN));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_sending("Sending default pattern. Press CTRL-X to stop."));
    ASSERT_TRUE(host_halt(host)) << host.log;
    ASSERT_TRUE(wait_for(app, [](const Console &c) {
        return console_find(c, "/dev/ttye11 read error(errno = 5) !") >= 0 ||
               console_find(c, "/dev/ttye11 write error(errno = 5) !") >= 0;
    }));
    type_key(app, "x");
    ASSERT_TRUE(wait_highlight("Send Default Pattern     "));
}

}  // namespace
