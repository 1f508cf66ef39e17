// The port of the terminal emulation: the line modes a port is given, the
// settings text, the default device taken from /etc/inittab and the console
// modes of a connection, on pseudo-terminals standing in for port and console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "system/workbuf.h"
#include "terminal/emulation.h"
#include "terminal/port.h"

namespace {

namespace fs = std::filesystem;

// Settings with the defaults and the given line codes.
TerminalSettings line(uint8_t speed, uint8_t parity, uint8_t data, uint8_t stop)
{
    // Zeroing comes first and the defaults second, so a field outside the four codes holds its
    // default or zero, never stack garbage; the codes go in last because they must override the
    // defaults.
    TerminalSettings s{};
    set_default_line_settings(s);
    s.speed = speed;
    s.parity = parity;
    s.data_bits = data;
    s.stop_bits = stop;
    return s;
}

TEST(PortLine, ControlModesFollowTheSettings)
{
    struct Case {
        TerminalSettings s;
        uint32_t cflag;
    };
    // Each expected word carries these three: the receiver is on, the line hangs up on the last
    // close, and modem control lines are ignored.
    const uint32_t base = CREAD | HUPCL | CLOCAL;
    // The speed code is the termios speed constant itself (13 is B9600, 15 is B38400), data codes
    // 0 to 3 stand for CS5 to CS8, and stop code 1 adds CSTOPB. The second row spells its bits as
    // numbers: 0x20 is CS7, 0x300 is PARENB with PARODD, 0x40 is CSTOPB.
    const Case cases[] = {
        {line(13, PARITY_NONE, 3, 0), base | B9600 | CS8},
        {line(13, PARITY_ODD, 2, 1), base | 13 | 0x20 | 0x300 | 0x40},
        {line(14, PARITY_EVEN, 0, 0), base | B19200 | CS5 | PARENB},
        {line(1, PARITY_NONE, 1, 1), base | B50 | CS6 | CSTOPB},
        {line(15, PARITY_ODD, 3, 0), base | B38400 | CS8 | PARENB | PARODD},
    };
    // The codes are cast to int in the failure text because a uint8_t would be streamed as a
    // character.
    for (const Case &c : cases)
        EXPECT_EQ(port_cflag(c.s), c.cflag)
            << int(c.s.speed) << "," << int(c.s.parity) << "," << int(c.s.data_bits) << "," << int(c.s.stop_bits);
}

TEST(PortLine, SettingsText)
{
    struct Case {
        const char *device;
        TerminalSettings s;
        const char *text;
    };
    // The text shows real values, not codes: data code 2 with stop code 1 reads "7,2", and speed
    // code 1 reads "50". An empty device leaves nothing between "Device=" and the comma.
    const Case cases[] = {
        {"/dev/ttye11", line(13, PARITY_NONE, 3, 0), "Device=/dev/ttye11, Set=9600,N,8,1"},
        {"/dev/ttyf12", line(13, PARITY_ODD, 2, 1), "Device=/dev/ttyf12, Set=9600,O,7,2"},
        {"/dev/ttyh18", line(1, PARITY_EVEN, 0, 0), "Device=/dev/ttyh18, Set=50,E,5,1"},
        {"", line(15, PARITY_NONE, 3, 0), "Device=, Set=38400,N,8,1"},
    };
    // format_port_settings reads the global settings, so they are saved here and put back after
    // the loop. The loop uses only EXPECT checks, so a failed case cannot skip the restore.
    TerminalSettings keep = terminal_settings;
    for (const Case &c : cases) {
        terminal_settings = c.s;
        strcpy(terminal_settings.device, c.device);
        char text[PORT_SETTINGS_TEXT];
        format_port_settings(text);
        EXPECT_STREQ(text, c.text);
    }
    terminal_settings = keep;
}

// A host root with an /etc/inittab, and the work buffer.
class DefaultPort : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/ruvaterm.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "etc");
        setenv("RUVA_ROOT", root.c_str(), 1);
        work_buffer_init();
    }

    void TearDown() override
    {
        work_buffer_free();
        unsetenv("RUVA_ROOT");
        fs::remove_all(root);
    }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before choose_default_port reads it.
    void inittab(const std::string &text) { std::ofstream(root / "etc/inittab") << text; }
};

