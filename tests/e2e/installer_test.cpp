// The installation utility on a fresh simulated host: a first installation
// (no package installed), an update of an installed package, the abort by a
// second interrupt, the refusal of other users and an incomplete package.
// The utility is started from the unpacked package, /tmp/ruva.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/basic_grid.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

namespace {

// Plays the user of the installation utility: each test lays out a host with start_host, whose
// argument says whether the package is already installed, starts the program there and trades keys
// for screen texts. The Installer fixture holds the shared stretches, from the start to the
// configuration screen and from the copying message to the exit, and the tests put their own keys
// between them. Keys go out only after a wait has seen the text they answer, so the order of waits
// and keys is part of each test. Afterwards the host's files, the exit status and the collected
// output are compared with what the run should leave.
const char TITLE[] = "RUVA Velmora Family Installation Utility (Ver. " RUVA_VERSION ")";
const char SCREEN_TITLE[] = "Velmora Family Basic Configuration";
const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char COPYING[] = "Copying driver files and configuring system. Please wait ...";
const char REGISTERED[] = "Press any key to continue !";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char SIGNAL_NOTICE[] = "SIGNAL: any key to continue, DEL to abort program.";
const char REMOVED[] = "Removal RUVA Velmora Family completed. Press any key to continue !";
const char PACKAGE[] = "/tmp/ruva";

// The user who is refused.
constexpr int NOBODY = 65534;

// Shares one host and one program session, both from the base class, among its helpers. The
// helpers return void because a GoogleTest ASSERT can stand only in a void function; a failing one
// leaves that helper, not the test that called it.
class Installer : public HostFileTest {
protected:
    // A sanitizer's report would hide behind the exit status 1 of an abort.
    void TearDown() override
    {
        // EXPECT, not ASSERT: an ASSERT that failed here would return before the base teardown at
        // the end of this method.
        EXPECT_EQ(app.output.find("Sanitizer"), std::string::npos);
        EXPECT_EQ(app.output.find("runtime error:"), std::string::npos);
        E2eTest::TearDown();
    }

    // cwd is a path on the host, turned into the real one by host_file. Only the refusal test
    // passes a uid; the others leave it at -1.
    SessionOptions options(const char *cwd = PACKAGE, int uid = -1)
    {
        SessionOptions opts;
        opts.program = ruvainst_path();
        opts.cwd = host_file(host, cwd);
        opts.uid = uid;
        return opts;
    }

    // Starts the installer and waits for the configuration screen.
    void start_to_screen()
    {
        ASSERT_FALSE(ruvainst_path().empty());
        ASSERT_TRUE(start_program(options()));
        // The title alone would not show that the grid is complete, so the label of the fourth and
        // last board row is awaited too, and then a pause in the output, before a caller sends its
        // first key.
        ASSERT_TRUE(wait_text(app, 5, 23, SCREEN_TITLE));
        ASSERT_TRUE(wait_text(app, BOARD_ROW[3], 6, "     4    "));
        ASSERT_TRUE(wait_quiet(app));
    }

