// The terminal emulation of the administration utility: its menu, the port
// setup form and the dumb terminal, on a booted host whose board 1 (the ISA
// Q7A8 of the default machine) is live and whose board 2 is configured but
// missing from the machine (dark).  Ports have loopback plugs except port 2
// of board 1, whose far end the tests play through DIR/dev/remote/b1p2.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/live_host.h"

namespace {

// The main menu: items on rows 12 to 17, highlight from column 28.
constexpr int MAIN_FIRST_ITEM_ROW = 12;
constexpr int MAIN_ITEM_COL = 28;
// The terminal menu: window from row 6, title on row 7, items on rows 9 to 11.
constexpr int TERM_FIRST_ITEM_ROW = 9;

const char TERMINAL_TITLE[] = "     Dumb Terminal Emulation         Ctrl-N: menu";
const char MENU_TITLE[] = "Dumb Terminal Emulation Menu";
const char DEL_NOTICE[] = "Any key to send DEL key, DEL to abort program.";
const char ctrl_n[] = "\x0e";

// Reads the line modes of a port as a program of this machine sees them:
// while the driver runs the node is a link that leads to the port.  False
// when the port cannot be opened.
bool port_line_modes(const E2eHost &host, const std::string &name, struct termios *modes)
{
    int fd = open(host_file(host, "/dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool ok = tcgetattr(fd, modes) == 0;
    close(fd);
    return ok;
}

class Terminal : public E2eTest {
protected:
    int remote = -1;  // the far end of port 1.2 once opened
    FarEnd far;       // socat on the far end of port 1.2 once started

    // A booted host with the two boards and the given /etc/inittab lines.
    bool boot_host(const std::string &login_lines)
    {
        if (!start_host(true))
            return false;
        std::ofstream(host_file(host, "/etc/inittab"), std::ios::app) << login_lines;
        std::string why;
        if (!configure_boards(host, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        if (!host_boot(host)) {
            ADD_FAILURE() << "boot failed:\n" << host.log;
            return false;
        }
        return true;
    }

    // Starts ruvaadm and waits for the main menu.
    bool start_admin()
    {
        if (!start_program(ruvaadm_options()))
            return false;
        return wait_text(app, MAIN_FIRST_ITEM_ROW, MAIN_ITEM_COL, " Basic configuration    ") && wait_main_highlight(0);
    }

    void SetUp() override
    {
        ASSERT_TRUE(boot_host("me11:23:off:/etc/getty ttye11 9600\n"));
        ASSERT_TRUE(start_admin());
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

    // In the open setup form, from the row the cursor is on: ups rows up to
    // a yes/no row (form row r) and chooses Yes there.
    void set_yes(int ups, int r)
    {
        for (int i = 0; i < ups; i++)
            type_key(app, keys::up);
        type_key(app, keys::enter);
        session_pump(app, 300);
        type_key(app, keys::down);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_form_value(r, "Yes"));
    }

    // From the main menu: the setup form sets the device to /dev/ttye12 (and
    // a yes/no row to Yes when ups > 0), then the dumb terminal connects.
    void connect_far_port(int ups = 0, int row = 0)
    {
        ASSERT_TRUE(enter_terminal());
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
        set_device("/dev/ttye12");
        if (ups > 0)
            set_yes(ups, row);
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_term_highlight(0));
        choose(0, 1);
        ASSERT_TRUE(wait_connected());
    }

    // Index of the highlighted item of a menu whose items start at (row, col).
    static int highlighted(const Console &c, int row, int col, int count)
    {
        int found = -1;
        for (int i = 0; i < count; i++) {
            if (c.cells[row + i][col].reverse) {
                if (found >= 0)
                    return -1;
                found = i;
            }
        }
        return found;
    }

    // Waits until the main menu highlights item.
    bool wait_main_highlight(int item)
    {
        return wait_for(
            app, [item](const Console &c) { return highlighted(c, MAIN_FIRST_ITEM_ROW, MAIN_ITEM_COL, 6) == item; });
    }

    // Column of the terminal menu's item texts (found from its first item).
    int term_item_col() const
    {
        int col = -1;
        console_find(app.console, "Communication Setup", &col);
        return col;
    }

    // Waits until the terminal menu highlights item.
    bool wait_term_highlight(int item)
    {
        int col = term_item_col();
        return col >= 0 && wait_for(app, [item, col](const Console &c) {
                   return highlighted(c, TERM_FIRST_ITEM_ROW, col, 3) == item;
               });
    }

    // From the main menu (on its first item) into the terminal menu.
    bool enter_terminal()
    {
        type_keys(app, {keys::down, keys::down, keys::down});
        if (!wait_main_highlight(3))
            return false;
        type_key(app, keys::enter);
        return wait_screen_text(app, MENU_TITLE) && wait_term_highlight(0);
    }

    // Chooses an item of the terminal menu, moving from the item highlighted.
    void choose(int from, int to)
    {
        for (int i = from; i < to; i++)
            type_key(app, keys::down);
        for (int i = from; i > to; i--)
            type_key(app, keys::up);
        ASSERT_TRUE(wait_term_highlight(to));
        type_key(app, keys::enter);
    }

    // Text of form row r (0 to 7) of the setup form, its 15-character value.
    std::string form_value(int r) const
    {
        int col = -1;
        int row = console_find(app.console, " Device Name            ", &col);
        if (row < 0)
            return "<no form>";
        return console_text(app.console, row + r, col + 25, 15);
    }

    // Waits for the setup form to show value (trimmed) on row r.
    bool wait_form_value(int r, const std::string &value)
    {
        return wait_for(app, [this, r, value](const Console &) {
            std::string v = form_value(r);
            size_t a = v.find_first_not_of(' ');
            size_t b = v.find_last_not_of(' ');
            return a != std::string::npos && v.substr(a, b - a + 1) == value;
        });
    }

    // Opens the far end of port 1.2 in raw mode.
    bool open_remote()
    {
        remote = open_remote_end(host, "/dev/remote/b1p2");
        return remote >= 0;
    }

    // In the open setup form, on the device row: types a new device over
    // the old and accepts it.
    void set_device(const std::string &device)
    {
        std::string text = device;
        text.resize(15, ' ');
        type_text(app, text);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_form_value(0, device));
    }

    // The terminal screen with its connection title, nothing else on row 1.
    bool wait_connected()
    {
        return wait_text(app, 0, 15, TERMINAL_TITLE) &&
               wait_for(app, [](const Console &c) { return console_find(c, MENU_TITLE) < 0; });
    }
};

TEST_F(Terminal, MenuOpensOverTheTerminalScreenAndEscRestoresTheMainMenu)
{
    struct termios before;
    ASSERT_TRUE(session_modes(app, &before));
    ASSERT_TRUE(enter_terminal());
    ASSERT_TRUE(wait_quiet(app));

    // The title bar: blue on white, the text centred; below it white on blue.
    EXPECT_EQ(console_text(app.console, 0, 15, 49), TERMINAL_TITLE);
    int bad_col = -1, bad_row = -1;
    EXPECT_TRUE(console_region_is(app.console, 0, 0, 14, 0, ' ', 34, 47, &bad_col, &bad_row))
        << bad_col << "," << bad_row;
    EXPECT_EQ(cell_at(app, 0, 21).fg, 34);
    EXPECT_EQ(cell_at(app, 0, 21).bg, 47);
    EXPECT_TRUE(console_region_is(app.console, 0, 1, 79, 5, ' ', 37, 44, &bad_col, &bad_row))
        << bad_col << "," << bad_row;
    EXPECT_TRUE(console_region_is(app.console, 0, 19, 79, 23, ' ', 37, 44, &bad_col, &bad_row))
        << bad_col << "," << bad_row;

    // The menu: centred, top row 6, title, three items, the hint.
    int col = -1;
    EXPECT_EQ(console_find(app.console, MENU_TITLE, &col), 7);
    EXPECT_EQ(col, 26);
    int item_col = term_item_col();
    EXPECT_EQ(item_col, 26);
    EXPECT_EQ(console_text(app.console, TERM_FIRST_ITEM_ROW, item_col, 19), "Communication Setup");
    EXPECT_EQ(console_text(app.console, TERM_FIRST_ITEM_ROW + 1, item_col, 19), "Dumb Terminal      ");
    EXPECT_EQ(console_text(app.console, TERM_FIRST_ITEM_ROW + 2, item_col, 22), "Advance Transfer Modes");
    EXPECT_EQ(console_find(app.console, "Enter:Select  Esc:Exit"), 13);
    EXPECT_EQ(cell_at(app, 6, 24).ch, 0xC9) << "the frame from row 6, centred";
    EXPECT_EQ(cell_at(app, 14, 55).ch, 0xBC);

    // Esc: the title bar and the main menu on the same item, the modes as before.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_text(app, 1, 13, "RUVA Velmora Family Administration Utility"));
    ASSERT_TRUE(wait_main_highlight(3));
    EXPECT_EQ(console_find(app.console, MENU_TITLE), -1);
    struct termios after;
    ASSERT_TRUE(session_modes(app, &after));
    std::string diff;
    EXPECT_TRUE(modes_equal(before, after, &diff)) << diff;

    // The emulation can be entered again and the program still ends in order.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_main_highlight(3));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
}

TEST_F(Terminal, SetupFormShowsTheSettingsAndKeepsWhatWasChosen)
{
    ASSERT_TRUE(enter_terminal());
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
    ASSERT_TRUE(wait_form_value(0, "/dev/ttye11"));
    ASSERT_TRUE(wait_quiet(app));

    // Centred, top row 4: frame, title, eight rows, the hint.
    int col = -1;
    EXPECT_EQ(console_find(app.console, "Port Setup", &col), 5);
    EXPECT_EQ(cell_at(app, 4, 19).ch, 0xC9);
    EXPECT_EQ(cell_at(app, 4, 60).ch, 0xBB);
    const char *labels[] = {" Device Name            ", " Baud Rate              ", " Parity                 ",
                            " Data Bits (5 - 8)      ", " Stop Bits (1 - 2)      ", " XON/XOFF               ",
                            " Local Echo             ", " Send Enter as (CR/LF)  "};
    for (int r = 0; r < 8; r++)
        EXPECT_EQ(console_text(app.console, 7 + r, 20, 24), labels[r]) << r;
    EXPECT_EQ(console_find(app.console, "Enter:Select  Esc:Exit"), 16);
    const char *values[] = {"/dev/ttye11", "9600", "None", "8", "1", "No", "No", "CR"};
    for (int r = 0; r < 8; r++)
        EXPECT_TRUE(wait_form_value(r, values[r])) << r << ": '" << form_value(r) << "'";

    // The speed popup (top row 6, fifteen speeds) opens on 9600; one down is 19200.
    type_key(app, keys::down);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "38400"));
    int speed_col = -1;
    EXPECT_EQ(console_find(app.console, "50", &speed_col), 7);
    EXPECT_EQ(cell_at(app, 6, speed_col - 2).ch, 0xC9) << "the frame from row 6";
    type_key(app, keys::down);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_form_value(1, "19200"));

