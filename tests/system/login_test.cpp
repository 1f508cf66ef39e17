// Port login entries: the getty labels, the ports' settings read from
// /etc/inittab, the getty lines written into /etc/inittab and
// /etc/conf/init.d/kernel, and the autopush entry.
#include "system/login.h"

#include "host_fixture.h"
#include "platform/file_replace.h"

namespace {

// Exercises the getty label table, the per-port login settings and the autopush entry by putting
// small files into a host tree, calling one function and comparing globals or file contents. The
// label table and port_getty are shared state, and a port's label is an index into the table. So a
// test fills the labels first, then calls set_default_port_getty, which looks up its two default
// labels there, and only then changes single records or reads /etc/inittab over them. Boards set
// with board() decide which port lines write_login_entries produces.
class Login : public HostTest {
protected:
    // Fills the label table.
    static void labels(std::vector<std::string> names)
    {
        // Resetting the count hides the names of an earlier call. Each name is cut to 15
        // characters plus the ending zero, and the caller must not pass more than MAX_GETTY_LABELS
        // names, since the loop has no limit.
        getty_label_count = 0;
        for (const std::string &n : names)
            snprintf(getty_labels[getty_label_count++], 16, "%s", n.c_str());
    }

    static std::vector<std::string> label_list()
    {
        // Takes the filled entries alone, so leftovers beyond getty_label_count do not show up in
        // a comparison.
        return std::vector<std::string>(getty_labels, getty_labels + getty_label_count);
    }
};

TEST_F(Login, LabelsOfTtydefs)
{
    // Comment and empty lines give no label. Blanks before the colon are dropped, but inner blanks
    // count: the line without a colon yields its first 12 characters, "no colon her". The
    // 15-letter name is likewise cut to 12, ending at L.
    put("/etc/ttydefs",
        "# 1200:comment, no label\n"
        "\n"
        "9600:9600 hupcl:9600 sane:1200\n"
        "2400NP  :2400:2400 sane::1200\n"
        "ABCDEFGHIJKLMNO:x:y:z:w\n"
        "no colon here\n"
        "19200:19200:19200 sane::9600\n");
    read_getty_labels();
    EXPECT_EQ(label_list(), (std::vector<std::string>{"9600", "2400NP", "ABCDEFGHIJKL", "no colon her", "19200"}));
}

TEST_F(Login, LabelTableHoldsAHundredAndTheReadStopsAt12288Bytes)
{
    std::string many;
    for (int i = 0; i < 150; i++)
        many.append("L").append(std::to_string(i)).append(":a:b::c\n");
    put("/etc/ttydefs", many);
    read_getty_labels();
    ASSERT_EQ(getty_label_count, MAX_GETTY_LABELS);
    EXPECT_STREQ(getty_labels[99], "L99");

    put("/etc/ttydefs", "first:a:b::c\n#" + std::string(TTYDEFS_READ_MAX, 'x') + "\nlate:a:b::c\n");
    read_getty_labels();
    EXPECT_EQ(label_list(), std::vector<std::string>{"first"});

    fs::remove(host("/etc/ttydefs"));
    read_getty_labels();
    EXPECT_EQ(getty_label_count, 0);
}

TEST_F(Login, DefaultsAreTheFirst9600And2400NPOrIndex0)
{
    // 9600 stands at index 2 and again at 3, and the lower index has to win. 2400NP is placed
    // before it, so that the two defaults cannot be mixed up unnoticed.
    labels({"x", "2400NP", "9600", "9600"});
    set_default_port_getty();
    for (const PortGetty &p : port_getty) {
        EXPECT_EQ(p.nonmodem_label, 2);
        EXPECT_EQ(p.modem_label, 1);
        EXPECT_EQ(p.modem_enabled, 0);
        EXPECT_EQ(p.nonmodem_enabled, 0);
    }
    // Neither default name is in this table, so both labels fall back to index 0. The last record
    // stands for the others here.
    labels({"x", "y"});
    set_default_port_getty();
    EXPECT_EQ(port_getty[31].nonmodem_label, 0);
    EXPECT_EQ(port_getty[31].modem_label, 0);
}

TEST_F(Login, LoginStateOfADevice)
{
    // Each case is one inittab text and the state expected for ttye11: 1 when the first line
    // naming the device has respawn as its action, 0 for another action or when no line names it.
    struct Case {
        const char *inittab;
        int expected;
    } cases[] = {
        {"me11:23:respawn:/etc/getty ttye11 9600\n", 1},
        {"me11:23:off:/etc/getty ttye11 9600\n", 0},
        {"me11:23:once:/etc/getty ttye11 9600\n", 0},
        {"me11:23:off:/etc/getty ttye11 respawn\n", 0},                    // the first word decides
        {"# ttye11 unused\nme11:23:respawn:/etc/getty ttye11 9600\n", 0},  // the first line naming it
        {"is:2:initdefault:\n", 0},
        {"me1x:23:off:/etc/getty ttye110 9600\nme11:23:respawn:/etc/getty ttye11 9600\n", 1},  // another device
    };
    for (const Case &c : cases) {
        put("/etc/inittab", c.inittab);
        // port_login_state gets just a device name and searches the loaded text, so the load has
        // to succeed before the call, and the text is closed before the next case.
        ASSERT_GE(text_load("/etc/inittab"), 0);
        EXPECT_EQ(port_login_state("ttye11"), c.expected) << c.inittab;
        text_close(0);
    }
}

TEST_F(Login, PortSettingsReadFromInittab)
{
    // The filler names push 19200 to index 7, well away from the defaults, 9600 at 0 and 2400NP at
    // 1. A label that was read is thus easy to tell from one that was kept.
    labels({"9600", "2400NP", "4800", "x3", "x4", "x5", "x6", "19200"});
    set_default_port_getty();
    put("/etc/inittab",
        "is:2:initdefault:\n"
        "mE13:23:respawn:/etc/getty ttyE13 19200\n"
        "xE13:23:off:/etc/getty ttyE130 4800\n"       // another device's line
        "me14:23:respawn:/etc/getty ttye14 57600X\n"  // label not in the table
        "mg12:23:respawn:/etc/getty ttyg12 4800\n"
        "mH18:23:off:/etc/getty ttyH18 19200\n"
        "xxx9:23:off:/etc/getty ttyh19 4800\n"   // no port digit 1 to 8
        "mh15:23:respawn:/etc/getty ttyh15\n");  // no label field
    read_port_getty();

    PortGetty want[MAX_PORTS];
    // The fields are nonmodem label, modem label, modem enabled, nonmodem enabled. Every record
    // starts as the defaults, so the lines that must be ignored are checked too.
    for (PortGetty &p : want)
        p = {0, 1, 0, 0};
    // The letter gives the board, e to h for records 0, 8, 16 and 24, and the last digit the port.
    // ttyE13 is 0 + 3 - 1 = 2, ttyg12 is 16 + 2 - 1 = 17. A capital letter sets the modem fields,
    // a small one the nonmodem fields.
    want[2] = {0, 7, 1, 0};
    // The label 57600X is unknown, so the default index stays, yet respawn still enables the port.
    // Record 28 below behaves the same with no label at all.
    want[3] = {0, 1, 0, 1};
    want[17] = {2, 1, 0, 1};
    want[31] = {0, 7, 0, 0};
    want[28] = {0, 1, 0, 1};
    for (int i = 0; i < MAX_PORTS; i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(port_getty[i].nonmodem_label, want[i].nonmodem_label);
        EXPECT_EQ(port_getty[i].modem_label, want[i].modem_label);
        EXPECT_EQ(port_getty[i].modem_enabled, want[i].modem_enabled);
        EXPECT_EQ(port_getty[i].nonmodem_enabled, want[i].nonmodem_enabled);
    }
}

TEST_F(Login, MissingInittabKeepsTheDefaults)
{
    labels({"9600", "2400NP"});
    set_default_port_getty();
    // This value differs from the default, so it would be lost if the read reset the records
    // before finding that there is no file.
    port_getty[5].modem_enabled = 1;
    read_port_getty();
    EXPECT_EQ(port_getty[5].modem_enabled, 1);
    EXPECT_EQ(port_getty[5].modem_label, 1);
}

// A two-port board in slot 1: both files keep their other lines in order and
// end with exactly the four port lines; no temporary file is left behind.
TEST_F(Login, TwoPortBoardGivesExactlyFourLines)
{
    labels({"9600", "2400NP"});
    set_default_port_getty();
    board(0, 9, 5);
    // Record 0 is ttye11 and ttyE11, so this turns mE11 into respawn while me11 stays off. The
    // next line gives ttye12 alone the label 2400NP.
    port_getty[0].modem_enabled = 1;
    port_getty[1].nonmodem_label = 1;
    put("/etc/inittab",
        "is:2:initdefault:\n"
        "me11:23:respawn:/etc/getty ttye11 9600\n"
        "# the ttyh lines follow\n"
        "co:23:respawn:/etc/getty console console\n"
        "mF18:23:off:/etc/getty ttyF18 9600\n"
        "s2:23:wait:/sbin/rc2\n");
    // ttyE13 is a port that the two-port board does not have. Its line must go as well, because
    // removal goes by the driver's names and not by the boards present.
    put("/etc/conf/init.d/kernel", "mE13:23:off:/etc/getty ttyE13 9600\nsc:23:respawn:/usr/lib/saf/sac\n");
    // The temporary files are looked for in this directory at the end, so it has to be the current
    // one during the write.
    fs::current_path(top);

    EXPECT_EQ(write_login_entries(), 0);
    const std::string lines =
        "me11:23:off:/etc/getty ttye11 9600\n"
        "mE11:23:respawn:/etc/getty ttyE11 2400NP\n"
        "me12:23:off:/etc/getty ttye12 2400NP\n"
        "mE12:23:off:/etc/getty ttyE12 2400NP\n";
    // Only the lines of the driver's own port nodes go; the comment that
    // merely mentions ttyh stays.
    EXPECT_EQ(get("/etc/inittab"),
              "is:2:initdefault:\n# the ttyh lines follow\nco:23:respawn:/etc/getty console "
              "console\ns2:23:wait:/sbin/rc2\n" +
                  lines);
    EXPECT_EQ(get("/etc/conf/init.d/kernel"), "sc:23:respawn:/usr/lib/saf/sac\n" + lines);
    EXPECT_FALSE(fs::exists(top / "file.tmp"));
    EXPECT_FALSE(fs::exists(top / "file.tmp1"));
}

// Boards 3 and 4 are written from records 16 to 31, and what is written is
// read back into the same records.
TEST_F(Login, LinesOfBoards3And4RoundTrip)
{
    labels({"9600", "2400NP", "4800", "19200"});
    set_default_port_getty();
    board(2, 2, 5);   // four ports
    board(3, 19, 9);  // two ports
    // Record 17 is the second port of board 3: ttyg12 is off with label 4800, ttyG12 is on with
    // 19200. Record 25, the second port of board 4, has the opposite switches.
    port_getty[17] = {2, 3, 1, 0};
    port_getty[25] = {3, 2, 0, 1};
    put("/etc/inittab", "is:2:initdefault:\n");
    ASSERT_EQ(write_login_entries(), 0);
    std::string inittab = get("/etc/inittab");
    EXPECT_NE(inittab.find("mg12:23:off:/etc/getty ttyg12 4800\nmG12:23:respawn:/etc/getty ttyG12 19200\n"),
              std::string::npos);
    EXPECT_NE(inittab.find("mh12:23:respawn:/etc/getty ttyh12 19200\nmH12:23:off:/etc/getty ttyH12 4800\n"),
              std::string::npos);
    // One line was there before, four ports give 8 lines and two ports give 4, so 13 in all.
    EXPECT_EQ(std::count(inittab.begin(), inittab.end(), '\n'), 1 + 8 + 4);

    PortGetty written[MAX_PORTS];
    memcpy(written, port_getty, sizeof written);
    // Setting the defaults again wipes the two changed records, so they can match the saved copy
    // only if their values came back from the file.
    set_default_port_getty();
    read_port_getty();
    for (int i = 0; i < MAX_PORTS; i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(port_getty[i].nonmodem_label, written[i].nonmodem_label);
        EXPECT_EQ(port_getty[i].modem_label, written[i].modem_label);
        EXPECT_EQ(port_getty[i].modem_enabled, written[i].modem_enabled);
        EXPECT_EQ(port_getty[i].nonmodem_enabled, written[i].nonmodem_enabled);
    }
}

TEST_F(Login, FilesThatAreMissingUnendedOrTooLarge)
{
    // No board: the port lines go, an unended last line gets its newline; a
    // missing init.d/kernel is created (empty here).
    put("/etc/inittab", "me11:23:off:/etc/getty ttye11 9600\nis:2:initdefault:");
    fs::remove(host("/etc/conf/init.d/kernel"));
    EXPECT_EQ(write_login_entries(), 0);
    EXPECT_EQ(get("/etc/inittab"), "is:2:initdefault:\n");
    EXPECT_EQ(get("/etc/conf/init.d/kernel"), "");

    // An inittab larger than the text buffer holds is rewritten all the same.
    board(0, 9, 5);
    std::string comment = std::string(TEXT_MAX_FILE, '#') + "\n";
    put("/etc/inittab", "me11:23:off:/etc/getty ttye11 9600\n" + comment);
    put("/etc/conf/init.d/kernel", "sc:23:respawn:/usr/lib/saf/sac\n");
    EXPECT_EQ(write_login_entries(), 0);
    // No labels are loaded in this test, so the label field is written empty and the blank before
    // it remains at the end of the line.
    const std::string lines =
        "me11:23:off:/etc/getty ttye11 \nmE11:23:off:/etc/getty ttyE11 \n"
        "me12:23:off:/etc/getty ttye12 \nmE12:23:off:/etc/getty ttyE12 \n";
    EXPECT_EQ(get("/etc/inittab"), comment + lines);
    EXPECT_EQ(get("/etc/conf/init.d/kernel"), "sc:23:respawn:/usr/lib/saf/sac\n" + lines);

    // A file that cannot be read (a directory) fails and is named; kernel
    // is then not touched.
    fs::remove(host("/etc/inittab"));
    fs::create_directory(host("/etc/inittab"));
    put("/etc/conf/init.d/kernel", "sc:23:respawn:/usr/lib/saf/sac\n");
    // Starting from null shows that the failing call itself stored the name.
    const char *failed = nullptr;
    EXPECT_EQ(write_login_entries(&failed), -1);
    EXPECT_STREQ(failed, "/etc/inittab");
    EXPECT_EQ(get("/etc/conf/init.d/kernel"), "sc:23:respawn:/usr/lib/saf/sac\n");
}

// One run of update_autopush_entry: the driver's Master line, chan.ap before the run and its
// expected content after it.
struct AutopushCase {
    const char *name;
    AutopushMode mode;
    const char *master;  // nullptr: no Master description
    const char *before;  // nullptr: no chan.ap
    const char *after;
};

TEST_F(Login, AutopushEntry)
{
    // The major number is the sixth field, here 45. It selects the chan.ap lines that belong to
    // the driver.
    const char *master45 = "q7a8\tIp\tiSHcf\tq7a8\t0\t45\t0\t256\t-1\n";
    // 45 also occurs in a comment and as the end of 145. Both lines must survive, so the match has
    // to be on the whole first field of an entry.
    const char *chan = "  45\t0\t255\tldterm\n# 45 is ours\n  145\t-1\t0\tldterm\tttcompat\n";
    const AutopushCase cases[] = {
        {"InstallReplaces45Keeps145", AUTOPUSH_INSTALL, master45, chan,
         "# 45 is ours\n  145\t-1\t0\tldterm\tttcompat\n  45\t-1\t0\tldterm\tttcompat\n"},
        {"RemovalDeletes45AddsNone", AUTOPUSH_REMOVE, master45, chan, "# 45 is ours\n  145\t-1\t0\tldterm\tttcompat\n"},
        {"NoMasterDescription", AUTOPUSH_INSTALL, nullptr, chan, chan},
        {"NoMajorNumberInMaster", AUTOPUSH_INSTALL, "q7a8\tIp\tiSHcf\n", chan, chan},
        {"MajorThatIsNoNumber", AUTOPUSH_REMOVE, "q7a8\tIp\tiSHcf\tq7a8\t0\t#\t0\t256\t-1\n", "  #\tx\n", "  #\tx\n"},
        {"NoChanAp", AUTOPUSH_INSTALL, master45, nullptr, "<missing>"},
    };
    for (const AutopushCase &c : cases) {
        // Both files go before each case, because a nullptr means the file is absent and not left
        // over from the case before.
        fs::remove(host("/etc/conf/mdevice.d/q7a8"));
        fs::remove(host("/etc/ap/chan.ap"));
        if (c.master)
            put("/etc/conf/mdevice.d/q7a8", c.master);
        if (c.before)
            put("/etc/ap/chan.ap", c.before);
        update_autopush_entry(c.mode);
        // get gives "<missing>" for an absent file, so the last case also shows that chan.ap is
        // not created.
        EXPECT_EQ(get("/etc/ap/chan.ap"), c.after) << c.name;
    }
}

// A line another program appends to inittab or chan.ap while the rewrite
// writes its new file is kept: the rewrite notices before its rename and
// starts again from the file as it is then.
TEST_F(Login, LineAppendedByAnotherProgramDuringTheRewriteIsKept)
{
    labels({"9600", "2400NP"});
    set_default_port_getty();
    board(0, 9, 5);
    put("/etc/inittab", "is:2:initdefault:\n");
    put("/etc/conf/init.d/kernel", "sc:23:respawn:/usr/lib/saf/sac\n");
    put("/etc/conf/mdevice.d/q7a8", "q7a8\tIp\tiSHcf\tq7a8\t0\t45\t0\t256\t-1\n");
    put("/etc/ap/chan.ap", "  46\t-1\t0\tldterm\tttcompat\n");
    struct Case {
        const char *file;
        const char *added;
        const char *ours;  // what the rewrite adds
    };
    const Case cases[] = {
        {"/etc/inittab", "zz:23:respawn:/usr/lib/other\n", "me12:23:off:/etc/getty ttye12 9600\n"},
        {"/etc/ap/chan.ap", "  47\t-1\t0\tldterm\n", "  45\t-1\t0\tldterm\tttcompat\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The replacement pauses after writing its new file; the other
        // program appends then.
        file_replace_fault = {FILE_STEP_PAUSE, 300, 0, c.file};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ofstream(root / (c.file + 1), std::ios::app) << c.added;
        });
        int r = std::string(c.file) == "/etc/inittab" ? write_login_entries() : update_autopush_entry(AUTOPUSH_INSTALL);
        other.join();
        EXPECT_EQ(r, 0);
        std::string text = get(c.file);
        EXPECT_NE(text.find(c.added), std::string::npos) << text;
        EXPECT_NE(text.find(c.ours), std::string::npos) << text;
        file_replace_fault = {FILE_STEP_NONE, 0};
    }
}

}  // namespace