    // Makes board 1 an ISA Q7A8 at 180, interrupt 5.
    void isa_board_one()
    {
        // Enter opens the list of board types, and the 2 is sent only once the list shows. None is
        // the first entry, so 2 picks the first ISA one, which space.c later holds as type code 1.
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_screen_text(app, " Q7A8 ISA Series "));
        type_keys(app, {"2", keys::enter});
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], TYPE_COL, " Q7A8 ISA Series ", 5));
        // The address is typed without a prefix and shown right-aligned in 13 columns: ten blanks
        // and 180. It is hexadecimal, as space.c gets 0x180 from it.
        type_key(app, keys::tab);
        type_text(app, "180");
        type_key(app, keys::enter);
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], ADDRESS_COL, "          180", 5));
        type_keys(app, {keys::tab, keys::enter});
        ASSERT_TRUE(wait_screen_text(app, "     15    "));
        // The arrow count hangs on the order of the interrupt list: three steps down from where
        // the list opens reach 5. The wait for the 15 entry keeps the arrows from being sent
        // before the list is open.
        type_keys(app, {keys::down, keys::down, keys::down, keys::enter});
        ASSERT_TRUE(wait_text(app, BOARD_ROW[0], IRQ_COL, "      5    ", 5));
    }

    // From the registration box to the end: a key, the rebuild question
    // answered, a key, the exit.
    void finish(const char *rebuild_answer, int status = 0)
    {
        // The two prompts differ only at their end: the registration box says "continue !" and the
        // last message "continue.", so the final wait cannot be met by the earlier box. That wait
        // has 60 seconds rather than 20 because a "y" builds a kernel first.
        ASSERT_TRUE(wait_screen_text(app, COPYING, 20));
        ASSERT_TRUE(wait_screen_text(app, REGISTERED, 20));
        type_key(app, "x");
        ASSERT_TRUE(wait_screen_text(app, REBUILD_QUESTION, 20));
        type_key(app, rebuild_answer);
        ASSERT_TRUE(wait_screen_text(app, "Press any key to continue.", 60));
        type_key(app, "x");
        ASSERT_TRUE(wait_exit(app, 20));
        EXPECT_EQ(app.exit_status, status);
    }

    // What every run leaves behind: the utility in /usr/bin, no idinstall output.
    void expect_utility_installed()
    {
        std::string adm = read("/tmp/ruva/ruvaadm");
        // Without this check two absent files would compare equal, as read gives "<missing>" for
        // both.
        ASSERT_NE(adm, "<missing>");
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole program files.
        EXPECT_TRUE(read("/usr/bin/ruvaadm") == adm);
        struct stat st;
        ASSERT_EQ(stat(host_file(host, "/usr/bin/ruvaadm").c_str(), &st), 0);
        // All three execute bits must be set: mode 0755 gives 0111 here, while 0744 would give
        // 0100 and fail.
        EXPECT_EQ(st.st_mode & 0111, 0111u);
        EXPECT_FALSE(exists("/tmp/err"));
        EXPECT_FALSE(exists("/tmp/er1"));
    }
};

// The "n" to the save question drops the board just typed in but does not stop the registration,
// so space.c ends with type codes {0,0,0,0} instead of {1,0,0,0}.
TEST_F(Installer, FirstInstallationRegistersThePackageEvenAfterNo)
{
    ASSERT_TRUE(start_host(false));
    ASSERT_FALSE(exists("/usr/bin/ruvaadm"));
    start_to_screen();
    EXPECT_EQ(console_find(app.console, TITLE), 1);
    // Searched in the collected output rather than on the console, since the configuration screen
    // is what shows by now.
    EXPECT_NE(app.output.find("System checking and initializing"), std::string::npos);
    // No control-device failure box before the driver is loaded.
    EXPECT_EQ(app.output.find("Open /dev/q7a8 failure!"), std::string::npos);
    EXPECT_EQ(console_text(app.console, BOARD_ROW[0], TYPE_COL, 17), "     None        ");
    // The utility is in place before the screen.
    EXPECT_TRUE(exists("/usr/bin/ruvaadm"));
    isa_board_one();
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    type_key(app, "n");
    finish("n");
    expect_utility_installed();
    // The package is added with the configuration read at start (no board).
    EXPECT_TRUE(exists("/etc/conf/mdevice.d/q7a8"));
    EXPECT_TRUE(exists("/etc/conf/pack.d/q7a8/Driver.o"));
    EXPECT_TRUE(read("/etc/conf/pack.d/q7a8/ruvaadm") == read("/tmp/ruva/ruvaadm"));
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    EXPECT_NE(space.find("q7a8_boardType[MaxCard]={0,0,0,0};"), std::string::npos) << space;
    EXPECT_NE(app.output.find("next system reboot"), std::string::npos);
}

TEST_F(Installer, FirstInstallationWithABoardBuildsAKernelThatHasIt)
{
    ASSERT_TRUE(start_host(false));
    start_to_screen();
    isa_board_one();
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, SAVE_QUESTION));
    type_key(app, "y");
    finish("y");
    EXPECT_NE(app.output.find("Rebuilding kernel completed."), std::string::npos);
    EXPECT_NE(app.output.find("Please remember to manually reboot your system later."), std::string::npos);
    expect_utility_installed();
    std::string space = read("/etc/conf/pack.d/q7a8/space.c");
    EXPECT_NE(space.find("q7a8_baseAddr[MaxCard] = {0x180, 0x0, 0x0, 0x0};"), std::string::npos) << space;
    EXPECT_NE(space.find("q7a8_boardType[MaxCard]={1,0,0,0};"), std::string::npos) << space;
    // Board 1 has the letter e or E and the ports 11 to 18, so ttyE18 is its eighth port and
    // ttye11 its first; the two checks touch both ends of the range.
    EXPECT_NE(read("/etc/conf/node.d/q7a8").find("ttyE18"), std::string::npos);
    EXPECT_NE(read("/etc/inittab").find("ttye11"), std::string::npos);
    // The description files stay in the package directory they were made in.
    EXPECT_TRUE(exists("/tmp/ruva/q7a8/System") || exists("/etc/conf/sdevice.d/q7a8"));
    EXPECT_TRUE(exists("/stand/unix"));
}

