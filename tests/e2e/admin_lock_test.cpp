// One administrator at a time: two programs on one host, the second told who
// holds the driver's files and left to look or wait; the lock gone with a
// crashed holder and out of reach of other users.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/basic_grid.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

namespace {

const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char OPEN_FAILURE[] = "Open /dev/q7a8 failure!";
const char REGISTERED[] = "Press any key to continue !";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char SCREEN_TITLE[] = "Velmora Family Basic Configuration";
const char IN_USE[] = "The driver's files are in use by ";
const char ONLY_LOOKS[] = "Nothing saved: this program only looks at the driver's files.";
const char LOCK_FILE[] = "/etc/.q7a8.lock";

// A configuration one administrator chooses for board 1.
struct Choice {
    const char *model_key;  // the key that picks the model in the list
    const char *model;      // the model as the grid shows it
    const char *address;    // the I/O address typed
    int ports;              // ports of the model
};

const Choice EIGHT_AT_180 = {"2", " Q7A8 ISA Series ", "180", 8};
const Choice FOUR_AT_200 = {"3", " Q7A4 ISA Series ", "200", 4};
const Choice EIGHT_AT_280 = {"2", " Q7A8 ISA Series ", "280", 8};

class AdminLock : public HostFileTest {
protected:
    Session other{};

    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "second program:\n%s\n", session_report(other).c_str());
        session_stop(other);
        HostFileTest::TearDown();
    }

    // Starts ruvaadm in s on the test's host.
    void start_admin(Session &s)
    {
        std::string error;
        ASSERT_TRUE(session_start(s, &host, ruvaadm_options(), &error)) << error;
    }

    // From the main menu: board 1 set to the choice and the change kept;
    // back in the main menu.  A run that only looks is told at once that
    // nothing is saved.
    static void configure(Session &s, const Choice &c, bool looks_only = false)
    {
        type_key(s, keys::enter);
        ASSERT_TRUE(wait_screen_text(s, OPEN_FAILURE));
        ASSERT_TRUE(wait_screen_text(s, "Press any key to continue."));
        type_key(s, "x");
        ASSERT_TRUE(wait_text(s, 5, 23, SCREEN_TITLE));
        ASSERT_TRUE(wait_text(s, BOARD_ROW[3], NUMBER_COL, "     4    "));
        ASSERT_TRUE(wait_quiet(s));
        type_key(s, keys::enter);
        ASSERT_TRUE(wait_screen_text(s, " Q7A8 ISA Series "));
        type_keys(s, {c.model_key, keys::enter});
        ASSERT_TRUE(wait_text(s, BOARD_ROW[0], TYPE_COL, c.model, 5));
        type_key(s, keys::tab);
        // Clears what an earlier round left in the field.
        for (int i = 0; i < 11; i++)
            type_key(s, keys::delete_char);
        type_text(s, c.address);
        type_key(s, keys::enter);
        ASSERT_TRUE(wait_text(s, BOARD_ROW[0], ADDRESS_COL, std::string("          ") + c.address, 5));
        type_key(s, keys::esc);
        ASSERT_TRUE(wait_screen_text(s, SAVE_QUESTION));
        type_key(s, "y");
        if (looks_only) {
            ASSERT_TRUE(wait_screen_text(s, ONLY_LOOKS, 5));
            type_key(s, "x");
        }
        ASSERT_TRUE(wait_for(s, [](const Console &con) { return console_find(con, SCREEN_TITLE) < 0; }));
        ASSERT_TRUE(wait_screen_text(s, "MAIN MENU"));
        ASSERT_TRUE(wait_quiet(s));
    }

    // Answers the boxes left until the program ends.
    static void finish(Session &s)
    {
        for (int i = 0; i < 8 && !session_exited(s); i++) {
            wait_quiet(s, 300, 20);
            if (console_find(s.console, REBUILD_QUESTION) >= 0)
                type_key(s, "n");
            else if (console_find(s.console, "ress any key") < 0 && console_find(s.console, "MAIN MENU") >= 0)
                type_key(s, keys::esc);
            else
                type_key(s, "x");
        }
        ASSERT_TRUE(wait_exit(s, 20));
    }

    // Expects the host's driver files to be those of the choice, all of them.
    void expect_files_of(const Choice &c)
    {
        std::string space = read("/etc/conf/pack.d/q7a8/space.c");
        EXPECT_NE(space.find(std::string("q7a8_baseAddr[MaxCard] = {0x") + c.address + ","), std::string::npos)
            << space;
        std::string node = read("/etc/conf/node.d/q7a8");
        std::string last = "ttye1" + std::to_string(c.ports);
        std::string beyond = "ttye1" + std::to_string(c.ports + 1);
        EXPECT_NE(node.find(last), std::string::npos) << node;
        EXPECT_EQ(node.find(beyond), std::string::npos) << node;
        std::string sdevice = read("/etc/conf/sdevice.d/q7a8");
        EXPECT_EQ(sdevice.find("q7a8\tY\t255\t7\t1\t0\t"), std::string::npos) << "a board is configured:\n" << sdevice;
        for (const char *file : {"/etc/inittab", "/etc/conf/init.d/kernel"}) {
            std::string text = read(file);
            EXPECT_NE(text.find("/etc/getty " + last + " "), std::string::npos) << file << ":\n" << text;
            EXPECT_EQ(text.find("/etc/getty " + beyond + " "), std::string::npos) << file << ":\n" << text;
        }
    }
};