TEST_F(DefaultPort, IsPortOneOfTheLastBoardWithALoginEntry)
{
    struct Case {
        const char *inittab;  // nullptr: no file
        const char *device;
    };
    // The board letter decides, not the order of the lines or the off/respawn word: with ttyh12
    // listed before ttye11 the result is still ttyh11. The port is 1 even if the entry found is
    // for port 2 or 3. An entry for an upper-case node does not count, and with no match the
    // device is a run of spaces.
    const Case cases[] = {
        {"me11:23:off:/etc/getty ttye11 9600\nmf13:23:respawn:/etc/getty ttyf13 9600\n", "/dev/ttyf11"},
        {"mh12:23:off:/etc/getty ttyh12 9600\nme11:23:off:/etc/getty ttye11 9600\n", "/dev/ttyh11"},
        {"mE11:23:off:/etc/getty ttyE11 2400NP\n", "           "},
        {"co:12345:respawn:/usr/lib/saf/ttymon -d /dev/console\n", "           "},
        {nullptr, "           "},
    };
    uint32_t mark = work_mark();
    for (const Case &c : cases) {
        // Without this the nullptr case would find the inittab of the case before it.
        fs::remove(root / "etc/inittab");
        if (c.inittab)
            inittab(c.inittab);
        // Cleared for each case, so the speed, data bits and Enter code checked below must come
        // from choose_default_port itself, even when it finds no port.
        terminal_settings = {};
        choose_default_port();
        EXPECT_STREQ(terminal_settings.device, c.device) << (c.inittab ? c.inittab : "(none)");
        EXPECT_EQ(terminal_settings.speed, 13);
        EXPECT_EQ(terminal_settings.data_bits, 3);
        EXPECT_EQ(terminal_settings.enter_as, ENTER_CR);
        EXPECT_EQ(work_mark(), mark) << "the text buffer is given back";
    }
}

// A pseudo-terminal pair: the master kept by the test, the slave's name.
struct Pty {
    int master = -1;
    std::string slave;
};

// The slave can be opened only after grantpt and unlockpt. If a step fails, the slave name stays
// empty, which is what SetUp tests for. ptsname returns a static buffer, so the name is copied at
// once, before a second pair is made.
Pty make_pty()
{
    Pty p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (p.master >= 0 && grantpt(p.master) == 0 && unlockpt(p.master) == 0)
        p.slave = ptsname(p.master);
    return p;
}

// Port and console on pseudo-terminals; the settings and port_fd put back.
class PortModes : public ::testing::Test {
protected:
    Pty port, console;
    int console_fd = -1;
    TerminalSettings keep{};
    int keep_term_fd = 0;

