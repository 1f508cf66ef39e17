// ruvaconf on a simulated host: show then apply of the same document changes
// no file; invalid documents are refused with their place named and nothing
// written; an applied document is what show and the screens then show; the
// administration lock held by ruvaadm refuses an apply or, with --wait,
// holds it until ruvaadm ends; a step failing part-way is told with what
// was and was not done; other users may look but not apply.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/basic_grid.h"
#include "tests/e2e/monitor_host.h"
#include "tests/packaging/run_tools.h"

namespace {

using nlohmann::ordered_json;

// The tunables file, read before and after an apply to see whether the new boards reached it.
const char SPACE_C[] = "/etc/conf/pack.d/q7a8/space.c";
// The user id without privileges under which the last test runs ruvaconf.
constexpr int NOBODY = 65534;

// A document as text.
std::string fleet_text(const ordered_json &d)
{
    return d.dump(2) + "\n";
}

// True when every member and element part gives stands in whole as given
// (whole may have more members).
bool covers(const ordered_json &whole, const ordered_json &part)
{
    // Members are looked up by key, so their order does not matter. For example, a part {"irq":7}
    // is covered by {"band":"low","irq":7}, but not the other way round, because band would be
    // missing.
    if (part.is_object()) {
        if (!whole.is_object())
            return false;
        for (auto it = part.begin(); it != part.end(); ++it)
            if (!whole.contains(it.key()) || !covers(whole[it.key()], it.value()))
                return false;
        return true;
    }
    if (part.is_array()) {
        // Lists get no such leeway: they must have the same length, and elements are compared by
        // position, because the position is the slot or port number.
        if (!whole.is_array() || whole.size() != part.size())
            return false;
        for (size_t i = 0; i < part.size(); i++)
            if (!covers(whole[i], part[i]))
                return false;
        return true;
    }
    // Numbers, strings, booleans and null have no parts to leave out, so they must be equal.
    return whole == part;
}

// Every file of the host but the stand-in's run-time state, with its
// modification time in nanoseconds.
std::map<std::string, long long> host_mtimes(const E2eHost &host)
{
    std::map<std::string, long long> times;
    namespace fs = std::filesystem;
    // Errors of the walk are put into ec instead of being thrown.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(host.root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Keys are paths as the host sees them, such as /etc/inittab, which keeps a failure
        // message readable.
        std::string rel = it->path().string().substr(host.root.size());
        // A match at position 0 means the path starts with this prefix. Recursion is switched off
        // as well, or the walk would still descend into the directory it has just passed over.
        if (rel.rfind("/.ruvahost", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        // lstat takes the time of a symbolic link itself and not of its target. Directories are
        // entered too, so a file created or removed changes the time of its directory even when no
        // other file was written.
        struct stat st;
        if (lstat(it->path().c_str(), &st) == 0)
            times[rel] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return times;
}

// Tests use conf() for a run that goes to its end by itself, and the session other for a program
// that has to wait beside ruvaadm or run as another user. The session app, from the base class,
// holds the screens.
class Ruvaconf : public MonitorHost {
protected:
    // Value-initialised because TearDown hands it to session_stop in every test, including those
    // that never start a second program.
    Session other{};

    void TearDown() override
    {
        // The report is written before the session is stopped, and only for a failed test.
        if (HasFailure())
            std::fprintf(stderr, "second program:\n%s\n", session_report(other).c_str());
        session_stop(other);
        // The base class comes last, since the second program runs on the host that belongs to it.
        MonitorHost::TearDown();
    }

    // Runs ruvaconf on the host.
    RunResult conf(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
    {
        // The program stands first in the argument list, followed by the words of the test in
        // their order.
        std::vector<std::string> argv = {ruvaconf_path()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> settings = {"RUVA_ROOT=" + host.root};
        // Settings of a single case, such as a file fault, are added to the host root and do not
        // replace it.
        settings.insert(settings.end(), env.begin(), env.end());
        return run(argv, settings);
    }

    // Writes a document beside the host (readable by every user); its path.
    std::string document(const std::string &text, const char *name = "doc.json")
    {
        std::string path = host.dir + "/" + name;
        std::ofstream(path, std::ios::trunc) << text;
        // The mode is set explicitly because the umask of the test run may have taken the read
        // permission away, and one test reads the document as another user.
        chmod(path.c_str(), 0644);
        return path;
    }

    // The host's document as show --json gives it.
    ordered_json shown()
    {
        // Checks inside this helper are EXPECT, so they mark the test as failed and still return a
        // value; an ASSERT needs a function returning void.
        RunResult r = conf({"show", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        ordered_json d = ordered_json::parse(r.out, nullptr, false);
        EXPECT_FALSE(d.is_discarded()) << r.out;
        return d;
    }

    // Replaces a host tool by a script that says its name and ends with status.
    void fake_tool(const char *name, int status)
    {
        std::string path = host_file(host, std::string("/etc/conf/bin/") + name);
        // Removing the old name first makes the stream create a new file, instead of writing into
        // whatever the name was linked to.
        unlink(path.c_str());
        std::ofstream(path) << "#!/bin/sh\necho \"" << name << " said\"\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
    }
};

// A changed document: board 1 at 0x200 with interrupt 7 in the Low Band,
// port 3 of board 1 with other FIFO levels, flow control, a label and a
// login, and a Q7A4 ISA board in slot 3.
ordered_json changed(ordered_json d)
{
    // The document was passed by value, so the caller's copy keeps the old settings. Indexes count
    // from 0: boards[0] is board 1 and ports[2] is its port 3.
    ordered_json &b1 = d["boards"][0];
    b1["address"] = "0x200";
    b1["irq"] = 7;
    b1["band"] = "low";
    ordered_json &p3 = b1["ports"][2];
    p3["rx_fifo"] = 8;
    p3["tx_fifo"] = 4;
    p3["rtscts"] = true;
    p3["nonmodem"]["label"] = "19200";
    p3["modem"]["login"] = true;
    // Board 3 is built as a new object and replaces the slot's entry whole, so no member of the
    // empty slot is left over. It names no ports, which leaves their settings for ruvaconf to fill
    // in.
    ordered_json b3 = ordered_json::object();
    b3["board"] = 3;
    b3["model"] = "Q7A4 ISA Series";
    b3["type"] = 2;
    b3["address"] = "0x300";
    b3["irq"] = 10;
    d["boards"][2] = b3;
    return d;
}

// The test needs the round trip to be exact: any value that show printed differently from how
// apply reads it would appear here as a change.
TEST_F(Ruvaconf, ShowThenApplyOfTheSameDocumentChangesNoFile)
{
    make_host(true);
    RunResult text = conf({"show"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Board 1: Q7A8 ISA Series (type 1), I/O address 0x180, interrupt 5, High Band\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Board 2: Q7A4 PCI Series (type 8), PCI bus 0, device 14, I/O address 0xE000, "
                            "interrupt 11, High Band\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Board 3: None\n"), std::string::npos) << text.out;
    ordered_json d = shown();
    // An ASSERT, because the lines below index into the boards and make no sense if the count is
    // wrong.
    ASSERT_EQ(d["boards"].size(), 4u);
    EXPECT_EQ(d["boards"][0]["ports"].size(), 8u);
    EXPECT_EQ(d["boards"][1]["ports"].size(), 4u);
    EXPECT_EQ(d["boards"][1]["ports"][3]["modem"]["device"], "ttyF14");

    // Once with the driver running (the PCI board found), once without it
    // (the PCI board kept as configured, as the screens keep it).
    for (bool booted : {true, false}) {
        // The order matters: the first pass needs the driver running, and the second halts the
        // host and does not boot it again.
        SCOPED_TRACE(booted ? "driver running" : "driver not running");
        if (!booted) {
            ASSERT_TRUE(host_halt(host)) << host.log;
        }
        // The document is taken anew in each pass, after the halt in the second, so it is what
        // show gives in that very state.
        std::string path = document(fleet_text(shown()));
        // The baseline is taken after show has run and covers the three commands that follow.
        auto before = host_mtimes(host);
        RunResult r = conf({"apply", path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "no change\n");
        r = conf({"diff", path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // Asking for a rebuild makes no difference when nothing changed: the output is still the
        // empty list of changes and no file is touched.
        r = conf({"apply", path, "--json", "--rebuild"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "{\n  \"changed\": false,\n  \"changes\": []\n}\n");
        EXPECT_EQ(host_mtimes(host), before) << "a file of the host was touched";
    }
}

// The installed schema takes what show writes, before and after an apply,
// and refuses what the checks refuse within one document (a JSON Schema
// cannot know the host).
TEST_F(Ruvaconf, SchemaTakesWhatShowWrites)
{
    // The import runs in a process of its own, and its exit status tells whether the Python
    // library is there.
    if (run({"/usr/bin/python3", "-c", "import jsonschema"}).status != 0)
        GTEST_SKIP() << "no python3-jsonschema (packaging/deps test installs it)";
    make_host(true);
    std::string schema = std::string(RUVA_SOURCE_DIR) + "/packaging/ruvaconf.schema.json";
    // The script first checks the schema against the rules of its draft and then the document
    // against the schema. A failure at either step raises an exception, which ends Python with a
    // status other than 0 and a trace on standard error.
    auto valid = [&](const std::string &path) {
        return run({"/usr/bin/python3", "-c",
                    "import json, sys, jsonschema\n"
                    "schema = json.load(open(sys.argv[1]))\n"
                    "jsonschema.Draft202012Validator.check_schema(schema)\n"
                    "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n",
                    schema, path});
    };
    RunResult r = valid(document(fleet_text(shown())));
    EXPECT_EQ(r.status, 0) << r.err;
    // Both documents go to the same default file name, so each call of document() replaces the one
    // before; this one is applied before the next is written.
    std::string path = document(fleet_text(changed(shown())));
    ASSERT_EQ(conf({"apply", path}).status, 0);
    r = valid(document(fleet_text(shown())));
    EXPECT_EQ(r.status, 0) << r.err;
    // One document for each kind of rule: an interrupt that type 2 does not take, a setting on a
    // slot without a board, and a misspelt member name.
    for (const char *bad : {R"({"boards":[{"type":2,"address":"0x300","irq":9}]})",
                            R"({"boards":[{"model":"None","band":"low"}]})", R"({"boards":[{"adress":"0x300"}]})"}) {
        r = valid(document(bad));
        EXPECT_NE(r.status, 0) << bad;
    }
}

struct BadDocument {
    const char *name;
    const char *document;
    const char *fault;  // the line on standard error after "FILE: "
};

// GoogleTest finds this function by the type of its argument and prints the case by name instead
// of as raw bytes.
void PrintTo(const BadDocument &c, std::ostream *os)
{
    *os << c.name;
}

// An empty object only holds the place of a slot, so that a later one can be reached by position;
// boards[2] is therefore Board 3 in the messages. Many cases depend on the host's own boards:
// interrupt 5 clashes because board 1 has it. Address 0x1A0 is refused although board 1 stands at
// 0x180, so the check looks at more than equal addresses.
const BadDocument BAD_DOCUMENTS[] = {
    {"IsaInterruptNine", R"({"boards":[{},{},{"model":"Q7A4 ISA Series","address":"0x300","irq":9}]})",
     "boards[2].irq: 9 is not one of 2 3 4 5 7 10 11 12 15"},
    {"AddressNotSet", R"({"boards":[{"address":"0x0"}]})", "boards[0].address: Board 1 I/O address is not set!"},
    {"NewIsaBoardWithoutAddress", R"({"boards":[{},{},{"model":"Q7A4 ISA Series","irq":7}]})",
     "boards[2].address: Board 3 I/O address is not set!"},
    {"TwoIsaBoardsOnOneAddress", R"({"boards":[{},{},{"model":"Q7A4 ISA Series","address":"0x1A0","irq":7}]})",
     "boards[2].address: The board #1 I/O address conflicts with the board #3 !"},
    {"TwoBoardsOnOneInterrupt", R"({"boards":[{},{},{"model":"Q7A4 ISA Series","address":"0x300","irq":5}]})",
     "boards[2].irq: The board #1 IRQ must be not equal to the board #3 !"},
    {"UnknownMember", R"({"boards":[{"adress":"0x200"}]})",
     "boards[0].adress: unknown member (the members here: board, model, type, bus, device, address, irq, band, "
     "ports)"},
    {"WrongType", R"({"boards":[{"irq":"5"}]})", "boards[0].irq: must be a whole number, not a string"},
    {"LabelNotInTtydefs", R"({"boards":[{"ports":[{},{},{"nonmodem":{"label":"19201"}}]}]})",
     "boards[0].ports[2].nonmodem.label: \"19201\" is not a label of /etc/ttydefs"},
    {"PortBeyondTheModel", R"({"boards":[{},{"ports":[{},{},{},{},{}]}]})",
     "boards[1].ports[4]: the Q7A4 PCI Series has 4 ports"},
    {"PciBoardTheDriverDoesNotFind", R"({"boards":[{},{"device":15}]})",
     "boards[1]: the driver finds no Q7A4 PCI Series at bus 0, device 15"},
    {"PciBoardTwice", R"({"boards":[{},{},{"model":"Q7A4 PCI Series","bus":0,"device":14}]})",
     "boards[2]: the Q7A4 PCI Series at bus 0, device 14 is board 2 already"},
    {"PciInterruptNotTheDrivers", R"({"boards":[{},{"irq":9}]})",
     "boards[1].irq: 9 is not the interrupt the driver gives this PCI board (11)"},
    {"UnknownModel", R"({"boards":[{"model":"Q7A16 ISA"}]})", "boards[0].model: \"Q7A16 ISA\" is not one of"},
    {"RxFifoLevel", R"({"boards":[{"ports":[{"rx_fifo":6}]}]})",
     "boards[0].ports[0].rx_fifo: 6 is not one of 1 4 8 14"},
    {"SettingsOfAnEmptySlot", R"({"boards":[{},{},{"model":"None","band":"low"}]})",
     "boards[2].band: a slot without a board (model \"None\") takes no settings"},
    {"FiveBoards", R"({"boards":[{},{},{},{},{}]})", "boards[4]: a host has at most 4 boards"},
    {"MemberTwice", R"({"boards":[{"irq":5,"irq":7}]})", "boards[0]: the member \"irq\" is given twice"},
    {"NotJson", "{\"boards\": [\n  {\"irq\": 5,}\n]}", "line 2, column"},
    {"NotAnObject", "[]", "the document: must be an object, not a list"},
};

// Joins the fixture with the table, so that every document gets a new host and a test of its own.
class RuvaconfRefuses : public Ruvaconf, public ::testing::WithParamInterface<BadDocument> {};

TEST_P(RuvaconfRefuses, NamesThePlaceAndWritesNothing)
{
    const BadDocument &c = GetParam();
    make_host(true);
    std::string path = document(c.document);
    // Taken after the document is written and before the first command; one comparison at the end
    // then covers all three commands.
    auto before = host_mtimes(host);
    for (const char *command : {"check", "diff", "apply"}) {
        SCOPED_TRACE(command);
        RunResult r = conf({command, path});
        // For diff, status 1 already means that differences were found, so it reports a refused
        // document with 2, while check and apply use 1.
        EXPECT_EQ(r.status, std::string(command) == "diff" ? 2 : 1) << r.err;
        // The fault must follow the file's path directly, which ties the place named to the
        // document that was given.
        EXPECT_NE(r.err.find(path + ": " + c.fault), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(host_mtimes(host), before) << "a file of the host was touched";
}

// The generator names each test after its case. GoogleTest requires these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, RuvaconfRefuses, ::testing::ValuesIn(BAD_DOCUMENTS),
                         [](const ::testing::TestParamInfo<BadDocument> &info) {
                             return std::string(info.param.name);
                         });

// The one set of changes is followed through each place where it must appear: the output of diff,
// that of apply, the document shown afterwards, the driver's files and finally the screens.
TEST_F(Ruvaconf, AppliedDocumentIsWhatShowAndTheScreensShow)
{
    make_host(true);
    ordered_json want = changed(shown());
    std::string path = document(fleet_text(want));
    RunResult r = conf({"diff", path});
    EXPECT_EQ(r.status, 1) << r.err;
    // The text is compared whole, so a change too many fails as surely as one missing. Settings
    // shared by both devices of a port are told as ttye13/E13, while the label belongs to ttye13
    // alone and the login to ttyE13 alone.
    EXPECT_EQ(r.out,
              "board 1: I/O address 0x180 -> 0x200\n"
              "board 1: interrupt 5 -> 7\n"
              "board 1: band High Band -> Low Band\n"
              "ttye13/E13: Rx FIFO 14 -> 8\n"
              "ttye13/E13: Tx FIFO 16 -> 4\n"
              "ttye13/E13: RTS/CTS off -> on\n"
              "ttye13: label 9600 -> 19200\n"
              "ttyE13: login off -> on\n"
              "board 3: model None -> Q7A4 ISA Series\n"
              "board 3: I/O address 0x0 -> 0x300\n"
              "board 3: interrupt 0 -> 10\n");
    // Kept because apply has to announce exactly the changes that diff foretold, followed by its
    // closing line.
    std::string expected_changes = r.out;
    r = conf({"apply", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_changes +
                         "applied; the kernel is rebuilt at the next boot (or now by ruvaconf apply --rebuild)\n");
    ordered_json now = shown();
    // Not a comparison for equality, since show also gives members the document left out, such as
    // the four ports of the new board 3.
    EXPECT_TRUE(covers(now, want)) << now.dump() << "\n" << want.dump();
    EXPECT_EQ(now["boards"][2]["ports"].size(), 4u);
    // Applying the same file again finds nothing to do, although the file says nothing about those
    // ports.
    EXPECT_EQ(conf({"apply", path}).out, "no change\n");
    std::string space = host_text(host, SPACE_C);
    // Position in these lists is the slot: 0x200 and 7 are the new values of board 1, 0xE000 and
    // 11 stay with board 2, 0x300 and 10 belong to the new board 3, and the empty fourth slot
    // holds zeros.
    EXPECT_NE(space.find("q7a8_baseAddr[MaxCard] = {0x200, 0xE000, 0x300, 0x0};"), std::string::npos) << space;
    EXPECT_NE(space.find("q7a8_irq[MaxCard] = {7, 11, 10, 0};"), std::string::npos) << space;
    // The login entries are kept in two files, and both must carry the same lines.
    for (const char *file : {"/etc/inittab", "/etc/conf/init.d/kernel"}) {
        std::string text = host_text(host, file);
        // The new label shows in the ttye13 entry, which stays off, while the login switched on
        // turns the ttyE13 entry to respawn. The ttyg14 entry shows that the new board's last port
        // got one too, with its login off.
        EXPECT_NE(text.find("me13:23:off:/etc/getty ttye13 19200\n"), std::string::npos) << file << text;
        EXPECT_NE(text.find("mE13:23:respawn:/etc/getty ttyE13 2400NP\n"), std::string::npos) << file << text;
        EXPECT_NE(text.find("mg14:23:off:/etc/getty ttyg14 9600\n"), std::string::npos) << file << text;
    }
    std::string node = host_text(host, "/etc/conf/node.d/q7a8");
    EXPECT_NE(node.find("q7a8\tttyG14\tc\t147\n"), std::string::npos) << node;

    // The screens show the same: the boards, the label, the band.
    start_menu();
    type_key(app, keys::enter);
    // Board 3 is the lowest row the test reads, so its number is awaited first and then the end of
    // output; otherwise the rows could be read from a half-drawn screen.
    ASSERT_TRUE(wait_text(app, BOARD_ROW[2], NUMBER_COL, "     3    "));
    ASSERT_TRUE(wait_quiet(app));
    EXPECT_EQ(console_text(app.console, BOARD_ROW[0], TYPE_COL, 17), " Q7A8 ISA Series ");
    // The screen gives the address in hexadecimal without 0x, set to the right of a field 13 cells
    // wide.
    EXPECT_EQ(console_text(app.console, BOARD_ROW[0], ADDRESS_COL, 13), "          200");
    EXPECT_EQ(console_text(app.console, BOARD_ROW[0], IRQ_COL, 11), "      7    ");
    EXPECT_EQ(console_text(app.console, BOARD_ROW[1], ADDRESS_COL, 13), "         E000");
    EXPECT_EQ(console_text(app.console, BOARD_ROW[2], TYPE_COL, 17), " Q7A4 ISA Series ");
    EXPECT_EQ(console_text(app.console, BOARD_ROW[2], ADDRESS_COL, 13), "          300");
    EXPECT_EQ(console_text(app.console, BOARD_ROW[2], IRQ_COL, 11), "     10    ");
    type_key(app, keys::page_down);
    ASSERT_TRUE(wait_screen_text(app, " getty Setting "));
    ASSERT_TRUE(wait_quiet(app));
    // The row of port 3, whose label the document changed from 9600 to 19200.
    EXPECT_EQ(console_text(app.console, 8 + 3, 41, 11), "      19200");
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_screen_text(app, "Velmora Family Basic Configuration"));
    type_key(app, keys::esc);
    // Waits for the text to go, not to come: console_find gives a negative value once it is
    // absent. Only then are the next keys typed, so that they reach the menu and not the closing
    // screen.
    ASSERT_TRUE(wait_for(app, [](const Console &c) { return console_find(c, "Basic Configuration") < 0; }));
    type_keys(app, {"a", keys::enter});
    ASSERT_TRUE(wait_screen_text(app, "Velmora Family Advanced Configuration"));
    EXPECT_TRUE(wait_screen_text(app, "   Low Band "));
}

TEST_F(Ruvaconf, ApplyWhileRuvaadmHoldsTheLockIsRefusedOrWaits)
{
    make_host(true);
    // The document is prepared before ruvaadm starts, so that the refused apply is the first
    // ruvaconf run to meet the lock.
    std::string path = document(fleet_text(changed(shown())));
    start_menu();
    auto before = host_mtimes(host);
    RunResult r = conf({"apply", path});
    // Status 3 is kept for the held lock, apart from 1 for a refused document and 4 for an apply
    // that stopped part-way.
    EXPECT_EQ(r.status, 3);
    // The process id must be that of the session the test started, so the message has to name the
    // real holder.
    EXPECT_NE(r.err.find("the driver's files are in use by ruvaadm, process " + std::to_string(app.pid) + ";"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Nothing written (--wait waits)."), std::string::npos) << r.err;
    EXPECT_EQ(host_mtimes(host), before) << "a file of the host was touched";

    // With --wait it goes on once ruvaadm has ended.
    SessionOptions opts;
    // A session is used here because conf() returns only when the program has ended, and this one
    // cannot end before the test has closed ruvaadm.
    opts.program = ruvaconf_path();
    opts.args = {"apply", path, "--wait"};
    std::string error;
    ASSERT_TRUE(session_start(other, &host, opts, &error)) << error;
    // The message proves that the program has reached the lock; without it, the check that it is
    // still running could pass merely because it was slow to start.
    ASSERT_TRUE(wait_output(other, "waiting until it ends ..."));
    // Gives the waiting program time to go on wrongly before the test looks whether it has exited
    // or written anything.
    session_pump(other, 500);
    EXPECT_FALSE(session_exited(other)) << "it went on while ruvaadm held the lock";
    EXPECT_EQ(host_mtimes(host), before) << "a file of the host was touched while waiting";
    // Leaving the menu ends ruvaadm and with it the hold on the lock. Its exit is awaited first,
    // then that of ruvaconf.
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app));
    ASSERT_TRUE(wait_exit(other, 30));
    EXPECT_EQ(other.exit_status, 0) << other.output;
    EXPECT_NE(other.output.find("board 1: interrupt 5 -> 7"), std::string::npos) << other.output;
    ordered_json now = shown();
    // Making the same changes to the document shown now must alter nothing, which is true only if
    // all of them are already in place.
    EXPECT_TRUE(covers(now, changed(now))) << now.dump();
    EXPECT_EQ(now["boards"][0]["irq"], 7);
}

// One way for an apply to stop in the middle. The cause is either a fault passed in env or a host
// tool replaced by a failing script; the remaining fields say what must be reported and whether
// the tunables were reached.
struct PartWay {
    const char *name;
    std::vector<std::string> env;  // settings of the run
    const char *tool;              // a host tool made to fail, or null
    bool rebuild;
    std::vector<const char *> told;  // lines on standard error
    bool space_written;              // space.c holds the new boards afterwards
};

void PrintTo(const PartWay &c, std::ostream *os)
{
    *os << c.name;
}

// Each case spoils its host, so each runs as a test with a host of its own.
class RuvaconfPartWay : public Ruvaconf, public ::testing::WithParamInterface<PartWay> {};

TEST_P(RuvaconfPartWay, IsToldWithWhatWasAndWasNotDone)
{
    const PartWay &c = GetParam();
    make_host(true);
    // Saved before the apply, as a failed write must leave this file exactly as it was.
    std::string old_space = host_text(host, SPACE_C);
    // The document is made before a tool is replaced, so that show still runs on an unaltered
    // host.
    std::string path = document(fleet_text(changed(shown())));
    if (c.tool != nullptr)
        fake_tool(c.tool, 1);
    std::vector<std::string> args = {"apply", path};
    if (c.rebuild)
        args.push_back("--rebuild");
    RunResult r = conf(args, c.env);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    // Each line is looked for with its prefix and its line end, so it must end where the case says
    // and may not list further steps.
    for (const char *line : c.told)
        EXPECT_NE(r.err.find(std::string("ruvaconf: ") + line + "\n"), std::string::npos) << line << "\n" << r.err;
    std::string space = host_text(host, SPACE_C);
    // Either all the new addresses are in the file or its text is unchanged; a file written by
    // half fails both ways.
    if (c.space_written)
        EXPECT_NE(space.find("{0x200, 0xE000, 0x300, 0x0}"), std::string::npos) << space;
    else
        EXPECT_EQ(space, old_space);
    // No temporary file is left beside it.
    for (const auto &entry : std::filesystem::directory_iterator(host_file(host, "/etc/conf/pack.d/q7a8")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// The steps run in a fixed order, and the cases stop at different points of it. A failed write to
// space.c leaves the two descriptions before it done and everything after it undone. The inittab
// case stops later, so space.c already holds the new boards. A failing idmknod does not stop the
// later file steps: only the device nodes and the rebuild are told as not done. The last case
// passes --rebuild, since idrebuild would otherwise not be run by apply.
INSTANTIATE_TEST_SUITE_P(
    Steps, RuvaconfPartWay,
    ::testing::Values(
        PartWay{"SpaceCWriteFails",
                {"RUVA_FILE_FAULT=write:0@/etc/conf/pack.d/q7a8/space.c"},
                nullptr,
                false,
                {"apply failed: File write error ! Cannot write /etc/conf/pack.d/q7a8/space.c (Input/output error)",
                 "done: the Node description /etc/conf/node.d/q7a8; the System description /etc/conf/sdevice.d/q7a8",
                 "not done: the tunables /etc/conf/pack.d/q7a8/space.c; the device nodes (idmknod); the login entries "
                 "in /etc/inittab and /etc/conf/init.d/kernel; the autopush entry in /etc/ap/chan.ap; the kernel "
                 "rebuild"},
                false},
        PartWay{"InittabDiskFull",
                {"RUVA_FILE_FAULT=write:0:enospc@/etc/inittab"},
                nullptr,
                false,
                {"apply failed: File write error ! Cannot write /etc/inittab (No space left on device)",
                 "not done: the login entries in /etc/inittab and /etc/conf/init.d/kernel; the autopush entry in "
                 "/etc/ap/chan.ap; the kernel rebuild"},
                true},
        PartWay{"IdmknodFails",
                {},
                "idmknod",
                false,
                {"apply failed: idmknod failed with exit status 1: the device nodes may be missing",
                 "not done: the device nodes (idmknod); the kernel rebuild (at the next boot, or ruvaconf apply "
                 "--rebuild)"},
                true},
        PartWay{"IdrebuildFails",
                {},
                "idrebuild",
                true,
                {"apply failed: Rebuild kernel failed !! Please check the error message at /tmp/log.ruva",
                 "not done: the kernel rebuild"},
                true}),
    [](const ::testing::TestParamInfo<PartWay> &info) { return std::string(info.param.name); });

TEST_F(Ruvaconf, OtherUsersMayLookButNotApply)
{
    // Only the super-user can start a program under another user id, so the test is skipped for
    // everyone else.
    if (geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    make_host(true);
    std::string path = document(fleet_text(changed(shown())));
    auto before = host_mtimes(host);
    // Status 1 of diff is a success here, as it means that differences were found. Only apply is
    // turned away, and with 2, before any of the document's changes are announced.
    const struct {
        std::vector<std::string> args;
        int status;
        const char *output;
    } runs[] = {
        {{"show"}, 0, "Board 1: Q7A8 ISA Series"},
        {{"check", path}, 0, ": valid"},
        {{"diff", path}, 1, "board 1: interrupt 5 -> 7"},
        {{"apply", path}, 2, "ruvaconf: apply needs the super-user (show, check and diff do not)"},
    };
    for (const auto &run_case : runs) {
        SCOPED_TRACE(run_case.args[0]);
        SessionOptions opts;
        // A session is started instead of conf() because its options carry the user id. The same
        // variable serves every command, which is why each one is awaited before the next starts.
        opts.program = ruvaconf_path();
        opts.args = run_case.args;
        opts.uid = NOBODY;
        std::string error;
        ASSERT_TRUE(session_start(other, &host, opts, &error)) << error;
        ASSERT_TRUE(wait_exit(other, 30));
        EXPECT_EQ(other.exit_status, run_case.status) << other.output;
        EXPECT_NE(other.output.find(run_case.output), std::string::npos) << other.output;
    }
    // Covers the three commands that may look as well as the refused apply.
    EXPECT_EQ(host_mtimes(host), before) << "a file of the host was touched";
}

}  // namespace