    // The device ends at the first space typed.
    type_key(app, keys::up);
    type_text(app, "/dev/ttye12 x");
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_form_value(0, "/dev/ttye12"));

    // Esc keeps what is shown; the form opens on it again.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Port Setup") < 0; }));
    ASSERT_TRUE(wait_term_highlight(0));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
    EXPECT_TRUE(wait_form_value(0, "/dev/ttye12"));
    EXPECT_TRUE(wait_form_value(1, "19200"));

    // The next connection opens that port at that speed.
    type_key(app, keys::esc);
    choose(0, 1);
    ASSERT_TRUE(wait_connected());
    struct termios line;
    ASSERT_TRUE(port_line_modes(host, "ttye12", &line));
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B19200));
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IXON), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);
    type_key(app, ctrl_n);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
}

TEST_F(Terminal, LoopbackShowsWhatIsTypedAndTheConsoleModesComeBack)
{
    struct termios at_start;
    ASSERT_TRUE(session_modes(app, &at_start));
    ASSERT_TRUE(enter_terminal());
    choose(0, 1);
    ASSERT_TRUE(wait_connected());

    // While connected: no line editing, no echo, CR kept, no output
    // processing, DEL still an interrupt.
    struct termios connected;
    ASSERT_TRUE(session_modes(app, &connected));
    EXPECT_EQ(connected.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(connected.c_lflag & ISIG, 0u);
    EXPECT_EQ(connected.c_iflag & ICRNL, 0u);
    EXPECT_EQ(connected.c_oflag, 0u);

    // The loopback plug sends back what is typed; it shows from row 1.
    type_text(app, "hello, port");
    ASSERT_TRUE(wait_text(app, 1, 0, "hello, port"));

    // Ctrl-N: back to the terminal menu on the same item, the modes of the entry.
    type_key(app, ctrl_n);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
    ASSERT_TRUE(wait_term_highlight(1));
    struct termios after;
    ASSERT_TRUE(session_modes(app, &after));
    std::string diff;
    EXPECT_TRUE(modes_equal(at_start, after, &diff)) << diff;

    // A second connection works the same.
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_connected());
    type_text(app, "again");
    ASSERT_TRUE(wait_text(app, 1, 0, "again"));
    type_key(app, ctrl_n);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_main_highlight(3));
    ASSERT_TRUE(session_modes(app, &after));
    EXPECT_TRUE(modes_equal(at_start, after, &diff)) << diff;
}