TEST_F(Installer, PciModelDuringFirstInstallationExplainsAndStaysNone)
{
    ASSERT_TRUE(start_host(false));
    start_to_screen();
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_screen_text(app, " Q7A8 ISA Series "));
    // The popup starts on None; the first PCI model follows the two ISA ones.
    type_keys(app, {keys::down, keys::down, keys::down, keys::enter});
    // Three steps down from None pass the two ISA entries and land on the fourth, a PCI model,
    // which brings this box instead of a new type in the cell.
    ASSERT_TRUE(wait_screen_text(app, "!!!Fail to get PCI Information!!!"));
    type_key(app, "x");
    ASSERT_TRUE(wait_text(app, BOARD_ROW[0], TYPE_COL, "     None        ", 5));
    type_key(app, keys::esc);
    // No save question is answered between Esc and here: the refused choice left the configuration
    // as it was read, so the program goes straight to copying.
    finish("n");
}

TEST_F(Installer, UpdateCopiesTheDriverFirstAndStartsFromTheInstalledConfiguration)
{
    ASSERT_TRUE(start_host(true));
    // The placeholder texts differ from the package's files, so the comparisons below can hold
    // only if the installer has replaced them.
    write("/etc/conf/pack.d/q7a8/Driver.o", "old driver\n");
    write("/etc/conf/pack.d/q7a8/ruvaadm", "old utility\n");
    write("/usr/bin/ruvaadm", "old utility\n");
    // Each of the three edits changes the first slot alone, giving board 1 address 0x180,
    // interrupt 5 and type code 1.
    ASSERT_TRUE(
        edit("/etc/conf/pack.d/q7a8/space.c", "q7a8_baseAddr[MaxCard] = {0x0,", "q7a8_baseAddr[MaxCard] = {0x180,"));
    ASSERT_TRUE(edit("/etc/conf/pack.d/q7a8/space.c", "q7a8_irq[MaxCard] = {0,", "q7a8_irq[MaxCard] = {5,"));
    ASSERT_TRUE(edit("/etc/conf/pack.d/q7a8/space.c", "q7a8_boardType[MaxCard]={0,", "q7a8_boardType[MaxCard]={1,"));
    start_to_screen();
    // Driver object and utility are replaced before the screen shows.
    EXPECT_TRUE(read("/etc/conf/pack.d/q7a8/Driver.o") == read("/tmp/ruva/q7a8/Driver.o"));
    EXPECT_TRUE(read("/etc/conf/pack.d/q7a8/ruvaadm") == read("/tmp/ruva/ruvaadm"));
    EXPECT_EQ(console_text(app.console, BOARD_ROW[0], TYPE_COL, 17), " Q7A8 ISA Series ");
    EXPECT_EQ(console_text(app.console, BOARD_ROW[0], ADDRESS_COL, 13), "          180");
    // Esc with nothing changed goes straight on; the rebuild question follows.
    type_key(app, keys::esc);
    finish("n");
    EXPECT_EQ(app.output.find(SAVE_QUESTION), std::string::npos);
    expect_utility_installed();
    std::string node = read("/etc/conf/node.d/q7a8");
    // The test wrote board 1 into space.c only; here its eighth port and its interrupt are looked
    // for in two files the test did not edit. The tabs around the 5 keep a 15 from matching.
    EXPECT_NE(node.find("ttye18"), std::string::npos) << node;
    EXPECT_NE(read("/etc/conf/sdevice.d/q7a8").find("\t5\t"), std::string::npos);
}

