// Driver package registration and removal on a small host tree with fake
// idtools: the description texts, the update and first-installation runs,
// their failures, the device nodes and the removal.
#include "system/registration.h"

#include <csignal>

#include "config/tunables.h"
#include "host_fixture.h"
#include "platform/signals.h"
#include "system/login.h"

namespace {

// Runs the registration and removal of the driver package on a small host tree and compares the
// description texts, tool calls, device nodes, login files and flags with what is expected. The
// formatting tests work on the board configuration alone. The others prepare files and flags,
// queue the awaited message and its key with type_when, and then call register_driver or
// remove_driver, which would otherwise wait for a key. package_installed selects between the
// update and the first installation, and the recorded calls show how far a run came.
class Registration : public HostTest {};

// The ports and interrupt types of every board type code.
TEST_F(Registration, PortCountAndInterruptTypeByBoardType)
{
    // Both tables are indexed by type code. Entry 0 only fills the place, since the loop starts at
    // 1.
    const int ports[21] = {8, 8, 4, 8, 8, 8, 4, 8, 4, 2, 8, 8, 8, 4, 8, 2, 4, 4, 8, 2, 2};
    const int irq_types[21] = {1, 1, 1, 1, 1, 1, 1, 4, 4, 4, 1, 1, 1, 4, 4, 4, 4, 4, 4, 4, 4};
    for (int type = 1; type <= 20; type++) {
        EXPECT_EQ(device_port_count(type), ports[type]) << "type " << type;
        EXPECT_EQ(interrupt_type(type), irq_types[type]) << "type " << type;
    }
}

// The board type in each of the four slots, 0 for an empty one, and the complete Node text
// expected for them.
struct NodeCase {
    const char *name;
    int types[MAX_BOARDS];
    const char *expected;
};

// A minor number is 8 times the slot, counted from 0, plus the port, also from 0; the
// capital-letter node adds 128. Port 2 in slot 2 is 8 + 1 = 9, and 137 for ttyF12. An empty slot
// keeps its numbers, so slot 3 alone still starts at 16. The node with 255 is there even without a
// board.
const NodeCase node_cases[] = {
    {"Types1And9InSlots1And2",
     {1, 9, 0, 0},
     "q7a8\tq7a8\tc\t255\n"
     "q7a8\tttye11\tc\t0\n"
     "q7a8\tttyE11\tc\t128\n"
     "q7a8\tttye12\tc\t1\n"
     "q7a8\tttyE12\tc\t129\n"
     "q7a8\tttye13\tc\t2\n"
     "q7a8\tttyE13\tc\t130\n"
     "q7a8\tttye14\tc\t3\n"
     "q7a8\tttyE14\tc\t131\n"
     "q7a8\tttye15\tc\t4\n"
     "q7a8\tttyE15\tc\t132\n"
     "q7a8\tttye16\tc\t5\n"
     "q7a8\tttyE16\tc\t133\n"
     "q7a8\tttye17\tc\t6\n"
     "q7a8\tttyE17\tc\t134\n"
     "q7a8\tttye18\tc\t7\n"
     "q7a8\tttyE18\tc\t135\n"
     "q7a8\tttyf11\tc\t8\n"
     "q7a8\tttyF11\tc\t136\n"
     "q7a8\tttyf12\tc\t9\n"
     "q7a8\tttyF12\tc\t137\n"},
    {"Slot3Alone",
     {0, 0, 2, 0},
     "q7a8\tq7a8\tc\t255\n"
     "q7a8\tttyg11\tc\t16\n"
     "q7a8\tttyG11\tc\t144\n"
     "q7a8\tttyg12\tc\t17\n"
     "q7a8\tttyG12\tc\t145\n"
     "q7a8\tttyg13\tc\t18\n"
     "q7a8\tttyG13\tc\t146\n"
     "q7a8\tttyg14\tc\t19\n"
     "q7a8\tttyG14\tc\t147\n"},
    {"Slot4TwoPorts",
     {0, 0, 0, 20},
     "q7a8\tq7a8\tc\t255\n"
     "q7a8\tttyh11\tc\t24\n"
     "q7a8\tttyH11\tc\t152\n"
     "q7a8\tttyh12\tc\t25\n"
     "q7a8\tttyH12\tc\t153\n"},
    {"NoBoard", {0, 0, 0, 0}, "q7a8\tq7a8\tc\t255\n"},
};

TEST_F(Registration, NodeDescription)
{
    for (const NodeCase &c : node_cases) {
        // Going back to the defaults keeps settings of the previous case out of this one.
        set_config_defaults();
        for (int b = 0; b < MAX_BOARDS; b++)
            board(b, c.types[b], 5);
        char text[DESCRIPTION_MAX];
        int length = format_node_description(text, sizeof text);
        EXPECT_EQ(std::string(text), c.expected) << c.name;
        // The returned length does not count the ending zero.
        EXPECT_EQ(length, static_cast<int>(strlen(c.expected))) << c.name;
    }
}

TEST_F(Registration, NodeDescriptionOfFourFullBoardsFitsAndEndsWithTheLastPort)
{
    for (int b = 0; b < MAX_BOARDS; b++)
        board(b, 1, 5);
    char text[DESCRIPTION_MAX];
    int length = format_node_description(text, sizeof text);
    ASSERT_GT(length, 0);
    std::string s(text);
    // One line for the driver's own node and two for each of 4 x 8 ports: 1 + 64 = 65.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 65);
    EXPECT_TRUE(s.ends_with("q7a8\tttyh18\tc\t31\nq7a8\tttyH18\tc\t159\n"));
    // Too small a buffer is refused, never overrun.
    char small[40];
    // The first two lines take 16 characters each, so 32 fit and the third does not. The result is
    // -1 and not the length of a shortened text.
    EXPECT_EQ(format_node_description(small, sizeof small), -1);
}

// Types and interrupts by slot, and installed as the value of package_installed, which matters for
// the line written when there is no board.
struct SystemCase {
    const char *name;
    int types[MAX_BOARDS];
    int irqs[MAX_BOARDS];
    int installed;
    const char *expected;
};

const SystemCase system_cases[] = {
    {"NoBoardNotInstalledHasTenFields", {0, 0, 0, 0}, {0, 0, 0, 0}, 0, "q7a8\tY\t255\t7\t1\t0\t0\t0\t0\t0\n"},
    {"NoBoardInstalledHasElevenFields", {0, 0, 0, 0}, {0, 0, 0, 0}, 1, "q7a8\tY\t255\t7\t1\t0\t0\t0\t0\t0\t-1\n"},
    {"OnlySlot2GivesOneLineAndNoDefault", {0, 14, 0, 0}, {0, 11, 0, 0}, 1, "q7a8\tY\t255\t7\t4\t11\t0\t0\t0\t0\t-1\n"},
    {"Irq2IsWrittenAs9", {1, 0, 0, 0}, {2, 0, 0, 0}, 1, "q7a8\tY\t255\t7\t1\t9\t0\t0\t0\t0\t-1\n"},
    {"IsaAndPciBoardsInBoardOrder",
     {1, 0, 9, 14},
     {5, 0, 10, 11},
     0,
     "q7a8\tY\t255\t7\t1\t5\t0\t0\t0\t0\t-1\n"
     "q7a8\tY\t255\t7\t4\t10\t0\t0\t0\t0\t-1\n"
     "q7a8\tY\t255\t7\t4\t11\t0\t0\t0\t0\t-1\n"},
};

TEST_F(Registration, SystemDescription)
{
    for (const SystemCase &c : system_cases) {
        set_config_defaults();
        package_installed = static_cast<uint8_t>(c.installed);
        for (int b = 0; b < MAX_BOARDS; b++)
            board(b, c.types[b], c.irqs[b]);
        char text[DESCRIPTION_MAX];
        format_system_description(text, sizeof text);
        EXPECT_EQ(std::string(text), c.expected) << c.name;
    }
}

// The update of an installed package: descriptions in the idtools
// directories, idresadd around the System description, no idinstall, space.c,
// the nodes remade, login and autopush entries, rebuild_needed.
TEST_F(Registration, UpdateOfInstalledPackage)
{
    // Type 9 has two ports and interrupt type 4, and interrupt 2 is written as 9. That gives the
    // five Node lines and the fields 4 and 9 in the System line below.
    board(0, 9, 2);
    put("/etc/conf/mdevice.d/q7a8", "q7a8\tIp\tiSHcf\tq7a8\t0\t45\t0\t256\t-1\n");
    // The old entry for 45 lacks ttcompat, so it can be seen that it is replaced and not just
    // kept.
    put("/etc/ap/chan.ap", "  45\t-1\t0\tldterm\n  145\t-1\t0\tldterm\tttcompat\n");
    // ttye15 is no port of the two-port board. Its login line and its node are leftovers that the
    // update has to clear away.
    put("/etc/inittab", "is:2:initdefault:\nme15:23:off:/etc/getty ttye15 9600\n");
    put("/etc/conf/init.d/kernel", "sc:23:respawn:/usr/lib/saf/sac\n");
    put("/etc/conf/sdevice.d/q7a8", "old\n");
    // The first three names are the driver's. In the others the digits are not a 1 followed by 1
    // to 8, or the letter is not one of its own, so they must stay.
    for (const char *node : {"/dev/q7a8", "/dev/ttye15", "/dev/ttyH18", "/dev/ttyh00", "/dev/ttyE0", "/dev/ttyS0"})
        put(node, "node\n");

    type_when({{"Press any key to continue !", 'x'}});
    register_driver();
    const auto &screen = screen_at(0);
    EXPECT_FALSE(step_timed_out);
    EXPECT_TRUE(rows_have(screen, "RUVA Velmora Family configuration is changed or set."));
    EXPECT_TRUE(rows_have(screen, "Modifying the system file. Please wait ..."));

    EXPECT_EQ(
        get("/etc/conf/node.d/q7a8"),
        "q7a8\tq7a8\tc\t255\nq7a8\tttye11\tc\t0\nq7a8\tttyE11\tc\t128\nq7a8\tttye12\tc\t1\nq7a8\tttyE12\tc\t129\n");
    EXPECT_EQ(get("/etc/conf/sdevice.d/q7a8"), "q7a8\tY\t255\t7\t4\t9\t0\t0\t0\t0\t-1\n");
    // An update writes straight into the idtools directories and leaves no Master in the package
    // directory.
    EXPECT_FALSE(exists("/tmp/ruva/q7a8/Master"));
    // The old System description is taken out before the new one is added, and the nodes are made
    // last.
    EXPECT_EQ(calls(), (std::vector<std::string>{"idresadd -d q7a8", "idresadd q7a8", "idmknod "}));

    char expected_space[DRIVER_CONFIG_MAX];
    // The expected text is formatted from the same configuration after the run. Without a positive
    // length the buffer would hold nothing to compare with.
    ASSERT_GT(format_driver_config(expected_space, sizeof expected_space), 0);
    EXPECT_EQ(get(DRIVER_CONFIG_PATH), expected_space);

    // Only the driver's own nodes go; the others stay.
    for (const char *gone : {"/dev/q7a8", "/dev/ttye15", "/dev/ttyH18"})
        EXPECT_FALSE(exists(gone)) << gone;
    for (const char *kept : {"/dev/ttyh00", "/dev/ttyE0", "/dev/ttyS0"})
        EXPECT_TRUE(exists(kept)) << kept;

    EXPECT_EQ(get("/etc/inittab"),
              "is:2:initdefault:\n"
              "me11:23:off:/etc/getty ttye11 \nmE11:23:off:/etc/getty ttyE11 \n"
              "me12:23:off:/etc/getty ttye12 \nmE12:23:off:/etc/getty ttyE12 \n");
    EXPECT_EQ(get("/etc/ap/chan.ap"), "  145\t-1\t0\tldterm\tttcompat\n  45\t-1\t0\tldterm\tttcompat\n");
    EXPECT_EQ(rebuild_needed, 1);
}

// Without idresadd on the host the System description is written all the same.
TEST_F(Registration, UpdateWithoutIdresadd)
{
    fs::remove(root / "etc/conf/bin/idresadd");
    type_when({{"Press any key to continue !", 'x'}});
    register_driver();
    // No board is set, so this is the default line, with the -1 of an installed package.
    EXPECT_EQ(get("/etc/conf/sdevice.d/q7a8"), "q7a8\tY\t255\t7\t1\t0\t0\t0\t0\t0\t-1\n");
    EXPECT_EQ(calls(), std::vector<std::string>{"idmknod "});
    EXPECT_EQ(rebuild_needed, 1);
}

// The first installation from the unpacked package: descriptions in the
// current directory, idinstall -a -k with its output in /tmp/err and
// /tmp/er1, the utility copied into the package directory.
TEST_F(Registration, FirstInstallation)
{
    package_installed = 0;
    installer_mode = 1;
    board(0, 1, 5);
    // With the package directory gone, the utility and space.c found there later can only come
    // from this run.
    fs::remove_all(root / "etc/conf/pack.d/q7a8");
    put("/tmp/ruva/ruvaadm", "the utility\n");
    // The copy must keep this mode, or the utility could not be started from the package
    // directory.
    fs::permissions(host("/tmp/ruva/ruvaadm"), fs::perms(0755));
    // A first installation writes its descriptions into the current directory, so this has to be
    // set before register_driver.
    fs::current_path(root / "tmp/ruva/q7a8");

    type_when({{"Press any key to continue !", 'x'}});
    register_driver();
    EXPECT_TRUE(rows_have(screen_at(0), "Copying driver files and configuring system. Please wait ..."));

    // The sixth field, the major number, is 0 at this point.
    EXPECT_EQ(get("/tmp/ruva/q7a8/Master"), "q7a8\tIp\tiSHcf\tq7a8\t0\t0\t0\t256\t-1\n");
    EXPECT_EQ(get("/tmp/ruva/q7a8/System"), "q7a8\tY\t255\t7\t1\t5\t0\t0\t0\t0\t-1\n");
    std::string node = get("/tmp/ruva/q7a8/Node");
    // One node for the driver and two for each of the eight ports of type 1.
    EXPECT_EQ(std::count(node.begin(), node.end(), '\n'), 17);
    // Stops the test before the first call is looked at when nothing was recorded.
    ASSERT_GE(calls().size(), 1u);
    EXPECT_EQ(calls()[0], "idinstall -a -k q7a8");
    EXPECT_EQ(read_real(top / "cwd.idinstall"), (root / "tmp/ruva/q7a8").string() + "\n");
    EXPECT_EQ(get("/tmp/err"), "idinstall output\n");
    EXPECT_EQ(get("/tmp/er1"), "idinstall errors\n");
    EXPECT_EQ(get("/etc/conf/pack.d/q7a8/ruvaadm"), "the utility\n");
    EXPECT_EQ(fs::status(host("/etc/conf/pack.d/q7a8/ruvaadm")).permissions() & fs::perms::mask, fs::perms(0755));
    EXPECT_NE(get(DRIVER_CONFIG_PATH), "<missing>");
    EXPECT_FALSE(exists("/tmp/ruva/q7a8/file.tmp"));
    EXPECT_EQ(rebuild_needed, 1);
}

// idinstall failing on a first installation ends the registration at once.
TEST_F(Registration, FailedIdinstallLeavesRebuildNeededClear)
{
    package_installed = 0;
    board(0, 1, 5);
    // Any status other than 0 counts as a failure of idinstall.
    fail_tool("idinstall", 1);
    put("/etc/inittab", "is:2:initdefault:\n");
    fs::current_path(root / "tmp/ruva/q7a8");

    type_when({{"Please press any key to continue.", 'x'}});
    register_driver();
    const auto &screen = screen_at(0);
    EXPECT_TRUE(rows_have(screen, "Idinstall error ! Abort install RUVA Velmora Family device driver."));
    // The closing message of a completed registration must not appear after the abort.
    EXPECT_FALSE(rows_have(screen, "Press any key to continue !"));
    EXPECT_EQ(rebuild_needed, 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"idinstall -a -k q7a8"});
    // The descriptions stay written; nothing after idinstall ran.
    EXPECT_NE(get("/tmp/ruva/q7a8/Node"), "<missing>");
    EXPECT_EQ(get(DRIVER_CONFIG_PATH), "<missing>");
    EXPECT_EQ(get("/etc/inittab"), "is:2:initdefault:\n");
    EXPECT_EQ(message_box.window, nullptr);
}