// What the far end receives for each Enter-as choice, with the keys that
// pass unchanged and Ctrl-N, which ends the connection and is not sent.
TEST_F(Terminal, KeysReachTheFarEndAsTheSettingsSay)
{
    ASSERT_TRUE(open_remote());
    ASSERT_TRUE(enter_terminal());
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
    set_device("/dev/ttye12");
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_term_highlight(0));

    struct Case {
        const char *shown;  // the choice, one Up from the one before
        std::string enter;  // what Enter sends
    };
    const Case cases[] = {{"CR-LF", "\r\n"}, {"LF-CR", "\n\r"}, {"LF", "\n"}, {"CR", "\r"}};
    int menu_item = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        choose(menu_item, 0);
        ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
        if (menu_item == 0)
            type_key(app, keys::up);  // the form's last row, Send Enter as; the form keeps it
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, "LF-CR"));
        type_key(app, keys::up);
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_form_value(7, c.shown));
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_term_highlight(0));
        choose(0, 1);
        menu_item = 1;
        ASSERT_TRUE(wait_connected());
        read_some(remote, 1000, 50);  // nothing left from before

        type_text(app, "a");
        type_key(app, keys::enter);
        type_key(app, "\x03");
        type_key(app, keys::esc);
        std::string want = "a" + c.enter + "\x03\x1b";
        EXPECT_EQ(visible(read_some(remote, want.size(), 3000)), visible(want));
        // Without local echo and with a silent far end nothing is shown.
        ASSERT_TRUE(wait_quiet(app));
        EXPECT_EQ(console_row_trimmed(app.console, 1), "");
        type_key(app, ctrl_n);
        ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
        EXPECT_EQ(visible(read_some(remote, 1, 200)), "") << "Ctrl-N is not sent";
    }
}

