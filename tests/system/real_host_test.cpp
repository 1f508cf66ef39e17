// Registration, kernel rebuild and removal on a simulated host made by
// ruvahost, with its real idtools: what the descriptions, space.c and the
// login entries are must be accepted by the tools and the C compiler.
#include "host_fixture.h"
#include "platform/command.h"
#include "system/login.h"
#include "system/rebuild.h"
#include "system/registration.h"

namespace {

class RealHost : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
#ifndef RUVA_TEST_RUVAHOST
        GTEST_SKIP() << "no ruvahost in this build";
#else
        fs::remove_all(root);
        CommandSpec spec;
        spec.argv = {RUVA_TEST_RUVAHOST, "create", root.string()};
        spec.out = (top / "create.log").string();
        spec.err = "&1";
        ASSERT_EQ(run_command(spec), 0) << read_real(top / "create.log");
#endif
    }
};

TEST_F(RealHost, InstallBuildAndRemove)
{
    // First installation from the unpacked package, as the installer does.
    package_installed = 0;
    installer_mode = 1;
    config_saved = 1;
    board(0, 1, 5);
    board(1, 9, 2);
    read_getty_labels();
    set_default_port_getty();
    port_getty[8].modem_enabled = 1;
    fs::current_path(root / "tmp/ruva/q7a8");

    type_when({{"Press any key to continue !", 'x'}});
    register_driver();
    ASSERT_TRUE(rows_have(screen_at(0), "Press any key to continue !")) << get("/tmp/er1");
    EXPECT_EQ(rebuild_needed, 1);
    EXPECT_EQ(get("/etc/conf/node.d/q7a8"), get("/tmp/ruva/q7a8/Node"));
    for (const char *node : {"/dev/q7a8", "/dev/ttye11", "/dev/ttyE18", "/dev/ttyf12", "/dev/ttyF12"})
        EXPECT_TRUE(exists(node)) << node;
    EXPECT_FALSE(exists("/dev/ttyf13"));
    EXPECT_NE(get("/etc/inittab").find("mF11:23:respawn:/etc/getty ttyF11 2400NP\n"), std::string::npos);
    EXPECT_NE(get("/etc/conf/init.d/kernel").find("mf12:23:off:/etc/getty ttyf12 9600\n"), std::string::npos);
    EXPECT_NE(get("/etc/ap/chan.ap").find("  45\t-1\t0\tldterm\tttcompat\n"), std::string::npos);

    // The kernel build compiles the space.c just written.
    type_when({{"(y/n)", 'y'}, {"Press any key to continue", 'x'}});
    offer_kernel_rebuild();
    const auto &screen = screen_at(1);
    EXPECT_TRUE(rows_have(screen, "Rebuilding kernel completed.")) << get("/tmp/log.ruva");
    EXPECT_TRUE(rows_have(screen, "Please remember to manually reboot your system later. "));
    EXPECT_FALSE(exists("/tmp/log.ruva"));

    // The removal undoes it all.
    package_installed = 1;
    type_when({{"Removal RUVA Velmora Family completed.", 'x'}});
    remove_driver();
    EXPECT_TRUE(rows_have(screen_at(0), "Removal RUVA Velmora Family completed."));
    EXPECT_FALSE(exists("/etc/conf/mdevice.d/q7a8"));
    for (const char *node : {"/dev/q7a8", "/dev/ttye11", "/dev/ttyF12"})
        EXPECT_FALSE(exists(node)) << node;
    EXPECT_EQ(get("/etc/inittab").find("ttyF11"), std::string::npos);
    EXPECT_EQ(get("/etc/ap/chan.ap").find("  45\t"), std::string::npos);
}

}  // namespace