// A /tmp/err that is a symbolic link is refused: idinstall does not run, the
// file the link leads to is untouched, and the failure is reported.
TEST_F(Registration, IdinstallOutputThroughSymbolicLinkIsRefused)
{
    package_installed = 0;
    std::ofstream(top / "victim") << "precious\n";
    fs::create_symlink(top / "victim", host("/tmp/err"));
    fs::current_path(root / "tmp/ruva/q7a8");

    type_when({{"Please press any key to continue.", 'x'}});
    register_driver();
    EXPECT_TRUE(rows_have(screen_at(0), "Idinstall error ! Abort install RUVA Velmora Family device driver."));
    EXPECT_EQ(read_real(top / "victim"), "precious\n");
    // The output file is refused before the tool starts, so no call is recorded.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(rebuild_needed, 0);
}

// One step made to fail by removing the directory it writes into, with the message and the tool
// calls expected up to that point.
struct WriteFailure {
    const char *name;
    const char *missing_dir;  // host directory removed before the run
    const char *message;
    std::vector<std::string> calls;
};

// A file that cannot be written ends the registration at that step with its
// message; nothing after it runs and rebuild_needed stays as it was.
TEST_F(Registration, UnwritableFileEndsTheRegistration)
{
    // The cases follow the order of the steps: Node, System, space.c. Node fails before any tool
    // runs. When System fails, idresadd is still called the second time, so the removed
    // description is added again.
    const WriteFailure cases[] = {
        {"Node", "/etc/conf/node.d", "File write error ! Cannot write /etc/conf/node.d/q7a8", {}},
        {"System",
         "/etc/conf/sdevice.d",
         "File write error ! Cannot write /etc/conf/sdevice.d/q7a8",
         {"idresadd -d q7a8", "idresadd q7a8"}},
        {"Tunables",
         "/etc/conf/pack.d/q7a8",
         "File write error ! Cannot write /etc/conf/pack.d/q7a8/space.c",
         {"idresadd -d q7a8", "idresadd q7a8"}},
    };
    for (const WriteFailure &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host(c.missing_dir));
        // The calls of the previous case would otherwise be counted here too.
        fs::remove(top / "calls");
        put("/etc/inittab", "is:2:initdefault:\n");
        put("/dev/ttye11", "node\n");
        board(0, 1, 5);
        rebuild_needed = 0;

        type_when({{"Please press any key to continue.", 'x'}});
        register_driver();
        EXPECT_TRUE(rows_have(screen_at(0), c.message));
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(rebuild_needed, 0);
        // The old nodes are removed only after the files are written, so a failure up to space.c
        // leaves them usable, as it does the login lines.
        EXPECT_TRUE(exists("/dev/ttye11"));
        EXPECT_EQ(get("/etc/inittab"), "is:2:initdefault:\n");
        EXPECT_EQ(message_box.window, nullptr);
        // Puts the directory back. Without it the next case would already stop at this step and
        // never reach its own.
        fs::create_directories(host(c.missing_dir));
    }
}