TEST_F(Installer, AnyKeyAfterTheInterruptNoticeResumesTheScreen)
{
    ASSERT_TRUE(start_host(true));
    start_to_screen();
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, SIGNAL_NOTICE));
    EXPECT_EQ(console_find(app.console, SIGNAL_NOTICE), 22);
    type_key(app, "x");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, SIGNAL_NOTICE) < 0; }));
    // Bytes arriving within 0.2 s of the key are swallowed with it.
    session_pump(app, 400);
    EXPECT_GE(console_find(app.console, SCREEN_TITLE), 0);
    // The cursor must be back on the type cell of board 1, where the screen began, so that the Esc
    // below acts on the screen as if no interrupt had come.
    EXPECT_EQ(app.console.row, BOARD_ROW[0]);
    EXPECT_EQ(app.console.col, TYPE_COL);
    type_key(app, keys::esc);
    finish("n");
    EXPECT_TRUE(exists("/etc/conf/mdevice.d/q7a8"));
}

// Where the second interrupt comes and what the abort leaves.
struct AbortCase {
    const char *name;
    bool installed;        // the package installed before the run
    bool at_registration;  // during the registration's last box, else in the screen
};

// Names the case in the test's output.
void PrintTo(const AbortCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstallerAbort : public Installer, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(InstallerAbort, SecondInterruptRemovesThePackageAndEndsWithOne)
{
    const AbortCase &c = GetParam();
    ASSERT_TRUE(start_host(c.installed));
    // No case configures a board, so this line for port ttye11 is planted to give the removal
    // something to take out of inittab.
    write("/etc/inittab", read("/etc/inittab") + "me11:23:respawn:/etc/getty ttye11 9600\n");
    start_to_screen();
    if (c.at_registration) {
        // Nothing was changed, so Esc leads to the registration without a save question. The check
        // of mdevice.d proves that the package is registered when the interrupts come, so its
        // absence later is the work of the removal.
        type_key(app, keys::esc);
        ASSERT_TRUE(wait_screen_text(app, REGISTERED, 20));
        ASSERT_TRUE(exists("/etc/conf/mdevice.d/q7a8"));
    }
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, SIGNAL_NOTICE));
    // Sent only after the notice shows, because the same key means two things: the first brings
    // the notice, the second answers it with the abort. Any other key would resume the program.
    type_key(app, keys::del);
    ASSERT_TRUE(wait_screen_text(app, REMOVED, 20));
    type_key(app, "x");
    ASSERT_TRUE(wait_exit(app, 20));
    EXPECT_EQ(app.exit_status, 1);
    EXPECT_EQ(app.output.find(REBUILD_QUESTION), std::string::npos);
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
    EXPECT_FALSE(exists("/etc/conf/pack.d/q7a8/Driver.o"));
    EXPECT_EQ(read("/etc/inittab").find("ttye11"), std::string::npos);
    EXPECT_FALSE(exists("/tmp/err"));
}

// The name of each case becomes part of its test's name, where GoogleTest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InstallerAbort,
                         ::testing::Values(AbortCase{"UpdateInTheScreen", true, false},
                                           AbortCase{"FirstInstallationInTheScreen", false, false},
                                           AbortCase{"FirstInstallationAfterIdinstall", false, true}),
                         [](const ::testing::TestParamInfo<AbortCase> &info) { return std::string(info.param.name); });

TEST_F(Installer, OtherUserIsRefusedWithoutClearingOrCopying)
{
    SKIP_UNLESS_ROOT("running the installer as another user");
    ASSERT_TRUE(start_host(false));
    ASSERT_FALSE(ruvainst_path().empty());
    ASSERT_TRUE(start_program(options(PACKAGE, NOBODY)));
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 255);
    EXPECT_NE(app.output.find(" The root privilege is needed to install Ruva Velmora Family."), std::string::npos);
    EXPECT_NE(app.output.find(" Please try again when you have root privilege."), std::string::npos);
    // These two bytes open a terminal control sequence, so their absence shows that the refusal
    // came as plain text, with no screen cleared or cursor moved.
    EXPECT_EQ(app.output.find("\033["), std::string::npos) << app.output;
    EXPECT_FALSE(exists("/usr/bin/ruvaadm"));
}

// A package that is not complete or not safe, and what the user reads.
struct PackageCase {
    const char *name;
    const char *path;    // host file changed first, or null
    const char *change;  // "remove", "chmod" (group and others may write) or "chown" (another owner)
    const char *cwd;     // where the installer is started
    const char *headline;
    const char *message;
};