    void SetUp() override
    {
        // Saved before the first assertion, because TearDown runs even when SetUp fails and would
        // otherwise put back empty settings.
        keep = terminal_settings;
        keep_term_fd = term_fd;
        port = make_pty();
        console = make_pty();
        ASSERT_FALSE(port.slave.empty());
        ASSERT_FALSE(console.slave.empty());
        // Strictly less, to leave room for the terminating NUL that strcpy adds below.
        ASSERT_LT(port.slave.size(), sizeof terminal_settings.device);
        console_fd = open(console.slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(console_fd, 0);
        term_fd = console_fd;
        set_default_line_settings(terminal_settings);
        strcpy(terminal_settings.device, port.slave.c_str());
    }

    void TearDown() override
    {
        // The port is closed while term_fd still names the pseudo-terminal, since close_port may
        // put modes back on the console. The saved-modes flag is cleared next, as it describes a
        // console that is about to go away.
        close_port();
        console_modes_saved = 0;
        term_fd = keep_term_fd;
        terminal_settings = keep;
        close(console_fd);
        close(port.master);
        close(console.master);
    }

    // The modes of the port's line as the far end sees them.
    struct termios port_modes()
    {
        // Line modes belong to the terminal, not to a descriptor, so a second open of the slave
        // shows what was set through port_fd.
        struct termios t {};
        int fd = open(port.slave.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        tcgetattr(fd, &t);
        close(fd);
        return t;
    }
};

TEST_F(PortModes, APortIsSetRawAtTheChosenSpeedWithXonXoffAsChosen)
{
    for (uint8_t xon : {1, 0}) {
        SCOPED_TRACE(int(xon));
        terminal_settings.speed = 14;
        terminal_settings.xon_xoff = xon;
        // Modes the port must lose.
        int fd = open(port.slave.c_str(), O_RDWR | O_NOCTTY);
        struct termios t;
        tcgetattr(fd, &t);
        // With XON/XOFF to be off, both flags are switched on first, so the check below passes
        // only if configure_port clears them.
        t.c_iflag |= ICRNL | INLCR | (xon ? 0 : IXON | IXOFF);
        t.c_lflag |= ICANON | ECHO;
        t.c_oflag |= OPOST | ONLCR;
        tcsetattr(fd, TCSANOW, &t);
        // The modes survive this close because the test still holds the master end.
        close(fd);

        configure_port();
        ASSERT_GT(port_fd, 0);
        struct termios m = port_modes();
        EXPECT_EQ(m.c_cflag & CBAUD, static_cast<tcflag_t>(B19200));
        EXPECT_NE(m.c_cflag & CLOCAL, 0u);
        EXPECT_NE(m.c_cflag & CREAD, 0u);
        EXPECT_EQ(m.c_iflag & (IXON | IXOFF), xon ? static_cast<tcflag_t>(IXON | IXOFF) : 0u);
        EXPECT_EQ(m.c_iflag & (ICRNL | INLCR), 0u);
        EXPECT_EQ(m.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(m.c_oflag, 0u);
        EXPECT_EQ(m.c_cc[VMIN], 1);
        EXPECT_EQ(m.c_cc[VTIME], 0);
        EXPECT_NE(fcntl(port_fd, F_GETFL) & O_NONBLOCK, 0) << "reads never wait";

        // Open already: only flushed, the settings stay as they were.
        int fd_before = port_fd;
        terminal_settings.speed = 13;
        configure_port();
        EXPECT_EQ(port_fd, fd_before);
        EXPECT_EQ(port_modes().c_cflag & CBAUD, static_cast<tcflag_t>(B19200));
        // port_fd must return to -1 here, or the next pass would find the port open and keep the
        // old modes.
        close_port();
        EXPECT_EQ(port_fd, -1);
    }
}

TEST_F(PortModes, WhatCannotBeOpenedAsALineLeavesNoPortOpen)
{
    struct Case {
        const char *device;
        int error;
    };
    // /dev/null opens but has no line modes, hence ENOTTY, and its descriptor must not stay in
    // port_fd. The other two already fail at the open.
    const Case cases[] = {{"/dev/null", ENOTTY}, {"/dev/no-such-port", ENOENT}, {"", ENOENT}};
    for (const Case &c : cases) {
        strcpy(terminal_settings.device, c.device);
        // Two cases in a row expect ENOENT, so a value left from the earlier one must not satisfy
        // the later.
        errno = 0;
        configure_port();
        EXPECT_EQ(port_fd, -1) << c.device;
        EXPECT_EQ(errno, c.error) << c.device;
    }
}

TEST_F(PortModes, TheConsoleGetsConnectionModesAndCloseGivesItsModesBack)
{
    struct termios start;
    ASSERT_EQ(tcgetattr(console_fd, &start), 0);
    // Modes the connection has to remove are switched on, and the special characters get real
    // values, so that both the change and its undoing are visible.
    start.c_lflag |= ISIG | ICANON | ECHO | IEXTEN | ECHOCTL;
    start.c_iflag |= ICRNL | IXON | IXANY;
    start.c_cc[VQUIT] = 0x1c;
    start.c_cc[VSUSP] = 0x1a;
    start.c_cc[VLNEXT] = 0x16;
    start.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(console_fd, TCSANOW, &start), 0);
    // Read back because tcsetattr reports success even if only part of the request took effect;
    // the comparison after the close needs the modes actually in force.
    ASSERT_EQ(tcgetattr(console_fd, &start), 0);
    // The modes are saved once, before the loop, so the second pass also shows that a close leaves
    // the console ready for another connection.
    console_modes_saved = term_get(term_fd, saved_console_modes) == 0;
    ASSERT_TRUE(console_modes_saved);

    for (uint8_t echo : {0, 1}) {
        SCOPED_TRACE(int(echo));
        terminal_settings.local_echo = echo;
        configure_port();
        ASSERT_GT(port_fd, 0);
        set_connect_console();
        struct termios c;
        ASSERT_EQ(tcgetattr(console_fd, &c), 0);
        EXPECT_EQ(c.c_lflag & ECHO, echo ? static_cast<tcflag_t>(ECHO) : 0u);
        EXPECT_EQ(c.c_lflag & ICANON, 0u);
        EXPECT_NE(c.c_lflag & ISIG, 0u) << "DEL still interrupts";
        EXPECT_EQ(c.c_iflag & ICRNL, 0u);
        EXPECT_EQ(c.c_oflag, 0u);
        EXPECT_EQ(c.c_cc[VMIN], 1);
        EXPECT_EQ(c.c_cc[VTIME], 0);
        // DEL is the only special key: no flow control, quit, suspend,
        // literal-next or control echo.
        EXPECT_EQ(c.c_iflag & (IXON | IXOFF | IXANY | INLCR | IGNCR), 0u);
        EXPECT_EQ(c.c_lflag & (IEXTEN | ECHOCTL), 0u);
        EXPECT_EQ(c.c_cc[VINTR], 0x7f);
        EXPECT_EQ(c.c_cc[VQUIT], _POSIX_VDISABLE);
        EXPECT_EQ(c.c_cc[VSUSP], _POSIX_VDISABLE);
        EXPECT_EQ(c.c_cc[VLNEXT], _POSIX_VDISABLE);

        close_port();
        EXPECT_EQ(port_fd, -1);
        ASSERT_EQ(tcgetattr(console_fd, &c), 0);
        EXPECT_EQ(c.c_lflag, start.c_lflag);
        EXPECT_EQ(c.c_iflag, start.c_iflag);
        EXPECT_EQ(c.c_oflag, start.c_oflag);
        EXPECT_EQ(c.c_cc[VMIN], start.c_cc[VMIN]);
        EXPECT_EQ(c.c_cc[VQUIT], start.c_cc[VQUIT]);
        EXPECT_EQ(c.c_cc[VSUSP], start.c_cc[VSUSP]);
        EXPECT_EQ(c.c_cc[VINTR], start.c_cc[VINTR]);
    }
}

// A port whose far end sent ^S (XON/XOFF on) takes nothing: the hold keeps
// every byte, in order, and ^Q lets them all go.
TEST_F(PortModes, TheHoldKeepsWhatAStoppedPortDoesNotTake)
{
    // Set before configure_port, which applies the settings only when it opens the port.
    terminal_settings.xon_xoff = 1;
    configure_port();
    ASSERT_GT(port_fd, 0);
    ASSERT_EQ(write(port.master, "\x13", 1), 1);
    // Gives the line time to act on the ^S before anything is sent.
    usleep(100 * 1000);
    PortHold hold{};
    std::string typed;
    // A repeating alphabet makes a lost or reordered byte show in the final comparison.
    for (int i = 0; i < 300; i++)
        typed += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(port_hold_put(hold, reinterpret_cast<const uint8_t *>(typed.data()), 300));
    // A stopped port is no failure: the result is 0 and the bytes stay in the hold.
    EXPECT_EQ(port_hold_send(hold), 0);
    EXPECT_EQ(hold.count, 300) << "nothing taken while stopped";
    EXPECT_FALSE(port_hold_put(hold, reinterpret_cast<const uint8_t *>(typed.data()), PORT_HOLD));

    ASSERT_EQ(write(port.master, "\x11", 1), 1);
    usleep(100 * 1000);
    EXPECT_EQ(port_hold_send(hold), 0);
    EXPECT_EQ(hold.count, 0);
    std::string got;
    char buf[512];
    // Without O_NONBLOCK a read with nothing waiting would hang the test; now it fails at once and
    // the loop sleeps 10 ms, giving up after 50 tries. The bytes may arrive in several pieces.
    fcntl(port.master, F_SETFL, fcntl(port.master, F_GETFL) | O_NONBLOCK);
    for (int tries = 0; tries < 50 && got.size() < typed.size(); tries++) {
        ssize_t n = read(port.master, buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<size_t>(n));
        else
            usleep(10 * 1000);
    }
    EXPECT_EQ(got, typed);
}

}  // namespace
