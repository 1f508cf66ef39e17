// The driver removal of the administration utility and the kernel rebuild
// question that follows it at exit: the real program on a fresh installed
// host with the real idtools (the build tools replaced where a test makes
// them fail).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

namespace {

// Drives the real program through its console and checks both what it shows and which host files
// change. SetUp adds port lines and nodes to the host, open_question starts the program and
// reaches the yes/no prompt, and remove_package confirms it. Leaving the menu afterwards ends the
// program directly when nothing was removed, and brings up the rebuild question when the driver
// was. The parameterized suite replaces both build tools with scripts of known exit status, so
// that each outcome of the rebuild can be forced.
const char QUESTION[] = "Are you sure to remove RUVA Velmora Family driver ? (Y/N)";
const char REMOVED[] = "RUVA Velmora Family device driver is removed.";
const char COMPLETED[] = "Removal RUVA Velmora Family completed. Press any key to continue !";
const char REBUILD_QUESTION[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char REMINDER[] = "Please remember to manually reboot your system later.";

// The port lines and nodes a host with one configured board carries.
const char PORT_LINES[] = "me11:23:respawn:/etc/getty ttye11 9600\nmE11:23:off:/etc/getty ttyE11 2400NP\n";

class Removal : public HostFileTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_host(true));
        // The same lines go into both files because the removal has to clean both of them.
        append("/etc/inittab", PORT_LINES);
        append("/etc/conf/init.d/kernel", PORT_LINES);
        // The first two nodes match the port lines and must go with the driver; the other two are
        // unrelated and must survive. Plain files serve as nodes, since the tests look only at
        // their presence and content.
        for (const char *node : {"/dev/ttye11", "/dev/ttyE11", "/dev/ttyS0", "/dev/tty00"})
            std::ofstream(host_file(host, node)) << "node\n";
    }

    void append(const char *path, const std::string &text)
    {
        std::ofstream(host_file(host, path), std::ios::app) << text;
    }

    // Replaces an idtool of the host by a script that prints a line and
    // exits with status.
    void fake_tool(const char *name, int status)
    {
        // The old file is unlinked first so that a new one is created; writing to the existing
        // path would go through a link into the tool it points to. A new stream file has no
        // execute permission, hence the chmod.
        std::string path = host_file(host, std::string("/etc/conf/bin/") + name);
        unlink(path.c_str());
        std::ofstream(path) << "#!/bin/sh\necho \"" << name << " said\"\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
    }

    // Times text has been written by the program so far.
    int times_written(const std::string &text)
    {
        // Counts in everything the program has output, not on the screen, so a text that was
        // redrawn in place counts again.
        int n = 0;
        for (size_t at = app.output.find(text); at != std::string::npos; at = app.output.find(text, at + 1))
            n++;
        return n;
    }

    // Waits until the program has written text n times.
    bool wait_written(const std::string &text, int n)
    {
        // n is a total since the program started, so callers add to a count taken beforehand.
        // Gives up after 100 pumps.
        for (int i = 0; i < 100; i++) {
            if (times_written(text) >= n)
                return true;
            session_pump(app, 50);
        }
        return false;
    }

    // Starts the utility and opens the removal question.
    void open_question()
    {
        ASSERT_TRUE(start_program(ruvaadm_options()));
        ASSERT_TRUE(wait_screen_text(app, " Driver removal "));
        type_keys(app, {"d", keys::enter});
        ASSERT_TRUE(wait_screen_text(app, QUESTION));
    }

    // Answers yes and takes the removal's final key.
    void remove_package()
    {
        type_key(app, "y");
        ASSERT_TRUE(wait_screen_text(app, COMPLETED));
        EXPECT_GE(console_find(app.console, REMOVED), 0);
        type_key(app, " ");
        // The completion line contains "Press any key to continue", which a later wait could match
        // too early if it were still on the screen.
        ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, COMPLETED) < 0; }));
    }

    // The row of text on the screen, or -1.
    int row_of(const char *text) { return console_find(app.console, text); }
};

TEST_F(Removal, OnlyYesOrNoEndTheQuestionAndNoChangesNothing)
{
    const char *files[] = {
        "/etc/inittab",          "/etc/conf/init.d/kernel",  "/etc/ap/chan.ap", "/etc/conf/mdevice.d/q7a8",
        "/etc/conf/node.d/q7a8", "/etc/conf/sdevice.d/q7a8", "/dev/ttye11"};
    std::map<std::string, std::string> before;
    for (const char *f : files)
        before[f] = read(f);

    open_question();
    // The question stays on the screen after a rejected key, so only a rising count proves that it
    // was asked again. With one writing so far, Enter, Esc and x must bring the count to 2, 3 and
    // 4.
    int shown = times_written(QUESTION);
    type_key(app, keys::enter);
    ASSERT_TRUE(wait_written(QUESTION, shown + 1));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_written(QUESTION, shown + 2));
    type_key(app, "x");
    ASSERT_TRUE(wait_written(QUESTION, shown + 3));
    type_key(app, "n");
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, QUESTION) < 0; }));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_GE(console_find(app.console, " Driver removal "), 0);
    for (const char *f : files)
        EXPECT_EQ(read(f), before[f]) << f;

    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
    // Searching the whole output also catches a question that was shown and then erased.
    EXPECT_EQ(app.output.find("Do you want to rebuild"), std::string::npos);
}