TEST_F(Terminal, FarEndTextIsShownAndLocalEchoShowsWhatIsTyped)
{
    ASSERT_TRUE(open_remote());
    ASSERT_TRUE(enter_terminal());
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
    set_device("/dev/ttye12");
    type_keys(app, {keys::up, keys::up});  // Local Echo
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Yes"));
    type_key(app, keys::down);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_form_value(6, "Yes"));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_term_highlight(0));
    choose(0, 1);
    ASSERT_TRUE(wait_connected());

    struct termios connected;
    ASSERT_TRUE(session_modes(app, &connected));
    EXPECT_NE(connected.c_lflag & ECHO, 0u);
    std::string far = "from the far end\r\n";
    ASSERT_EQ(write(remote, far.data(), far.size()), static_cast<ssize_t>(far.size()));
    ASSERT_TRUE(wait_text(app, 1, 0, "from the far end"));
    type_text(app, "typed");
    ASSERT_TRUE(wait_text(app, 2, 0, "typed"));
    EXPECT_EQ(visible(read_some(remote, 5, 3000)), "typed");
    type_key(app, ctrl_n);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
}

TEST_F(Terminal, DelWhileConnectedIsSentToThePortAfterTheNotice)
{
    ASSERT_TRUE(open_remote());
    ASSERT_TRUE(enter_terminal());
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
    set_device("/dev/ttye12");
    type_key(app, keys::esc);
    choose(0, 1);
    ASSERT_TRUE(wait_connected());

    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, DEL_NOTICE));
    EXPECT_GE(console_find(app.console, DEL_NOTICE), 20);
    type_key(app, "x");
    EXPECT_EQ(visible(read_some(remote, 1, 3000)), visible("\x7f"));
    EXPECT_EQ(visible(read_some(remote, 1, 300)), "") << "the key that answered the notice is not sent";
    session_pump(app, 300);

    // The connection goes on; Ctrl-N ends it as usual.
    type_text(app, "ok");
    EXPECT_EQ(visible(read_some(remote, 2, 3000)), "ok");
    type_key(app, ctrl_n);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));

    // A second DEL during the notice ends the program in order.
    choose(1, 1);
    ASSERT_TRUE(wait_connected());
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, DEL_NOTICE));
    type_key(app, keys::del);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_FALSE(app.signalled);
    EXPECT_EQ(app.exit_status, 0);
    struct termios now;
    ASSERT_TRUE(session_modes(app, &now));
    std::string diff;
    EXPECT_TRUE(modes_equal(app.modes_before, now, &diff)) << diff;
}

