// The driver removal screen: the confirmation, and what a removal does to
// the flags that decide the end of the run.
#include "screens/removal.h"

#include "system/registration.h"
#include "tests/system/host_fixture.h"

namespace {

const char QUESTION[] = "Are you sure to remove RUVA Velmora Family driver ? (Y/N)";

class RemovalScreen : public HostTest {};

// Saved changes are not registered again after a removal, whether the
// package removal succeeded or not.
TEST_F(RemovalScreen, YesClearsConfigSaved)
{
    for (int idinstall_status : {0, 1}) {
        SCOPED_TRACE(idinstall_status ? "failed removal" : "removal");
        fs::remove(top / "status.idinstall");
        if (idinstall_status)
            fail_tool("idinstall", idinstall_status);
        config_saved = 1;
        rebuild_needed = 0;
        type_when({{QUESTION, KEY_ENTER}, {QUESTION, 'Y'}, {"any key to continue", 'x'}});
        driver_removal_screen();
        screen_at(2);
        EXPECT_FALSE(step_timed_out);
        EXPECT_EQ(config_saved, 0);
        EXPECT_EQ(rebuild_needed, idinstall_status ? 0 : 1);
    }
}

TEST_F(RemovalScreen, NoChangesNothing)
{
    config_saved = 1;
    board(0, 1, 5);
    type_when({{QUESTION, KEY_ESC}, {QUESTION, 'n'}});
    driver_removal_screen();
    screen_at(1);
    EXPECT_EQ(config_saved, 1);
    EXPECT_EQ(rebuild_needed, 0);
    EXPECT_EQ(BoardConfig.boardType[0], 1);
    EXPECT_TRUE(calls().empty());
}

}  // namespace
