// The end-to-end harness: runs the real programs on a fresh simulated host in
// an 80 by 25 pseudo-terminal, types keys as a person does and reads the
// screen back as console cells.
//
// Principles of operation
//
// - A test host is a new temporary directory made by "ruvahost create"; the
//   programs see it as "/" through RUVA_ROOT.  host_destroy halts it if it was
//   booted and removes the directory.  host_file() maps a host path
//   ("/tmp/err") to the real file, host_read reads one.  host_boot starts
//   the host's driver stand-in (the test process adopts it, so that the
//   teardown can reap it after the halt).
// - A session is one program started in its own session with a pseudo-terminal
//   as its controlling terminal and (normally) as its standard input, output
//   and error.  The terminal starts in the modes of a sane line-mode terminal
//   (brkint icrnl ixon opost onlcr isig icanon iexten echo echoe echok, VTIME 0,
//   VMIN 1) whose interrupt character is DEL (0x7F), erase ^H, and with no
//   suspend character, so Ctrl-Z reaches the program as a key;
//   SessionOptions::iflag_off takes input modes away from that (a terminal
//   without brkint and icrnl).  The harness
//   keeps a descriptor of the terminal open, so its modes can be read before
//   the start and after the exit (session_modes) and compared (modes_equal).
// - Everything the program writes is kept in Session::output and fed to
//   Session::console (tests/e2e/console.h), an AT386 console model whose
//   cells hold the code page 437 byte the console shows and its colours.
//   Output is only read while the harness pumps it: inside wait_*, type_* and
//   session_pump.  Wait for what the next step depends on (wait_text,
//   wait_for); wait_quiet before checking a whole screen.
// - Keys are typed as a person types them: each key one write, an escape
//   sequence in one write, KEY_GAP_MS between keys, and ESC_PAUSE_MS after a
//   lone Esc (longer than the programs' 0.2 s escape time-out).  The keys
//   namespace has the AT386 console's byte sequences.
// - Positions are given row first, (row, col), 0-based, as in
//   wait_text(row, col, text) and cell_at(row, col); rectangles are left,
//   top, right, bottom, inclusive, as the programs give them.
// - Waiting never blocks without a limit: every wait takes a limit in seconds
//   and returns false when it passes.
// - session_stop kills the program's whole process group and reaps it; the
//   fixture E2eTest calls it and host_destroy in its teardown, and prints the
//   screen (UTF-8 glyphs and a colour map) and the end of the raw output when
//   the test failed.
//
// Typical use:
//
//   TEST_F(E2eTest, TitleBar) {
//       ASSERT_TRUE(start_host(true));
//       ASSERT_TRUE(start_program(ruvaadm_options()));
//       ASSERT_TRUE(wait_text(app, 1, 13, "RUVA Velmora"));
//       type_key(app, keys::esc);
//       ASSERT_TRUE(wait_exit(app));
//       EXPECT_EQ(app.exit_status, 0);
//   }
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/console.h"

// Pause after each typed key, in milliseconds.
constexpr int KEY_GAP_MS = 30;
// Pause after a lone Esc, in milliseconds: longer than the 0.2 s escape time-out.
constexpr int ESC_PAUSE_MS = 350;
// Default limit of the waits, in seconds.
constexpr double WAIT_SECONDS = 10.0;

// Skips the running test, saying why, unless it runs as root: becoming
// another user (a session with SessionOptions::uid) or giving a file to one
// needs root.  Used at the start of a test body or of a SetUp.
#define SKIP_UNLESS_ROOT(what)                                                                                         \
    if (geteuid() != 0)                                                                                                \
    GTEST_SKIP() << what << " needs root"

// The keys of the AT386 console, as the bytes the terminal delivers.
namespace keys {
constexpr std::string_view enter = "\r";  // the terminal maps CR to LF
constexpr std::string_view esc = "\x1b";
constexpr std::string_view del = "\x7f";  // the interrupt character
constexpr std::string_view backspace = "\b";
constexpr std::string_view tab = "\t";
constexpr std::string_view space = " ";
constexpr std::string_view up = "\x1b[A";
constexpr std::string_view down = "\x1b[B";
constexpr std::string_view right = "\x1b[C";
constexpr std::string_view left = "\x1b[D";
constexpr std::string_view home = "\x1b[H";
constexpr std::string_view end = "\x1b[Y";
constexpr std::string_view page_up = "\x1b[V";
constexpr std::string_view page_down = "\x1b[U";
constexpr std::string_view insert = "\x1b[@";
constexpr std::string_view delete_char = "\x1b[S";
constexpr std::string_view f1 = "\x1bOP";
constexpr std::string_view ctrl_t = "\x14";
constexpr std::string_view ctrl_z = "\x1a";
}  // namespace keys

// A simulated host in a temporary directory.
struct E2eHost {
    std::string dir;   // the temporary directory, "" when none
    std::string root;  // the host's "/" (RUVA_ROOT), inside dir
    bool booted;       // ruvahost boot succeeded and no halt since
    std::string log;   // output of the last ruvahost command
};

// What standard input of a started program is.
enum class StdinKind { terminal, null_device, pipe };

// How to start a program.
struct SessionOptions {
    std::string program;            // path of the executable
    std::vector<std::string> args;  // arguments after the program name
    std::string term = "ansi";      // TERM, unless term_unset
    bool term_unset = false;
    StdinKind stdin_kind = StdinKind::terminal;
    int rows = CONSOLE_ROWS;  // size of the pseudo-terminal
    int cols = CONSOLE_COLS;
    std::vector<std::string> env;  // extra "NAME=value" settings
    std::string cwd;               // working directory; "" = the host root
    int uid = -1;                  // run as this user and group id (-1: as the harness)
    tcflag_t iflag_off = 0;        // input modes cleared from the start modes (BRKINT | ICRNL: a
                                   // terminal set up otherwise than the sane one)
};