// Names the case in the test's output.
void PrintTo(const PackageCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstallerPackage : public Installer, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(InstallerPackage, EndsWithOneBeforeTouchingAnything)
{
    const PackageCase &c = GetParam();
    // The null test comes first because the case without a change has no text to build a string
    // from. Only "chown" needs root; the other changes work on files the test's own user made.
    if (c.change && std::string(c.change) == "chown")
        SKIP_UNLESS_ROOT("giving a file to another user");
    ASSERT_TRUE(start_host(false));
    if (c.path) {
        std::string file = host_file(host, c.path);
        std::string change = c.change;
        if (change == "remove") {
            ASSERT_EQ(unlink(file.c_str()), 0);
        } else if (change == "chmod") {
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            // Adds write permission for group and others and keeps the rest: 0644 becomes 0666,
            // and 0755 becomes 0777. The mask 07777 takes the file type out of st_mode before it
            // goes to chmod.
            ASSERT_EQ(chmod(file.c_str(), (st.st_mode & 07777) | 022), 0);
        } else {
            ASSERT_EQ(chown(file.c_str(), NOBODY, NOBODY), 0);
        }
    }
    ASSERT_FALSE(ruvainst_path().empty());
    ASSERT_TRUE(start_program(options(c.cwd)));
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 1);
    EXPECT_NE(app.output.find(c.headline), std::string::npos) << app.output;
    EXPECT_NE(app.output.find(c.message), std::string::npos) << app.output;
    // Nothing was drawn and nothing copied or registered.
    EXPECT_EQ(app.output.find("System checking"), std::string::npos);
    EXPECT_FALSE(exists("/usr/bin/ruvaadm"));
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
}

const char INCOMPLETE[] = "The RUVA Velmora Family driver package is incomplete !";
const char UNSAFE[] = "The RUVA Velmora Family driver package is not safe to install !";

// The second case changes no file: ruvaadm is looked for in the current directory, so starting one
// level too deep is enough to miss it. The last case opens the directory instead of a file, since
// whoever may write to a directory can replace what is in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerPackage,
    ::testing::Values(PackageCase{"DriverObjectMissing", "/tmp/ruva/q7a8/Driver.o", "remove", PACKAGE, INCOMPLETE,
                                  "/tmp/ruva/q7a8/Driver.o cannot be found !"},
                      PackageCase{"StartedInsideThePackageDirectory", nullptr, nullptr, "/tmp/ruva/q7a8", INCOMPLETE,
                                  "ruvaadm in the current directory cannot be found !"},
                      PackageCase{"DriverObjectWritableByOthers", "/tmp/ruva/q7a8/Driver.o", "chmod", PACKAGE, UNSAFE,
                                  "/tmp/ruva/q7a8/Driver.o can be changed by users other than root !"},
                      PackageCase{"UtilityOwnedByAnotherUser", "/tmp/ruva/ruvaadm", "chown", PACKAGE, UNSAFE,
                                  "ruvaadm in the current directory can be changed by users other than root !"},
                      PackageCase{"PackageDirectoryWritableByOthers", "/tmp/ruva/q7a8", "chmod", PACKAGE, UNSAFE,
                                  "/tmp/ruva/q7a8 can be changed by users other than root !"}),
    [](const ::testing::TestParamInfo<PackageCase> &info) { return std::string(info.param.name); });

TEST_F(Installer, LostTerminalEndsTheUnfinishedInstallationWithOne)
{
    ASSERT_TRUE(start_host(false));
    start_to_screen();
    hang_up(app);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 1);
    // Only the registration is checked: the utility is copied to /usr/bin before the screen
    // appears, so it may be there already when the terminal goes.
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
}

TEST_F(Installer, UtilityThatCannotBeCopiedEndsTheInstallation)
{
    ASSERT_TRUE(start_host(false));
    // A directory in the place of the target file makes the copy fail for root too, whom
    // permission bits would not stop.
    ASSERT_EQ(mkdir(host_file(host, "/usr/bin/ruvaadm").c_str(), 0755), 0);
    ASSERT_FALSE(ruvainst_path().empty());
    ASSERT_TRUE(start_program(options()));
    ASSERT_TRUE(wait_screen_text(app, "Cannot copy ruvaadm to /usr/bin/ruvaadm !"));
    // A result of -1 means the text is not on the console: the failure is told before the
    // configuration screen is drawn, and the key that follows only closes the message.
    EXPECT_EQ(console_find(app.console, SCREEN_TITLE), -1);
    type_key(app, "x");
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 1);
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
}

}  // namespace