TEST_F(Terminal, PortsThatCannotBeOpenedGiveTheOpenErrorNotice)
{
    struct Case {
        const char *device;
        const char *notice;
    };
    const Case cases[] = {
        {"/dev/ttyf11", "/dev/ttyf11 open error(errno = 6) !"},    // board 2 is not in the machine
        {"/dev/ttye19", "/dev/ttye19 open error(errno = 2) !"},    // no such port
        {"/etc/inittab", "/etc/inittab open error(errno = 6) !"},  // a file, no device
    };
    std::string inittab = host_text(host, "/etc/inittab");
    ASSERT_TRUE(enter_terminal());
    int menu_item = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        choose(menu_item, 0);
        ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
        set_device(c.device);
        type_key(app, keys::esc);
        choose(0, 1);
        menu_item = 1;
        ASSERT_TRUE(wait_screen_text(app, c.notice));
        type_key(app, "x");
        ASSERT_TRUE(wait_for(app, [&c](const Console &con) { return console_find(con, c.notice) < 0; }));
        ASSERT_TRUE(wait_term_highlight(1));
    }
    EXPECT_EQ(host_text(host, "/etc/inittab"), inittab);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_main_highlight(3));
}

TEST_F(Terminal, APortThatGoesAwayEndsTheConnectionWithANotice)
{
    ASSERT_TRUE(enter_terminal());
    choose(0, 1);
    ASSERT_TRUE(wait_connected());
    ASSERT_TRUE(host_halt(host)) << host.log;
    ASSERT_TRUE(wait_screen_text(app, "/dev/ttye11 read error(errno = 5) !"));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
    ASSERT_TRUE(wait_term_highlight(1));
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, "/dev/ttye11 open error(errno = 6) !"));
}

TEST_F(Terminal, AHangUpWhileConnectedEndsTheProgram)
{
    ASSERT_TRUE(enter_terminal());
    choose(0, 1);
    ASSERT_TRUE(wait_connected());
    hang_up(app);
    ASSERT_TRUE(wait_exit(app, 5));
    EXPECT_FALSE(app.signalled);
    EXPECT_EQ(app.exit_status, 0) << "through the orderly exit";
}

// XON/XOFF = Yes: a far end that sends ^S holds what is typed, ^Q delivers
// it, all of it, in order.
TEST_F(Terminal, XonXoffFromTheFarEndHoldsTypedKeysUntilItResumes)
{
    ASSERT_TRUE(start_far_end());
    connect_far_port(3, 5);  // XON/XOFF
    EXPECT_EQ(collect_fd(app, far.received, 1000, 0.3), "");

    ASSERT_TRUE(far_end_send(far, "\x13"));
    session_pump(app, 300);
    type_text(app, "held back 1234");
    type_key(app, keys::enter);
    // DEL, passed on after the notice, queues behind what is held.
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, DEL_NOTICE));
    type_key(app, "x");
    session_pump(app, 300);
    EXPECT_EQ(visible(collect_fd(app, far.received, 1, 1.0)), "") << "the line is stopped";
    ASSERT_TRUE(far_end_send(far, "\x11"));
    EXPECT_EQ(visible(collect_fd(app, far.received, 16, 5.0)), visible("held back 1234\r\x7f"));

    // The line goes on as usual afterwards.
    type_text(app, "more");
    EXPECT_EQ(visible(collect_fd(app, far.received, 4, 5.0)), "more");
    type_key(app, ctrl_n);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
}

