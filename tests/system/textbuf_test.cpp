// The text buffer: loading, searching, fields, editing and the write-back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/file_replace.h"
#include "system/textbuf.h"
#include "system/workbuf.h"

namespace fs = std::filesystem;

namespace {

// Raised by record_exit on each call; SetUp sets it back to zero, so a test can expect an exact
// number of refused requests.
int exits = 0;

// Ignores the text, so a refused request adds nothing to the test output.
int quiet_notice(const char *)
{
    return 0;
}

// Returns to its caller, so a test goes on after a refused request and can check what state was
// left behind.
void record_exit()
{
    exits++;
}

// A simulated host root holding /etc, with the work buffer taken.
class TextBufferTest : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/textbuf.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "etc");
        // put and get build their paths under this same directory, so the tests and the text
        // buffer see one and the same /etc/inittab.
        setenv("RUVA_ROOT", root.c_str(), 1);
        exits = 0;
        work_notice = quiet_notice;
        work_exit = record_exit;
        work_buffer_init();
        file_replace_fault = {FILE_STEP_NONE, 0};
    }

    void TearDown() override
    {
        // Closes while the work buffer still exists, because a loaded text holds space in it. A
        // test that stopped early thus leaves no text loaded for the next one.
        text_close(0);
        work_buffer_free();
        file_replace_fault = {FILE_STEP_NONE, 0};
        unsetenv("RUVA_ROOT");
        fs::remove_all(root);
    }

    // Writes a file at a host path of the simulated host.
    void put(const char *host, const std::string &text)
    {
        // host + 1 drops the leading slash: joining a path with an absolute one would discard root
        // and write to the real /etc. The stream is closed on return, so the text is on disk
        // before a load reads it.
        std::ofstream out(root / (host + 1), std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Reads a file at a host path of the simulated host.
    std::string get(const char *host)
    {
        // A file that cannot be opened gives an empty string, so a missing file and an empty one
        // look alike here.
        std::ifstream in(root / (host + 1), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Loads text as /etc/inittab.
    void load(const std::string &text)
    {
        put("/etc/inittab", text);
        // Zero is a good result, that of an empty file. A failed ASSERT returns from load alone;
        // the calling test still runs on.
        ASSERT_GE(text_load("/etc/inittab"), 0);
    }

    // Every line of the table, as text.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        char buf[256];
        // The first index past the table gives a negative result and ends the loop. A line longer
        // than 255 characters would arrive cut to the buffer.
        for (int i = 0; text_get_line(i, buf, sizeof buf) >= 0; i++)
            out.push_back(buf);
        return out;
    }
};

TEST_F(TextBufferTest, LoadLimits)
{
    struct Case {
        const char *name;
        std::string text;
        int result;  // -1 refused, else the number of lines
    };
    // Both limits are tried on either side: 39999 letters and a newline make exactly 40000 bytes,
    // one letter more is refused. An unended last line counts as a line, so 699 newlines and an
    // "x" are refused just as 700 newlines are.
    const Case cases[] = {
        {"empty file", "", 0},
        {"exactly 40000 bytes", std::string(39999, 'a') + "\n", 1},
        {"40001 bytes", std::string(40000, 'a') + "\n", -1},
        {"699 lines", std::string(699, '\n'), 699},
        {"700 lines", std::string(700, '\n'), -1},
        {"699 lines and an unended one", std::string(699, '\n') + "x", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put("/etc/inittab", c.text);
        uint32_t before = work_mark();
        int r = text_load("/etc/inittab");
        // Folds any negative result into -1, so the table needs one value for a refusal.
        EXPECT_EQ(r < 0 ? -1 : r, c.result);
        if (r < 0) {
            EXPECT_EQ(work_mark(), before);  // no space kept
            EXPECT_EQ(text_buffer.count, 0);
        }
        // Closing without write-back succeeds after a refused load too, and must not move the mark
        // in that case.
        EXPECT_EQ(text_close(0), 0);
        EXPECT_EQ(work_mark(), before);
    }
}

TEST_F(TextBufferTest, LoadRefusesWhatIsNotAReadableFile)
{
    uint32_t before = work_mark();
    EXPECT_EQ(text_load("/etc/missing"), -1);
    EXPECT_EQ(text_load("/etc"), -1);
    // With "/etc/" in front the path is five characters over TEXT_MAX_PATH, so it is too long
    // whether or not the terminator is counted.
    std::string longpath = "/etc/" + std::string(TEXT_MAX_PATH, 'x');
    EXPECT_EQ(text_load(longpath.c_str()), -1);
    EXPECT_EQ(work_mark(), before);
    EXPECT_EQ(text_close(1), -1);  // nothing loaded: nothing written
}

TEST_F(TextBufferTest, FindWithWildcardsAndRestartedPartialMatches)
{
    struct Case {
        const char *line;
        const char *pattern;
        int found;  // index of the matching line, -1 for none
    };
    // After a failed partial match the search must resume one character after where that attempt
    // began. In "aab" the attempt at index 0 fails on the second "a", which itself starts the
    // match; in "xttttye11" the match starts at index 3, inside the run of t's.
    const Case cases[] = {
        {"me13:23:respawn:/etc/getty ttye13 9600\n", "ttye1?", 1},
        {"something ending in ttye1\n", "ttye1?", 1},  // '?' takes the newline
        {"ttye1", "ttye1?", -1},                       // nothing after the unended last line
        {"aab\n", "ab", 1},
        {"xttttye11\n", "ttye11", 1},
        {"ttyf11 ttye21\n", "ttye11", -1},
        {"ab\n", "abc", -1},
        {"anything\n", "", 0},  // an empty pattern is in every line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.line);
        // The extra line in front puts a real match at index 1, so it cannot be confused with the
        // 0 that the empty pattern gives.
        load(std::string("first line\n") + c.line);
        EXPECT_EQ(text_find(0, c.pattern), c.found);
        text_close(0);
    }
}

TEST_F(TextBufferTest, FindStartsAtTheGivenLine)
{
    load("ttye11\nother\nttye11 again\n");
    EXPECT_EQ(text_find(0, "ttye11"), 0);
    EXPECT_EQ(text_find(1, "ttye11"), 2);
    EXPECT_EQ(text_find(3, "ttye11"), -1);
    // A negative start is taken as the first line, while a start just past the last line finds
    // nothing.
    EXPECT_EQ(text_find(-5, "other"), 1);
}

TEST_F(TextBufferTest, FieldSplitting)
{
    struct Case {
        const char *line;
        int n;
        int result;
        const char *field;  // null: buffer untouched
    };
    // Fields count from 1 and are parted by runs of spaces and tabs; leading ones are skipped. A
    // result of 0 has two meanings: "a b \n" has an empty third field after its last space, so the
    // buffer becomes "", while "a b\n" has no third field and the buffer stays as it was.
    const Case cases[] = {
        {"me11:23:respawn:/etc/getty ttye11 9600\n", 3, 4, "9600"},
        {"me11:23:respawn:/etc/getty ttye11 9600\n", 1, 26, "me11:23:respawn:/etc/getty"},
        {"a b\n", 3, 0, nullptr},
        {"a b \n", 3, 0, ""},
        {"  \t x \t\t  y\n", 1, 1, "x"},
        {"  \t x \t\t  y\n", 2, 1, "y"},
        {"  \t x \t\t  y\n", 3, 0, nullptr},
        {"\t45\t0\t-1\tldterm ttcompat\n", 1, 2, "45"},
        {"x\n", 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " field " + std::to_string(c.n));
        load(c.line);
        char buf[64];
        // The known content tells a missing field from an empty one, since both return 0.
        strcpy(buf, "untouched");
        EXPECT_EQ(text_get_field(0, c.n, buf, sizeof buf), c.result);
        EXPECT_STREQ(buf, c.field ? c.field : "untouched");
        text_close(0);
    }
}

TEST_F(TextBufferTest, CopiesStayInsideTheCallersBuffer)
{
    load("abcdefghij klmnop\nshort\n");
    char buf[8];
    memset(buf, '#', sizeof buf);
    // A size of 5 leaves room for four characters and the terminator at index 4. The result is the
    // number copied, not the length of the line, and index 5 must keep its '#'.
    EXPECT_EQ(text_get_line(0, buf, 5), 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], '#');
    EXPECT_EQ(text_get_field(0, 1, buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(text_get_line(1, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "short\n");

    // The four refused calls below, for a line past the end, a negative line, a field of a missing
    // line and a size of 0, must not write even a terminator.
    strcpy(buf, "same");
    EXPECT_EQ(text_get_line(2, buf, sizeof buf), -1);
    EXPECT_EQ(text_get_line(-1, buf, sizeof buf), -1);
    EXPECT_EQ(text_get_field(2, 1, buf, sizeof buf), -1);
    EXPECT_EQ(text_get_line(0, buf, 0), -1);
    EXPECT_STREQ(buf, "same");
}

TEST_F(TextBufferTest, DeletingEveryMatchKeepsTheOthersInOrderOnWriteBack)
{
    load(
        "is:3:initdefault:\nme11:23:off:/etc/getty ttye11 9600\nr1:1:wait:/etc/rc1\n"
        "mE11:23:respawn:/etc/getty ttyE11 2400NP\nme12:23:off:/etc/getty ttye12 9600\nco:12:respawn:/etc/getty console\n");
    // The loop ends because a deleted line is no longer found. It removes the ttye11 and ttye12
    // entries; ttyE11 stays, as the search tells upper from lower case.
    for (int i = text_find(0, "ttye1"); i >= 0; i = text_find(0, "ttye1"))
        text_delete_line(i);
    EXPECT_EQ(text_find(0, "ttye1"), -1);
    EXPECT_EQ(text_append_line("me11:23:respawn:/etc/getty ttye11 19200\n"), 0);
    EXPECT_EQ(text_close(1), 0);
    EXPECT_EQ(get("/etc/inittab"),
              "is:3:initdefault:\nr1:1:wait:/etc/rc1\nmE11:23:respawn:/etc/getty ttyE11 2400NP\n"
              "co:12:respawn:/etc/getty console\nme11:23:respawn:/etc/getty ttye11 19200\n");
}

TEST_F(TextBufferTest, AppendedLinesFormAnEmptyFile)
{
    // A loaded file with no lines still takes appended ones, unlike a buffer with nothing loaded,
    // where an append returns -1.
    load("");
    EXPECT_EQ(text_append_line("\t45\t0\t-1\tldterm ttcompat\n"), 0);
    EXPECT_EQ(text_append_line("second\n"), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"\t45\t0\t-1\tldterm ttcompat\n", "second\n"}));
    EXPECT_EQ(text_close(1), 0);
    EXPECT_EQ(get("/etc/inittab"), "\t45\t0\t-1\tldterm ttcompat\nsecond\n");
}

TEST_F(TextBufferTest, CloseWithoutWriteBackLeavesTheFileAndReleasesSpace)
{
    const std::string text = "one\ntwo\nthree\n";
    uint32_t before = work_mark();
    load(text);
    text_delete_line(1);
    text_append_line("four\n");
    // The close goes back to the mark from before the load, so space taken between load and close
    // is lost with it and must not be used afterwards.
    work_alloc(100);  // taken after the load: released by the close
    EXPECT_EQ(text_close(0), 0);
    EXPECT_EQ(work_mark(), before);
    EXPECT_EQ(get("/etc/inittab"), text);
    EXPECT_EQ(text_find(0, "one"), -1);  // the buffer is empty again
    EXPECT_EQ(text_append_line("x\n"), -1);
}

TEST_F(TextBufferTest, UnendedLastLineIsKeptByTheWriteBack)
{
    load("a\nlast without newline");
    EXPECT_EQ(text_buffer.count, 2);
    EXPECT_EQ(text_find(0, "without"), 1);
    EXPECT_EQ(text_close(1), 0);
    EXPECT_EQ(get("/etc/inittab"), "a\nlast without newline");

    load("a\nlast without newline");
    // The write-back puts a newline after the unended line because another line now follows it;
    // without the append, as above, none is added.
    text_append_line("appended\n");
    EXPECT_EQ(text_close(1), 0);
    EXPECT_EQ(get("/etc/inittab"), "a\nlast without newline\nappended\n");
}

TEST_F(TextBufferTest, AppendLimits)
{
    load("x\n");
    // 10000 bytes of room, each copy taking its terminator as well.
    std::string big(TEXT_APPEND_ROOM - 1, 'b');
    // The room is shared by the appended lines: this one uses 9999 characters and a terminator,
    // after which even a single character is refused.
    EXPECT_EQ(text_append_line(big.c_str()), 0);
    EXPECT_EQ(text_append_line("y"), -1);
    EXPECT_EQ(text_append_line(""), 0);
    text_close(0);

    // The number of lines is a limit of its own: one short line still fits, the next is refused
    // although hardly any append room is used.
    load(std::string(TEXT_MAX_LINES - 1, '\n'));
    EXPECT_EQ(text_append_line("fits\n"), 0);
    EXPECT_EQ(text_append_line("no room\n"), -1);
    EXPECT_EQ(text_buffer.count, TEXT_MAX_LINES);
}

TEST_F(TextBufferTest, FailingWriteBackLeavesTheOldFileAndReportsIt)
{
    const FileReplaceStep steps[] = {FILE_STEP_WRITE, FILE_STEP_SYNC, FILE_STEP_RENAME};
    const std::string text = "one\ntwo\nthree\n";
    for (FileReplaceStep step : steps) {
        SCOPED_TRACE(step);
        uint32_t before = work_mark();
        // A fault still set from the previous round does no harm here, since put writes through a
        // plain stream and the load only reads.
        load(text);
        text_delete_line(0);
        text_append_line("four\n");
        file_replace_fault = {step, step == FILE_STEP_WRITE ? 1 : 0};
        EXPECT_EQ(text_close(1), -1);
        EXPECT_EQ(get("/etc/inittab"), text);
        // The space is released even when the write-back fails, so the edited text is gone and a
        // caller cannot simply close again.
        EXPECT_EQ(work_mark(), before);
        // One entry in the directory means that no half-written file stays beside inittab.
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "etc"), fs::directory_iterator()), 1);
    }
}

TEST_F(TextBufferTest, WriteBackKeepsTheFileMode)
{
    load("a\n");
    // The mode changes after the load, so a mode remembered at load time would not pass the check
    // below.
    ASSERT_EQ(chmod((root / "etc/inittab").c_str(), 0600), 0);
    text_append_line("b\n");
    EXPECT_EQ(text_close(1), 0);
    struct stat st;
    ASSERT_EQ(stat((root / "etc/inittab").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(get("/etc/inittab"), "a\nb\n");
}

TEST_F(TextBufferTest, LoadThatDoesNotFitTheWorkBufferFails)
{
    // Leaves 100 bytes. The file has two, yet the load must fail, so it needs more work space than
    // the text itself. One exit is expected, so the load gives up at the first refused request.
    work_alloc(static_cast<int32_t>(WORK_BUFFER_SIZE - 100));
    uint32_t before = work_mark();
    put("/etc/inittab", "a\n");
    EXPECT_EQ(text_load("/etc/inittab"), -1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(work_mark(), before);
}

}  // namespace