// Counts the runs of count_interrupt. Both removal tests use it, so each sets it to 0 first.
int interrupts_seen = 0;

// Stands in for the program's own interrupt handler; the signal number is not needed.
void count_interrupt(int)
{
    interrupts_seen++;
}

// Removal: autopush entry, idinstall -d, the configuration reset, nodes,
// login lines; the interrupt signal goes back to the program's handler.
TEST_F(Registration, RemovalRemovesEveryEntry)
{
    board(0, 1, 5);
    board(2, 9, 10);
    put("/etc/conf/mdevice.d/q7a8", "q7a8\tIp\tiSHcf\tq7a8\t0\t45\t0\t256\t-1\n");
    put("/etc/ap/chan.ap", "  45\t-1\t0\tldterm\tttcompat\n  145\t-1\t0\tldterm\tttcompat\n");
    put("/etc/inittab",
        "is:2:initdefault:\nmg11:23:respawn:/etc/getty ttyg11 9600\nco:23:respawn:/etc/getty console\n");
    // The driver's lines are placed in both login files, so the removal has to clean each of them.
    put("/etc/conf/init.d/kernel", "mG11:23:off:/etc/getty ttyG11 9600\nsc:23:respawn:/usr/lib/saf/sac\n");
    for (const char *node : {"/dev/q7a8", "/dev/ttye11", "/dev/ttyG12", "/dev/ttyS0"})
        put(node, "node\n");
    interrupts_seen = 0;
    // Must be set before remove_driver, which puts the interrupt signal back to this handler when
    // it ends.
    program_interrupt_handler = count_interrupt;

    type_when({{"Removal RUVA Velmora Family completed. Press any key to continue !", 'x'}});
    remove_driver();
    const auto &screen = screen_at(0);
    EXPECT_TRUE(rows_have(screen, "Remove RUVA Velmora Family and modify system file ..."));
    EXPECT_TRUE(rows_have(screen, "RUVA Velmora Family device driver is removed."));
    EXPECT_TRUE(rows_have(screen, "Please reinstall, if necessary."));

    EXPECT_EQ(calls(), std::vector<std::string>{"idinstall -d q7a8"});
    EXPECT_EQ(get("/etc/ap/chan.ap"), "  145\t-1\t0\tldterm\tttcompat\n");
    // Slots 1 and 3 held boards, so the zeros show that the configuration was reset.
    for (int b = 0; b < MAX_BOARDS; b++)
        EXPECT_EQ(BoardConfig.boardType[b], 0);
    EXPECT_FALSE(exists("/dev/q7a8"));
    EXPECT_FALSE(exists("/dev/ttye11"));
    EXPECT_FALSE(exists("/dev/ttyG12"));
    EXPECT_TRUE(exists("/dev/ttyS0"));
    EXPECT_EQ(get("/etc/inittab"), "is:2:initdefault:\nco:23:respawn:/etc/getty console\n");
    EXPECT_EQ(get("/etc/conf/init.d/kernel"), "sc:23:respawn:/usr/lib/saf/sac\n");
    EXPECT_EQ(rebuild_needed, 1);

    // raise returns after the handler has run, so the count can be read at once. Exactly 1 means
    // that the handler is in place again and that the removal itself did not trigger it.
    raise(SIGNAL_INTERRUPT);
    EXPECT_EQ(interrupts_seen, 1);
}