// A running (or finished) program and what it has shown.
struct Session {
    pid_t pid = -1;        // -1 when not started
    int master = -1;       // pseudo-terminal master, -1 after hang_up
    int slave = -1;        // the harness's own descriptor of the terminal
    int stdin_pipe = -1;   // write end of the program's stdin (StdinKind::pipe)
    Console console;       // the screen as the console shows it
    std::string output;    // every byte the program wrote
    bool exited = false;   // reaped
    int exit_status = -1;  // exit status (0-255); 128 + signal when killed
    bool signalled = false;
    struct termios modes_before {};  // terminal modes just before the start
};

// Paths of the programs under test ("" when the build has none).
std::string ruvaadm_path();
std::string ruvainst_path();
std::string ruvahost_path();
std::string at386term_path();
std::string ruvadiag_path();
std::string ruvaconf_path();

// Makes a fresh host (ruvahost create, with --installed when installed).
// Returns false, with ruvahost's output in host.log, when it fails.
bool host_create(E2eHost &host, bool installed);

// Runs "ruvahost boot" on the host; false (output in host.log) on failure.
bool host_boot(E2eHost &host);

// Runs "ruvahost halt" on the host; false (output in host.log) on failure.
bool host_halt(E2eHost &host);

// Halts the host when booted and removes its directory.
void host_destroy(E2eHost &host);

// Reaps ended children the test process adopted (host_boot makes it adopt
// the driver stand-in).  Call only when no session is left to wait for.
void reap_adopted();

// Returns the real path of a host path ("/tmp/err" -> ROOT/tmp/err).
std::string host_file(const E2eHost &host, std::string_view path);

// Returns the contents of a host file; "" with *ok false when it cannot be read.
std::string host_read(const E2eHost &host, std::string_view path, bool *ok = nullptr);

// Starts a program on host (may be null: no RUVA_ROOT) in a new pseudo-
// terminal; a program the session still runs is killed first.  Returns false
// with a message in *error when it cannot.
bool session_start(Session &s, const E2eHost *host, const SessionOptions &opts, std::string *error);

// Reads the program's output for ms milliseconds (at least one poll).
void session_pump(Session &s, int ms);

// Waits until pred holds for the console; false when seconds pass first.
bool wait_for(Session &s, const std::function<bool(const Console &)> &pred, double seconds = WAIT_SECONDS);

// Waits until text stands on row from column col.
bool wait_text(Session &s, int row, int col, std::string_view text, double seconds = WAIT_SECONDS);

// Waits until text stands anywhere on the screen.
bool wait_screen_text(Session &s, std::string_view text, double seconds = WAIT_SECONDS);

// Waits until the raw output contains text (bytes as written, escapes included).
bool wait_output(Session &s, std::string_view text, double seconds = WAIT_SECONDS);

// The number of live processes (not this one, no zombie) whose command line
// mentions text; -1 when /proc cannot be read.
int live_processes_mentioning(const std::string &text);

// How often text occurs in the raw output (a screen drawn again counts
// again).
int output_count(const Session &s, std::string_view text);

// Waits until text occurs count times in the raw output; false when seconds
// pass or the program ends first.
bool wait_output_count(Session &s, std::string_view text, int count, double seconds = WAIT_SECONDS);

// Waits until the program has written nothing for quiet_ms (the screen has
// settled); false when seconds pass first.
bool wait_quiet(Session &s, int quiet_ms = 150, double seconds = WAIT_SECONDS);

// Returns the character bytes of a whole row (80 code page 437 bytes).
std::string row_text(const Session &s, int row);

// Returns one cell of the screen (a NUL cell for a place off the screen).
const ConsoleCell &cell_at(const Session &s, int row, int col);

// Types one key: one write, then KEY_GAP_MS (ESC_PAUSE_MS after a lone Esc).
void type_key(Session &s, std::string_view key);

// Types several keys one after another.
void type_keys(Session &s, std::initializer_list<std::string_view> keys);

// Types text one byte per key.
void type_text(Session &s, std::string_view text);

// Waits for the program to end; false when seconds pass first.  On return
// true, exit_status and signalled are set and the remaining output is read.
bool wait_exit(Session &s, double seconds = WAIT_SECONDS);

// Returns true when the program has ended (reaping it if so), without waiting.
bool session_exited(Session &s);

// Reads the current modes of the session's terminal; false when it cannot.
bool session_modes(const Session &s, struct termios *modes);

// Returns true when both mode sets are the same; the differences go to *diff.
bool modes_equal(const struct termios &a, const struct termios &b, std::string *diff);

// Closes the master side: the program sees a hang-up and end of file.
void hang_up(Session &s);

// Kills the program's process group, reaps it and closes every descriptor.
void session_stop(Session &s);

// Returns the screen dump and the last bytes of raw output, for a failure.
std::string session_report(const Session &s);

// The options that start ruvaadm with TERM=ansi.
SessionOptions ruvaadm_options();

// A test with a host and one program session, both cleaned up in teardown.
class E2eTest : public ::testing::Test {
protected:
    E2eHost host{};
    Session app{};

    // Makes the fresh host; false (with its log as a test failure) on failure.
    bool start_host(bool installed);

    // Starts a program on the host; false (reported) on failure.
    bool start_program(const SessionOptions &opts);

    // Prints the screen on failure, kills the program, removes the host.
    void TearDown() override;
};

// A test with one program session and no host, stopped in teardown.
class SessionTest : public ::testing::Test {
protected:
    Session s{};

    // Starts a program without a host; false (reported) when it cannot start.
    bool start(const SessionOptions &o);

    // Prints the output on failure and stops the session.
    void TearDown() override;
};
