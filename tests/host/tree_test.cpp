// Host tree: what a fresh host holds, with and without the installed package.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/ruvahost/create.h"
#include "host/ruvahost/hostctl.h"
#include "host/tree/entries.h"
#include "host/tree/fields.h"
#include "host/tree/hostfs.h"
#include "host/tree/kernel.h"
#include "host_fixture.h"

namespace {

using TreeTest = HostTest;

// The lines of a host file.
std::vector<std::string> lines_of(const std::string &path)
{
    // The result of the read is not reported, so callers check for themselves that lines came
    // back, for instance by their number.
    std::string text;
    read_file(path, text);
    return split_lines(text);
}

TEST_F(TreeTest, FreshHostHasTheLayoutTheProgramsExpect)
{
    create(false);
    for (const char *d :
         {"etc/conf/bin", "etc/conf/pack.d", "etc/conf/mdevice.d", "etc/conf/sdevice.d", "etc/conf/node.d",
          "etc/conf/init.d", "etc/conf/cf.d", "etc/ap", "dev", "tmp", "usr/bin", "stand", "tmp/ruva/q7a8"})
        EXPECT_TRUE(is_dir(at(d))) << d;
    struct stat st;
    ASSERT_EQ(stat(at("tmp").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the sticky bit, which must be set beside full
    // access for everyone.
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    for (const char *tool : {"idinstall", "idmknod", "idresadd", "idbuild", "idrebuild"})
        EXPECT_EQ(access(at(std::string("etc/conf/bin/") + tool).c_str(), X_OK), 0) << tool;
    // The unpacked package: both utilities beside the package directory.
    EXPECT_TRUE(path_exists(at("tmp/ruva/q7a8/Driver.o")));
    EXPECT_EQ(access(at("tmp/ruva/ruvaadm").c_str(), X_OK), 0);
    EXPECT_EQ(access(at("tmp/ruva/ruvainst").c_str(), X_OK), 0);
    // Not installed: nothing registered, no utility in /usr/bin.
    EXPECT_TRUE(list_dir(at("etc/conf/mdevice.d")).empty());
    EXPECT_FALSE(path_exists(at("usr/bin/ruvaadm")));
    EXPECT_FALSE(path_exists(at("etc/conf/pack.d/q7a8")));
}

TEST_F(TreeTest, SystemFilesAreOrdinaryAndCarryNoPortLines)
{
    create(false);
    // No line of inittab or init.d/kernel names a board port device.
    for (const char *f : {"etc/inittab", "etc/conf/init.d/kernel"}) {
        std::vector<std::string> lines = lines_of(at(f));
        // Without this an empty file would pass, since the loop below would find nothing to object
        // to.
        EXPECT_GT(lines.size(), 5u) << f;
        // Every position of a line is tried as the start of a name: "ttye11" is caught by the
        // letter after tty, "tty01" is not. The bound i + 3 < l.size() keeps that letter inside
        // the line and cannot wrap around on short lines.
        for (const std::string &l : lines)
            for (size_t i = 0; i + 3 < l.size(); i++)
                EXPECT_FALSE(l.compare(i, 3, "tty") == 0 && strchr("efghEFGH", l[i + 3])) << f << ": " << l;
    }
    // ttydefs offers the labels the login defaults look up, in its format.
    std::vector<std::string> labels;
    for (const std::string &l : lines_of(at("etc/ttydefs")))
        if (!l.empty() && l[0] != '#') {
            // Four colons make five fields, the first of which is the label. Blank lines and
            // comments are passed over, as they have none.
            EXPECT_EQ(std::count(l.begin(), l.end(), ':'), 4) << l;
            labels.push_back(l.substr(0, l.find(':')));
        }
    for (const char *want : {"9600", "2400NP", "19200", "38400"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
}

TEST_F(TreeTest, CreateRefusesADirectoryThatIsNotEmpty)
{
    // The directory is filled by hand and create_host called directly, because its refusal and its
    // message are what is tested.
    ASSERT_EQ(make_dirs(dir), 0);
    ASSERT_EQ(write_file(at("keep"), "mine\n"), 0);
    CreateOptions o;
    o.programs = RUVAHOST_DIR;
    std::string err;
    EXPECT_NE(create_host(dir, o, err), 0);
    EXPECT_NE(err.find("not empty"), std::string::npos) << err;
    std::string text;
    ASSERT_EQ(read_file(at("keep"), text), 0);
    EXPECT_EQ(text, "mine\n");
    // The refusal has to come before anything is written, not after part of the tree is made.
    EXPECT_FALSE(path_exists(at("etc")));
}

TEST_F(TreeTest, InstalledHostIsRegisteredBuiltAndHasNoBoard)
{
    create(true);
    std::string text;
    ASSERT_EQ(read_file(at("etc/conf/mdevice.d/q7a8"), text), 0);
    // The major 45 assigned here must return in the node, in the autopush line and in the kernel,
    // which the checks below follow.
    EXPECT_EQ(text, "q7a8\tIp\tiSHcf\tq7a8\t0\t45\t0\t256\t-1\n");
    ASSERT_EQ(read_file(at("etc/conf/node.d/q7a8"), text), 0);
    EXPECT_EQ(text, "q7a8\tq7a8\tc\t255\n");
    ASSERT_EQ(read_file(at("dev/q7a8"), text), 0);
    // A device node of the tree is an ordinary file whose text gives type, major and minor; the
    // minor 255 is the one from node.d.
    EXPECT_EQ(text, "ruva-node c 45 255\n");
    ASSERT_EQ(read_file(at("etc/conf/pack.d/q7a8/space.c"), text), 0);
    // The file must equal what the generator makes of the defaults; the layout of that text is
    // tested on its own in SpaceText.
    EXPECT_EQ(text, space_c_text(default_tunables()));
    // One autopush line for the assigned major, after the host's own lines.
    std::vector<std::string> chan = lines_of(at("etc/ap/chan.ap"));
    // The whole line is compared and must occur exactly once, so a second registration that added
    // it again would show.
    EXPECT_EQ(std::count(chan.begin(), chan.end(), "  45\t-1\t0\tldterm\tttcompat"), 1);
    EXPECT_GT(chan.size(), 1u);
    for (const char *f : {"usr/bin/ruvaadm", "etc/conf/pack.d/q7a8/ruvaadm", "etc/conf/pack.d/q7a8/Driver.o"})
        EXPECT_TRUE(path_exists(at(f))) << f;
    // The kernel holds the driver with no board and nothing waits for a build.
    KernelInfo k;
    std::string err;
    ASSERT_EQ(read_kernel(at("stand/unix"), k, err), 0) << err;
    EXPECT_TRUE(k.has_q7a8);
    EXPECT_EQ(k.q7a8_major, 45);
    for (int b = 0; b < 4; b++)
        EXPECT_EQ(k.tunables.boardType[b], 0);
    // Index 31 is the last port of four boards with eight ports each, so the array was read to its
    // end.
    EXPECT_EQ(k.tunables.TxFifo[31], 16);
    EXPECT_FALSE(path_exists(at("etc/conf/.rebuild")));
}

TEST(SpaceText, HasTheLayoutOfTheDriverConfigurationFile)
{
    Tunables t = default_tunables();
    // One value is set at the start of an array and one at the end of another, so that the order
    // of the elements shows in the text.
    t.baseAddr[0] = 0x180;
    t.RTSCTSflow[31] = 1;
    std::vector<std::string> l = split_lines(space_c_text(t));
    // This has to be an assertion that stops the test, since the checks below index the lines up
    // to 43.
    ASSERT_EQ(l.size(), 45u);
    EXPECT_EQ(l[0], "#define MaxCard\t\t4");
    EXPECT_EQ(l[18], "unsigned short\tq7a8_baseAddr[MaxCard] = {0x180, 0x0, 0x0, 0x0};");
    // The values of the ports stand in four rows of eight. Each row but the last ends in a comma
    // and a space, and the closing brace has a line of its own.
    EXPECT_EQ(l[21], "\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF, ");
    EXPECT_EQ(l[24], "\t\t\tOFF, OFF, OFF, OFF, OFF, OFF, OFF, ON");
    // Element 31 is row 3, column 7 (3 * 8 + 7), so the single ON is the last value of the last
    // row.
    EXPECT_EQ(l[25], "};");
    EXPECT_EQ(l[30], "Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{0,0},{0,0},{0,0},{0,0}};");
    EXPECT_EQ(l[32], "unsigned char\tq7a8_HighBaudrate[MaxCard]={1,1,1,1};");
    EXPECT_EQ(l[37], "\t\t\t3, 3, 3, 3, 3, 3, 3, 3");
    EXPECT_EQ(l[43], "\t\t\t16, 16, 16, 16, 16, 16, 16, 16");
}

}  // namespace
