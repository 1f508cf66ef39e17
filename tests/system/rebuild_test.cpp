// The kernel rebuild question, the two build commands and the reported
// outcome, with fake idbuild and idrebuild.
#include "system/rebuild.h"

#include "host_fixture.h"

namespace {

// Answers the rebuild question with scripted keys and checks the message rows, the tools called,
// the log and the flags afterwards. type_when queues pairs of an awaited text and a key before
// offer_kernel_rebuild runs, and screen_at later returns the screen of a given step. The fake
// tools note their calls in a file and take their exit status from others, so these have to be
// cleared between cases.
class Rebuild : public HostTest {
protected:
    // The row on which text stands, or -1.
    static int row_of(const std::vector<std::string> &rows, const std::string &text)
    {
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }
};

// The texts are matched exactly as the program shows them, spelling and closing blanks included.
// The question takes two rows, so it is checked as two strings.
const char QUESTION_1[] = "Do you want to rebuild the system NOW? Select Yes for";
const char QUESTION_2[] = "rebuild the system NOW or No for next system reboot.(y/n)";
const char WAIT[] = "Rebuilding kernel. Please wait ...";
const char COMPLETED[] = "Rebuilding kernel completed.";
const char FAILED[] = "Rebuild kernel failed !!";
const char CHECK_LOG[] = "Please check the error message at /tmp/log.ruva";
const char NEXT_1[] = "The UNIX Operation Sysyem kernel will rebuild to include your";
const char NEXT_2[] = "configuration changes during the next system reboot.";
const char REMINDER[] = "Please remember to manually reboot your system later. ";
const char PRESS_DOT[] = "Press any key to continue.";
const char PRESS_FAILED[] = "Press any key to continue";

// One answer and its outcome. A status of 0 means that the tool succeeds, and saved is the value
// of config_saved, which brings the reboot reminder unless the build fails.
struct RebuildCase {
    const char *name;
    int idbuild_status;
    int idrebuild_status;
    int saved;
    int answer;
    std::vector<const char *> lines;  // after the question, in order
    std::vector<std::string> calls;
    const char *log;  // content of /tmp/log.ruva afterwards
};

TEST_F(Rebuild, AnswersAndOutcomes)
{
    const std::vector<std::string> both = {"idbuild ", "idrebuild "};
    // idrebuild runs even after idbuild failed with 2, and its status alone decides between
    // completed and failed. The log is kept only on failure.
    const RebuildCase cases[] = {
        {"YesBothSucceed", 0, 0, 1, 'y', {WAIT, COMPLETED, REMINDER, PRESS_DOT}, both, "<missing>"},
        {"YesIdbuildFailsIdrebuildSucceeds", 2, 0, 0, 'Y', {WAIT, COMPLETED, PRESS_DOT}, both, "<missing>"},
        {"YesIdrebuildFails",
         0,
         1,
         1,
         'y',
         {WAIT, FAILED, CHECK_LOG, PRESS_FAILED},
         both,
         "idbuild output\nidbuild errors\nidrebuild output\nidrebuild errors\n"},
        {"NoAfterRemoval", 0, 0, 0, 'n', {NEXT_1, NEXT_2, PRESS_DOT}, {}, "<missing>"},
        {"NoAfterSavedChanges", 0, 0, 1, 'N', {NEXT_1, NEXT_2, REMINDER, PRESS_DOT}, {}, "<missing>"},
    };
    for (const RebuildCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed case leaves its log and status files behind, which would change the calls and
        // the outcome of the next one.
        fs::remove(top / "calls");
        fs::remove(top / "status.idbuild");
        fs::remove(top / "status.idrebuild");
        fs::remove(host("/tmp/log.ruva"));
        if (c.idbuild_status)
            fail_tool("idbuild", c.idbuild_status);
        if (c.idrebuild_status)
            fail_tool("idrebuild", c.idrebuild_status);
        config_saved = static_cast<uint8_t>(c.saved);
        rebuild_needed = 1;

        // Enter, Esc and any other key leave the question standing.
        type_when({{QUESTION_2, KEY_ENTER}, {"", KEY_ESC}, {"", 'x'}, {"", c.answer}, {c.lines.back(), 'k'}});
        offer_kernel_rebuild();
        // The five steps are numbered from 0, so step 4 is the screen with the final message,
        // before its key closes the box.
        const auto &screen = screen_at(4);
        EXPECT_FALSE(step_timed_out);
        int row = row_of(screen, QUESTION_2);
        // A missing question cannot pass: row would be -1 and the expected value -2, which row_of
        // does not return.
        EXPECT_EQ(row_of(screen, QUESTION_1), row - 1);
        for (const char *line : c.lines) {
            // Raising row for each line demands that the messages follow the question directly, in
            // order and without a gap.
            EXPECT_EQ(row_of(screen, line), ++row) << line;
        }
        EXPECT_EQ(screen[row + 1].find_first_not_of(" \xb3"), std::string::npos) << "nothing after the last line";
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(get("/tmp/log.ruva"), c.log);
        EXPECT_EQ(rebuild_needed, 1);
        EXPECT_EQ(config_saved, c.saved);
        EXPECT_EQ(message_box.window, nullptr);
    }
}

// A log name that is a symbolic link is refused: nothing is built, the file
// the link leads to is untouched, and the rebuild is reported as failed.
TEST_F(Rebuild, LogThroughSymbolicLinkIsRefused)
{
    std::ofstream(top / "victim") << "precious\n";
    fs::create_symlink(top / "victim", host("/tmp/log.ruva"));
    type_when({{QUESTION_2, 'y'}, {CHECK_LOG, 'k'}});
    offer_kernel_rebuild();
    EXPECT_TRUE(rows_have(screen_at(1), FAILED));
    // No call at all means that the log is opened before the first tool starts.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(read_real(top / "victim"), "precious\n");
}

}  // namespace