// Two administrators started together, both saving and leaving at the same
// instant: one program holds the files from its start, the other is told
// who at its start and again when it would save; the files are all the
// holder's, every time.
TEST_F(AdminLock, TwoAdministratorsRacingTheSaveLeaveOnesFilesWholeAndTellTheOther)
{
    ASSERT_TRUE(start_host(true));
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        start_admin(app);
        start_admin(other);
        // One shows its main menu, the other the lock's box.
        auto shows = [](const Session &s, const char *text) { return console_find(s.console, text) >= 0; };
        bool settled = false;
        for (int i = 0; i < 500 && !settled; i++) {
            session_pump(app, 10);
            session_pump(other, 10);
            settled =
                (shows(app, "MAIN MENU") && shows(other, IN_USE)) || (shows(other, "MAIN MENU") && shows(app, IN_USE));
        }
        ASSERT_TRUE(settled);
        bool first_holds = shows(app, "MAIN MENU");
        Session &holder = first_holds ? app : other;
        Session &looker = first_holds ? other : app;
        ASSERT_LT(console_find(holder.console, IN_USE), 0);
        std::string told = std::string(IN_USE) + "ruvaadm, process " + std::to_string(holder.pid) + ".";
        ASSERT_TRUE(wait_screen_text(looker, told, 2));
        type_key(looker, "x");
        ASSERT_TRUE(wait_screen_text(looker, "MAIN MENU"));
        ASSERT_TRUE(wait_screen_text(holder, "MAIN MENU"));
        // Each chooses a configuration of its own, both unlike the one the
        // last round left.
        const Choice *choices[] = {&EIGHT_AT_180, &FOUR_AT_200, &EIGHT_AT_280};
        const Choice &mine = *choices[round % 3];
        const Choice &theirs = *choices[(round + 1) % 3];
        configure(holder, mine);
        configure(looker, theirs, true);
        // Esc in both main menus at once.
        ASSERT_EQ(::write(holder.master, "\x1b", 1), 1);
        ASSERT_EQ(::write(looker.master, "\x1b", 1), 1);
        ASSERT_TRUE(wait_screen_text(holder, REGISTERED, 20));
        finish(looker);
        finish(holder);
        EXPECT_EQ(looker.output.find(REGISTERED), std::string::npos);
        expect_files_of(mine);
        if (HasFailure())
            return;
    }
}

// A run that only looks is told so by the save itself, of the basic and of
// the advanced configuration, and the screen's changes go back; it ends
// without registering anything or saying it again.
TEST_F(AdminLock, ASaveInARunThatOnlyLooksSaysSoAtOnce)
{
    ASSERT_TRUE(start_host(true));
    start_admin(other);
    ASSERT_TRUE(wait_screen_text(other, "MAIN MENU"));
    configure(other, FOUR_AT_200);
    type_key(other, keys::esc);
    ASSERT_TRUE(wait_screen_text(other, REGISTERED, 20));
    finish(other);
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");

    start_admin(other);
    ASSERT_TRUE(wait_screen_text(other, "MAIN MENU"));
    start_admin(app);
    ASSERT_TRUE(wait_screen_text(app, IN_USE));
    type_key(app, "x");
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    configure(app, EIGHT_AT_180, true);
    EXPECT_GE(console_find(app.console, "MAIN MENU"), 0);
    EXPECT_TRUE(app.output.find("They were in use by ruvaadm, process " + std::to_string(other.pid)) !=
                std::string::npos);

    // The advanced configuration: board 1's band changed, Esc, y.
    type_keys(app, {"a", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, "Velmora Family Advanced Configuration"));
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::space);
    ASSERT_TRUE(wait_quiet(app));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, ONLY_LOOKS, 5));
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) {
        return console_find(c, ONLY_LOOKS) < 0 && console_find(c, "Velmora Family Advanced Configuration") < 0;
    }));
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    ASSERT_TRUE(wait_quiet(app));

    size_t from = app.output.size();
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(app.output.find(ONLY_LOOKS, from), std::string::npos) << "said once, by the save";
    EXPECT_EQ(app.output.find(REGISTERED, from), std::string::npos);
    EXPECT_EQ(read("/etc/conf/pack.d/q7a8/space.c"), space);
    finish(other);
}