// With the console as a Linux terminal has it (flow control, quit ^\,
// suspend ^Z, literal-next ^V, control keys echoed as ^X), every byte 0x00 to
// 0x1F but Ctrl-N reaches the far end as typed, local echo shows no "^" and
// the console's modes come back on leaving.
TEST_F(Terminal, EveryControlByteButCtrlNReachesTheFarEndAsTyped)
{
    struct termios t;
    ASSERT_EQ(tcgetattr(app.slave, &t), 0);
    t.c_cc[VQUIT] = 0x1c;
    t.c_cc[VSUSP] = 0x1a;
    t.c_cc[VLNEXT] = 0x16;
    t.c_iflag |= IXON;
    t.c_lflag |= ECHOCTL | IEXTEN | ISIG;
    ASSERT_EQ(tcsetattr(app.slave, TCSANOW, &t), 0);
    struct termios before;
    ASSERT_TRUE(session_modes(app, &before));
    ASSERT_TRUE(start_far_end());
    connect_far_port(2, 6);  // Local Echo
    EXPECT_EQ(collect_fd(app, far.received, 1000, 0.3), "");

    std::string want;
    for (int b = 0; b < 0x20; b++) {
        if (b == 0x0e)
            continue;
        want += static_cast<char>(b);
        type_key(app, std::string(1, static_cast<char>(b)));
    }
    EXPECT_EQ(visible(collect_fd(app, far.received, want.size() + 1, 5.0)), visible(want));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_find(app.console, DEL_NOTICE), -1);
    for (int row = 1; row < 24; row++)
        EXPECT_EQ(console_row_trimmed(app.console, row).find('^'), std::string::npos) << row;

    type_text(app, "ok");
    EXPECT_EQ(visible(collect_fd(app, far.received, 2, 3.0)), "ok");
    type_key(app, ctrl_n);
    ASSERT_TRUE(wait_screen_text(app, MENU_TITLE));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_main_highlight(3));
    struct termios after;
    ASSERT_TRUE(session_modes(app, &after));
    std::string diff;
    EXPECT_TRUE(modes_equal(before, after, &diff)) << diff;
}

// The default device: port 1 of the last board with a login entry.
using TerminalDefaultPort = Terminal;

TEST_F(TerminalDefaultPort, IsTheLastBoardWithALoginEntryOrNone)
{
    struct Case {
        const char *inittab;
        const char *device;  // "" for the eleven spaces
        const char *notice;
    };
    const Case cases[] = {
        {"mf11:23:off:/etc/getty ttyf11 9600\n", "/dev/ttyf11", "/dev/ttyf11 open error(errno = 6) !"},
        {"", "", " open error(errno = 2) !"},  // the empty device the form leaves
    };
    // The fixture's host has the entry of board 1 (ttye11) already.
    std::string base = host_text(host, "/etc/inittab");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        std::string text = base;
        if (!*c.device)
            replace(text, "me11:23:off:/etc/getty ttye11 9600\n", "");
        std::ofstream(host_file(host, "/etc/inittab"), std::ios::trunc) << text << c.inittab;
        ASSERT_TRUE(start_admin());
        ASSERT_TRUE(enter_terminal());
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, "Port Setup"));
        if (*c.device)
            EXPECT_TRUE(wait_form_value(0, c.device));
        else
            EXPECT_TRUE(wait_for(app, [this](const Console &) { return form_value(0) == std::string(15, ' '); }))
                << "'" << form_value(0) << "'";
        type_key(app, keys::esc);
        choose(0, 1);
        ASSERT_TRUE(wait_screen_text(app, c.notice));
        type_key(app, "x");
        ASSERT_TRUE(wait_term_highlight(1));
    }
}

}  // namespace