// idinstall -d failing: the message, nothing else changed, the autopush
// entry of the still installed package put back.
TEST_F(Registration, FailedRemovalChangesNothingElse)
{
    board(0, 1, 5);
    fail_tool("idinstall", 3);
    put("/etc/conf/mdevice.d/q7a8", "q7a8\tIp\tiSHcf\tq7a8\t0\t45\t0\t256\t-1\n");
    // This is exactly the line that an installation writes, so taking it out and putting it back
    // gives the same file.
    put("/etc/ap/chan.ap", "  45\t-1\t0\tldterm\tttcompat\n");
    put("/etc/inittab", "me11:23:respawn:/etc/getty ttye11 9600\n");
    put("/dev/ttye11", "node\n");
    interrupts_seen = 0;
    program_interrupt_handler = count_interrupt;

    type_when({{"Please press any key to continue.", 'x'}});
    remove_driver();
    EXPECT_TRUE(rows_have(screen_at(0), "Idinstall error ! Abort removal RUVA Velmora Family device driver."));
    EXPECT_EQ(rebuild_needed, 0);
    // The board type is still there, so the configuration is reset only once idinstall has
    // succeeded.
    EXPECT_EQ(BoardConfig.boardType[0], 1);
    EXPECT_TRUE(exists("/dev/ttye11"));
    EXPECT_EQ(get("/etc/inittab"), "me11:23:respawn:/etc/getty ttye11 9600\n");
    EXPECT_EQ(get("/etc/ap/chan.ap"), "  45\t-1\t0\tldterm\tttcompat\n");

    // The handler has to be back on the failure path too, or the program would no longer react to
    // an interrupt in its own way.
    raise(SIGNAL_INTERRUPT);
    EXPECT_EQ(interrupts_seen, 1);
}

}  // namespace