// The installation utility started while ruvaadm holds the files: told who,
// it waits on W, and goes on with what the holder left once it has ended.
TEST_F(AdminLock, InstallerWaitsForTheHolderAndStartsFromItsFiles)
{
    ASSERT_TRUE(start_host(true));
    start_admin(other);
    ASSERT_TRUE(wait_screen_text(other, "MAIN MENU"));
    SessionOptions opts;
    opts.program = ruvainst_path();
    opts.cwd = host_file(host, "/tmp/ruva");
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_screen_text(app, std::string(IN_USE) + "ruvaadm, process " + std::to_string(other.pid) + "."));
    EXPECT_TRUE(wait_screen_text(app, "W: wait until it ends.  Any other key: end, install nothing.", 2));
    type_key(app, "w");
    ASSERT_TRUE(wait_screen_text(app, "Waiting ... any key stops waiting."));
    // The holder saves a board and ends; the installer then shows it.
    configure(other, EIGHT_AT_180);
    type_key(other, keys::esc);
    ASSERT_TRUE(wait_screen_text(other, REGISTERED, 20));
    finish(other);
    ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE, 10));
    ASSERT_TRUE(wait_text(app, BOARD_ROW[0], TYPE_COL, EIGHT_AT_180.model, 5));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, REGISTERED, 20));
    finish(app);
    EXPECT_EQ(app.exit_status, 0);
    expect_files_of(EIGHT_AT_180);

    // Without waiting, the installer ends with 1 and changes nothing.
    start_admin(other);
    ASSERT_TRUE(wait_screen_text(other, "MAIN MENU"));
    std::string utility = read("/usr/bin/ruvaadm");
    unlink(host_file(host, "/usr/bin/ruvaadm").c_str());
    ASSERT_TRUE(start_program(opts));
    ASSERT_TRUE(wait_screen_text(app, IN_USE));
    type_key(app, "x");
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 1);
    EXPECT_FALSE(exists("/usr/bin/ruvaadm")) << "nothing installed";
}

// A holder that was killed holds nothing: the lock goes with its process,
// whatever its file still says.
TEST_F(AdminLock, KilledHolderLeavesNoLockBehind)
{
    ASSERT_TRUE(start_host(true));
    start_admin(other);
    ASSERT_TRUE(wait_screen_text(other, "MAIN MENU"));
    std::string text = read(LOCK_FILE);
    EXPECT_EQ(text, std::to_string(other.pid) + " ruvaadm\n");
    kill(other.pid, SIGKILL);
    ASSERT_TRUE(wait_exit(other));
    ASSERT_TRUE(start_program(ruvaadm_options()));
    ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_LT(console_find(app.console, IN_USE), 0);
    configure(app, FOUR_AT_200);
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, REGISTERED, 20));
    finish(app);
    expect_files_of(FOUR_AT_200);
}

// No other user can take the lock to block root: the file is root's alone.
// A lock file another user could open or made is not used, and the run
// that finds it only looks.
TEST_F(AdminLock, OtherUsersCannotTakeTheLock)
{
    SKIP_UNLESS_ROOT("acting as another user");
    ASSERT_TRUE(start_host(true));
    start_admin(other);
    ASSERT_TRUE(wait_screen_text(other, "MAIN MENU"));
    std::string lock = host_file(host, LOCK_FILE);
    struct stat st;
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    // A user other than root can neither open it nor make a file beside it.
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        bool opened = open(lock.c_str(), O_RDONLY) >= 0 || open(lock.c_str(), O_WRONLY) >= 0;
        bool made = open((lock + ".x").c_str(), O_CREAT | O_WRONLY, 0600) >= 0;
        _exit(opened || made ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user reached the lock";
    finish(other);

    // A lock file readable by others, or owned by another user, is refused.
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant == 0 ? "mode 0644" : "owned by another user");
        if (variant == 0)
            ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
        else
            ASSERT_EQ(chown(lock.c_str(), 65534, 65534) + chmod(lock.c_str(), 0600), 0);
        std::string before = read("/etc/conf/pack.d/q7a8/space.c");
        ASSERT_TRUE(start_program(ruvaadm_options()));
        ASSERT_TRUE(wait_screen_text(app, "The lock file /etc/.q7a8.lock cannot be used (errno = 1) !"));
        type_key(app, "x");
        ASSERT_TRUE(wait_screen_text(app, "MAIN MENU"));
        configure(app, EIGHT_AT_180, true);
        type_key(app, keys::esc);
        finish(app);
        EXPECT_EQ(read("/etc/conf/pack.d/q7a8/space.c"), before);
        ASSERT_EQ(unlink(lock.c_str()), 0);
        write(LOCK_FILE, "");
        ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
    }
}

}  // namespace
