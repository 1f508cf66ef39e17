// idtools: each tool's effect on a host tree and its failures, run as the
// programs run them (the installed program, RUVA_ROOT set, the package
// directory as current directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "host/tree/build_state.h"
#include "host/tree/entries.h"
#include "host/tree/fields.h"
#include "host/tree/hostfs.h"
#include "host/tree/kernel.h"
#include "host_fixture.h"

namespace {

using IdtoolsTest = HostTest;

// The sixth field is the major number. 0 asks idinstall to choose a free one, so the installed
// copy differs from this text in that field alone.
const char MASTER[] = "q7a8\tIp\tiSHcf\tq7a8\t0\t0\t0\t256\t-1\n";
// The sixth field is the interrupt vector, here 0. The bad-vector case below puts 99 there, and
// the idresadd test puts 5.
const char SYSTEM[] = "q7a8\tY\t255\t7\t1\t0\t0\t0\t0\t0\n";
// The fields are device, node name below /dev, type and minor number. The major is not given here:
// idmknod takes it from the installed Master entry of the device.
const char NODE[] = "q7a8\tq7a8\tc\t255\n";

// Writes the three descriptions of a first installation into the package directory.
void write_descriptions(const std::string &pkg)
{
    // A failing ASSERT returns only from this helper, which must be void for that. The calling
    // test records the failure and goes on.
    ASSERT_EQ(write_file(pkg + "/Master", MASTER), 0);
    ASSERT_EQ(write_file(pkg + "/System", SYSTEM), 0);
    ASSERT_EQ(write_file(pkg + "/Node", NODE), 0);
}

TEST_F(IdtoolsTest, InstallAddsThePackageWithAFreeMajorAndKeepsTheFiles)
{
    // The package must not be installed yet, or -a would be refused. create also has to supply
    // Driver.o, since write_descriptions writes only the three texts.
    create(false);
    std::string pkg = at("tmp/ruva/q7a8"), out;
    write_descriptions(pkg);
    ASSERT_EQ(tool("idinstall", {"-a", "-k", "q7a8"}, pkg, out), 0) << out;
    std::string text;
    ASSERT_EQ(read_file(at("etc/conf/mdevice.d/q7a8"), text), 0);
    // Only the sixth field has changed, from 0 to 45, the first major number idinstall hands out
    // in a fresh tree.
    EXPECT_EQ(text, "q7a8\tIp\tiSHcf\tq7a8\t0\t45\t0\t256\t-1\n");
    ASSERT_EQ(read_file(at("etc/conf/sdevice.d/q7a8"), text), 0);
    EXPECT_EQ(text, SYSTEM);
    ASSERT_EQ(read_file(at("etc/conf/node.d/q7a8"), text), 0);
    EXPECT_EQ(text, NODE);
    EXPECT_TRUE(path_exists(at("etc/conf/pack.d/q7a8/Driver.o")));
    EXPECT_FALSE(path_exists(at("etc/conf/pack.d/q7a8/space.c")));  // written by the registration afterwards
    for (const char *f : {"Master", "System", "Node", "Driver.o"})
        EXPECT_TRUE(path_exists(pkg + "/" + f)) << f;
    // A changed package set makes the present kernel out of date. The flag records that until
    // idbuild succeeds and clears it.
    EXPECT_TRUE(rebuild_flag_set(dir));
    // A second installation of the same package is refused.
    EXPECT_NE(tool("idinstall", {"-a", "-k", "q7a8"}, pkg, out), 0);
    // The status alone would not tell why the tool failed. Because -k kept the files, nothing is
    // missing from the package, and the message must name the earlier installation.
    EXPECT_NE(out.find("already installed"), std::string::npos) << out;
}

TEST_F(IdtoolsTest, InstallWithoutKeepTakesTheFilesAndSkipsUsedMajors)
{
    create(false);
    // Another driver already has major 45.
    ASSERT_EQ(write_file(at("etc/conf/mdevice.d/other"), "other\tIp\tiHc\tother\t0\t45\t0\t1\t-1\n"), 0);
    std::string pkg = at("tmp/ruva/q7a8"), out;
    write_descriptions(pkg);
    // space.c is optional for idinstall: the test above installs without one. It is written here
    // to show that it is taken along when present.
    ASSERT_EQ(write_file(pkg + "/space.c", "int x;\n"), 0);
    ASSERT_EQ(tool("idinstall", {"-a", "q7a8"}, pkg, out), 0) << out;
    std::string text;
    ASSERT_EQ(read_file(at("etc/conf/mdevice.d/q7a8"), text), 0);
    // Index 5 is the major number. With 45 held by the other driver, the 0 in MASTER becomes 46.
    EXPECT_EQ(split_fields(text)[5], "46");
    EXPECT_TRUE(path_exists(at("etc/conf/pack.d/q7a8/space.c")));
    for (const char *f : {"Master", "System", "Node", "Driver.o", "space.c"})
        EXPECT_FALSE(path_exists(pkg + "/" + f)) << f;
}

TEST_F(IdtoolsTest, InstallRefusesIncompleteOrMalformedPackages)
{
    struct Case {
        const char *what;
        const char *file;     // file to change in the package directory
        const char *content;  // nullptr: remove it
        std::vector<std::string> args;
    };
    // Each case spoils one thing. The last three write the good Master again, so that only their
    // arguments are at fault.
    const Case cases[] = {
        {"no Master", "Master", nullptr, {"-a", "-k", "q7a8"}},
        {"no System", "System", nullptr, {"-a", "-k", "q7a8"}},
        {"no Node", "Node", nullptr, {"-a", "-k", "q7a8"}},
        {"Master with eight fields", "Master", "q7a8\tIp\tiSHcf\tq7a8\t0\t0\t0\t256\n", {"-a", "-k", "q7a8"}},
        {"Master of another device", "Master", "q7a9\tIp\tiSHcf\tq7a8\t0\t0\t0\t256\t-1\n", {"-a", "-k", "q7a8"}},
        {"Master with a major number no node carries",
         "Master",
         "q7a8\tIp\tiSHcf\tq7a8\t0\t4096\t0\t256\t-1\n",
         {"-a", "-k", "q7a8"}},
        {"System with a bad vector", "System", "q7a8\tY\t255\t7\t1\t99\t0\t0\t0\t0\n", {"-a", "-k", "q7a8"}},
        {"Node leaving /dev", "Node", "q7a8\t../../etc/passwd\tc\t1\n", {"-a", "-k", "q7a8"}},
        {"no operation", "Master", MASTER, {"-k", "q7a8"}},
        {"no name", "Master", MASTER, {"-a"}},
        {"name that is no identifier", "Master", MASTER, {"-a", "../q7a8"}},
    };
    // One host serves all the cases, because a refused installation must leave the tree as it was.
    // Anything a case left behind would also fail the checks of those after it.
    create(false);
    std::string pkg = at("tmp/ruva/q7a8");
    for (const Case &c : cases) {
        // Writing all three files again undoes what the previous case changed or removed, so that
        // no case fails for an earlier one's reason.
        write_descriptions(pkg);
        if (c.content)
            ASSERT_EQ(write_file(pkg + "/" + c.file, c.content), 0);
        else
            ASSERT_EQ(remove_path(pkg + "/" + c.file), 0);
        std::string out;
        EXPECT_NE(tool("idinstall", c.args, pkg, out), 0) << c.what;
        EXPECT_FALSE(out.empty()) << c.what << ": no message";
        // The uninstalled tree starts with no driver entries, so any name listed here comes from
        // an installation that stopped halfway.
        EXPECT_TRUE(list_dir(at("etc/conf/mdevice.d")).empty()) << c.what;
        EXPECT_FALSE(path_exists(at("etc/conf/pack.d/q7a8"))) << c.what;
    }
}

TEST_F(IdtoolsTest, RemoveDeletesThePackageAndFailsWhenThereIsNone)
{
    create(true);
    std::string out;
    ASSERT_EQ(tool("idinstall", {"-d", "q7a8"}, at("tmp/ruva/q7a8"), out), 0) << out;
    for (const char *f :
         {"etc/conf/mdevice.d/q7a8", "etc/conf/sdevice.d/q7a8", "etc/conf/node.d/q7a8", "etc/conf/pack.d/q7a8"})
        EXPECT_FALSE(path_exists(at(f))) << f;
    // Removing a driver calls for a new kernel just as adding one does.
    EXPECT_TRUE(rebuild_flag_set(dir));
    EXPECT_NE(tool("idinstall", {"-d", "q7a8"}, at("tmp/ruva/q7a8"), out), 0);
    EXPECT_NE(out.find("not installed"), std::string::npos) << out;
}

TEST_F(IdtoolsTest, MknodMakesTheNodesOfTheNodeDescriptions)
{
    create(true);
    // Two nodes share one device and differ in their minor numbers, 0 and 128. Both must get major
    // 45 from the installed entry.
    ASSERT_EQ(write_file(at("etc/conf/node.d/q7a8"), "q7a8\tq7a8\tc\t255\nq7a8\tttye11\tc\t0\nq7a8\tttyE11\tc\t128\n"),
              0);
    ASSERT_EQ(write_file(at("dev/ttye11"), "ruva-node c 45 7\n"), 0);  // an old node is replaced
    std::string out;
    ASSERT_EQ(tool("idmknod", {}, at("tmp/ruva/q7a8"), out), 0) << out;
    std::string text;
    ASSERT_EQ(read_file(at("dev/ttye11"), text), 0);
    // The old node had minor 7, so reading 0 shows that it was rewritten and not merely left
    // because the name existed. With no driver running a node is this line of text; while one
    // runs, idmknod makes a link to the port.
    EXPECT_EQ(text, "ruva-node c 45 0\n");
    ASSERT_EQ(read_file(at("dev/ttyE11"), text), 0);
    EXPECT_EQ(text, "ruva-node c 45 128\n");
}

TEST_F(IdtoolsTest, MknodLeavesWhatIsNoNodeAlone)
{
    create(true);
    ASSERT_EQ(write_file(at("etc/conf/node.d/q7a8"), "q7a8\tttye11\tc\t0\nq7a8\tttye12\tc\t1\n"), 0);
    // The text does not have the form of a node, so idmknod must take the file for somebody's data
    // and keep it.
    ASSERT_EQ(write_file(at("dev/ttye11"), "precious\n"), 0);
    std::string out;
    // The run carries on past the blocked node but still has to end with a failure status, so that
    // the caller learns that a node is missing.
    EXPECT_NE(tool("idmknod", {}, at("tmp/ruva/q7a8"), out), 0);
    EXPECT_NE(out.find("ttye11"), std::string::npos) << out;
    std::string text;
    ASSERT_EQ(read_file(at("dev/ttye11"), text), 0);
    EXPECT_EQ(text, "precious\n");
    EXPECT_TRUE(path_exists(at("dev/ttye12")));  // the other nodes are still made
    // A Node description that leads out of /dev makes nothing at all.
    ASSERT_EQ(write_file(at("etc/conf/node.d/q7a8"), "q7a8\t../etc/x\tc\t0\n"), 0);
    EXPECT_NE(tool("idmknod", {}, at("tmp/ruva/q7a8"), out), 0);
    // Joined to dev, the name ../etc/x leads to etc/x of the tree, which is where a stray node
    // would turn up.
    EXPECT_FALSE(path_exists(at("etc/x")));
}

TEST_F(IdtoolsTest, ResaddRecordsAndForgetsTheResources)
{
    create(true);
    ASSERT_EQ(write_file(at("etc/conf/sdevice.d/q7a8"), "q7a8\tY\t255\t7\t1\t5\t0\t0\t0\t0\t-1\n"), 0);
    std::string out, text;
    ASSERT_EQ(tool("idresadd", {"q7a8"}, at("tmp/ruva/q7a8"), out), 0) << out;
    ASSERT_EQ(read_file(at("etc/conf/cf.d/resource"), text), 0);
    // The record holds the name and then the sixth, fifth and fourth fields of the System line: 5,
    // 1 and 7. The three values differ, so a mixed-up order would show.
    EXPECT_EQ(text, "q7a8\t5\t1\t7\n");
    ASSERT_EQ(tool("idresadd", {"-d", "q7a8"}, at("tmp/ruva/q7a8"), out), 0) << out;
    ASSERT_EQ(read_file(at("etc/conf/cf.d/resource"), text), 0);
    // Forgetting the last entry leaves an empty file, not a missing one: read_file still succeeds.
    EXPECT_EQ(text, "");
    ASSERT_EQ(remove_path(at("etc/conf/sdevice.d/q7a8")), 0);
    // idresadd reads the values from the sdevice.d entry, so without that file it has nothing to
    // record and must fail.
    EXPECT_NE(tool("idresadd", {"q7a8"}, at("tmp/ruva/q7a8"), out), 0);
}

TEST_F(IdtoolsTest, BuildCompilesTheTunablesIntoTheKernel)
{
    create(true);
    Tunables t = isa_slot1();
    // This sets one value apart from the board settings, to be followed from space.c through the
    // compiler into the kernel image.
    t.TxFifo[3] = 9;
    ASSERT_EQ(write_file(at("etc/conf/pack.d/q7a8/space.c"), space_c_text(t)), 0);
    // space.c was written directly and not by a tool, so the flag has to be set by hand.
    mark_rebuild(dir);
    std::string out;
    ASSERT_EQ(tool("idbuild", {}, at("tmp/ruva/q7a8"), out), 0) << out;
    EXPECT_FALSE(rebuild_flag_set(dir));
    KernelInfo k;
    std::string err;
    ASSERT_EQ(read_kernel(at("stand/unix"), k, err), 0) << err;
    // Slot 1 is index 0. The address and the type come from isa_slot1, and reading them out of the
    // image shows that the build used this space.c.
    EXPECT_EQ(k.tunables.baseAddr[0], 0x180);
    EXPECT_EQ(k.tunables.boardType[0], 1);
    EXPECT_EQ(k.tunables.TxFifo[3], 9);
    EXPECT_EQ(tool("idrebuild", {}, at("tmp/ruva/q7a8"), out), 0) << out;
}

TEST_F(IdtoolsTest, BuildFailsWithTheCompilersMessage)
{
    struct Case {
        const char *what;
        std::string space;
        const char *expect;  // in the output of idbuild and of idrebuild
    };
    std::string text = space_c_text(default_tunables());
    // Cutting at the declaration drops TxFifo and all that follows it. The search text must match
    // what space_c_text writes, tabs included: otherwise find returns npos, substr keeps the whole
    // text and the case tests nothing.
    std::string no_txfifo = text.substr(0, text.find("unsigned char\t\tq7a8_TxFifo"));
    const Case cases[] = {
        {"not C", text + "this is not C\n", "error"},
        {"a tunable missing", no_txfifo, "q7a8_TxFifo"},
    };
    create(true);
    std::string before;
    ASSERT_EQ(read_file(at("stand/unix"), before, 1 << 26), 0);
    for (const Case &c : cases) {
        ASSERT_EQ(write_file(at("etc/conf/pack.d/q7a8/space.c"), c.space), 0);
        mark_rebuild(dir);
        std::string out;
        EXPECT_NE(tool("idbuild", {}, at("tmp/ruva/q7a8"), out), 0) << c.what;
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << ":\n" << out;
        // A failed build must leave the flag set, or the pending rebuild would be forgotten.
        EXPECT_TRUE(rebuild_flag_set(dir)) << c.what;
        // idrebuild, whose output is what the log keeps, reports the failure too.
        EXPECT_NE(tool("idrebuild", {}, at("tmp/ruva/q7a8"), out), 0) << c.what;
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << ":\n" << out;
        std::string after;
        ASSERT_EQ(read_file(at("stand/unix"), after, 1 << 26), 0);
        // The old kernel must survive a failed build byte for byte, so that the host can still
        // boot. EXPECT_TRUE on the comparison keeps a failure from printing two binary images.
        EXPECT_TRUE(after == before) << c.what << ": the kernel image changed";
    }
}

TEST_F(IdtoolsTest, BuildThroughLinksOutOfTheTreeWritesOnlyInsideIt)
{
    struct Case {
        const char *what;
        const char *dir;  // the directory of the tree made a link
        bool absolute;    // an absolute link (to the outside directory's full path), else "../.."-relative
    };
    const Case cases[] = {
        {"stand, absolute", "stand", true},
        {"stand, relative", "stand", false},
        {"cf.d, absolute", "etc/conf/cf.d", true},
        {"cf.d, relative", "etc/conf/cf.d", false},
    };
    create(true);
    std::string outside = base + "/outside";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(make_dirs(outside), 0);
        std::string link = at(c.dir);
        // The real directory is only moved aside, since the later cases need its contents again.
        std::string saved = link + ".saved";
        ASSERT_EQ(rename(link.c_str(), saved.c_str()), 0);
        // "../" up from the link's directory reaches the tree's parent only by
        // leaving the tree.
        std::string target = outside;
        if (!c.absolute) {
            target = "outside";
            // The loop adds one "../" for the start and one for each slash. "stand" gives
            // "../outside"; "etc/conf/cf.d" (slashes at 3 and 8) gives "../../../outside".
            // Followed on this machine, both reach the directory beside the tree.
            for (size_t n = 0; n != std::string::npos; n = std::string(c.dir).find('/', n + 1))
                target = "../" + target;
        }
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        // What the link means inside the tree, made so that the build can finish there.
        std::string inside = c.absolute ? dir + outside : dir + "/outside";
        ASSERT_EQ(make_dirs(inside), 0);
        mark_rebuild(dir);
        std::string out;
        EXPECT_EQ(tool("idbuild", {}, at("tmp/ruva/q7a8"), out), 0) << out;
        EXPECT_TRUE(list_dir(outside).empty()) << "written outside: " << list_dir(outside).size() << " files";
        // A build writes the kernel "unix" into stand and conf.c into cf.d, so the file to look
        // for depends on which directory is the link.
        std::string expect = std::string(c.dir) == "stand" ? "unix" : "conf.c";
        std::vector<std::string> made = list_dir(inside);
        EXPECT_NE(std::find(made.begin(), made.end(), expect), made.end()) << "nothing at " << inside;
        // unlink takes away the link itself and not what it points to, which frees the name for
        // the saved directory.
        ASSERT_EQ(unlink(link.c_str()), 0);
        ASSERT_EQ(rename(saved.c_str(), link.c_str()), 0);
        ASSERT_EQ(remove_tree(outside), 0);
        ASSERT_EQ(remove_tree(dir + "/outside"), 0);
        // Each case makes only one of the two inner directories, so remove_tree must also succeed
        // on a path that does not exist.
        ASSERT_EQ(remove_tree(dir + base), 0);
    }
}

TEST_F(IdtoolsTest, ToolsFindTheirTreeWithoutRuvaRoot)
{
    create(true);
    unsetenv("RUVA_ROOT");
    std::string out;
    // The current directory is base, which lies above the tree, so it does not lead the tool to
    // its tree either.
    EXPECT_EQ(tool("idrebuild", {}, base, out), 0) << out;
    ASSERT_EQ(write_file(at("etc/conf/node.d/q7a8"), "q7a8\tttye15\tc\t4\n"), 0);
    EXPECT_EQ(tool("idmknod", {}, base, out), 0) << out;
    // The node has to appear in this host's dev, which shows that the tool worked on its own tree
    // and not on the machine's root.
    EXPECT_TRUE(path_exists(at("dev/ttye15")));
}

}  // namespace