TEST_F(Removal, YesRemovesTheDriverAndOnlyTheRebuildQuestionFollows)
{
    open_question();
    remove_package();

    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
    EXPECT_FALSE(exists("/etc/conf/pack.d/q7a8/Driver.o"));
    for (const char *gone : {"/dev/q7a8", "/dev/ttye11", "/dev/ttyE11"})
        EXPECT_FALSE(exists(gone)) << gone;
    // These names share the tty prefix with the removed nodes, so a removal by too wide a pattern
    // would show here.
    for (const char *kept : {"/dev/ttyS0", "/dev/tty00"})
        EXPECT_TRUE(exists(kept)) << kept;
    for (const char *file : {"/etc/inittab", "/etc/conf/init.d/kernel"}) {
        std::string text = read(file);
        EXPECT_EQ(text.find("ttye11"), std::string::npos) << file;
        EXPECT_EQ(text.find("ttyE11"), std::string::npos) << file;
        // An unrelated line must remain, which shows that the file was edited and not emptied or
        // replaced.
        EXPECT_NE(text.find("is:2:initdefault:\n"), std::string::npos) << file;
    }
    std::string chan = read("/etc/ap/chan.ap");
    // The driver's entry goes while the entry of another module stays as it was.
    EXPECT_EQ(chan.find("  45\t"), std::string::npos);
    EXPECT_NE(chan.find("  3\t-1\t0\tldterm\tttcompat\n"), std::string::npos);

    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, REBUILD_QUESTION));
    EXPECT_EQ(app.output.find("configuration is changed or set"), std::string::npos) << "no registration at exit";
    type_key(app, "n");
    ASSERT_TRUE(wait_screen_text(app, "Press any key to continue."));
    ASSERT_TRUE(wait_quiet(app));
    // The closing lines must follow the question on consecutive rows. Their text has to match the
    // program's output exactly, spelling included.
    int row = row_of(REBUILD_QUESTION);
    EXPECT_EQ(row_of("The UNIX Operation Sysyem kernel will rebuild to include your"), row + 1);
    EXPECT_EQ(row_of("configuration changes during the next system reboot."), row + 2);
    EXPECT_EQ(row_of("Press any key to continue."), row + 3);
    EXPECT_LT(row_of(REMINDER), 0);
    type_key(app, " ");
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
}

struct BuildCase {
    const char *name;
    int idbuild_status;
    int idrebuild_status;
    // Expected on consecutive rows, in this order. Must not be empty, and the last entry must be
    // the last line drawn, since the test waits for it.
    std::vector<const char *> lines;  // after "Rebuilding kernel. Please wait ..."
    const char *log;                  // /tmp/log.ruva afterwards
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BuildCase;
// otherwise failures show the parameter as raw bytes.
void PrintTo(const BuildCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes only the parameter interface, because Removal already brings the fixture base.
class RemovalRebuild : public Removal, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(RemovalRebuild, OutcomeOfTheBuild)
{
    const BuildCase &c = GetParam();
    // The tools are replaced before the program starts, so no real kernel build can run.
    fake_tool("idbuild", c.idbuild_status);
    fake_tool("idrebuild", c.idrebuild_status);
    open_question();
    remove_package();
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, REBUILD_QUESTION));
    type_key(app, "y");
    ASSERT_TRUE(wait_screen_text(app, c.lines.back()));
    ASSERT_TRUE(wait_quiet(app));
    int row = row_of("Rebuilding kernel. Please wait ...");
    // Without this stop, a missing heading would give -1 and the following lines would be expected
    // from row 0.
    ASSERT_GE(row, 0);
    // With the heading on row 10, the first expected line must be on row 11, the next on row 12.
    for (const char *line : c.lines)
        EXPECT_EQ(row_of(line), ++row) << line;
    EXPECT_LT(row_of(REMINDER), 0);
    EXPECT_EQ(read("/tmp/log.ruva"), c.log);
    type_key(app, " ");
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
}

// The two cases have opposite statuses and show that idrebuild decides the outcome: a failing
// idbuild alone still ends in "completed". The failure log holds the output of both tools in the
// order they ran. The case names become part of the test names, so they must be unique and purely
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Builds, RemovalRebuild,
                         ::testing::Values(BuildCase{"IdbuildFailsIdrebuildSucceeds",
                                                     1,
                                                     0,
                                                     {"Rebuilding kernel completed.", "Press any key to continue."},
                                                     "<missing>"},
                                           BuildCase{"IdrebuildFails",
                                                     0,
                                                     1,
                                                     {"Rebuild kernel failed !!",
                                                      "Please check the error message at /tmp/log.ruva",
                                                      "Press any key to continue"},
                                                     "idbuild said\nidrebuild said\n"}),
                         [](const ::testing::TestParamInfo<BuildCase> &info) { return std::string(info.param.name); });

}  // namespace
