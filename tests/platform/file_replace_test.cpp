// Whole-file replacement: new content in place, or the old file untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/file_replace.h"

namespace fs = std::filesystem;

namespace {

// A path that cannot be opened gives an empty string, the same as an empty file, so tests that
// care whether the file exists check that separately.
std::string read_all(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Rewrites an existing file in place, so its mode and its other hard links stay. The stream closes
// on return, so the text is in the file before the next step of a test.
void write_all(const fs::path &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Each test gets a fresh directory, so a stray name in it can only come from that test. The armed
// fault is a global the fixture does not own, hence the reset both before and after.
class FileReplace : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/file_replace.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file_replace_fault = {FILE_STEP_NONE, 0};
    }

    void TearDown() override
    {
        file_replace_fault = {FILE_STEP_NONE, 0};
        fs::remove_all(dir);
    }

    // Names in the directory, to show that no temporary file is left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // A directory is listed in no particular order; sorting lets the result be compared with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileReplace, ReplacesContentKeepingModeAndOwner)
{
    fs::path f = dir / "inittab";
    // The old text is longer than the 8 new bytes, so a replacement that overwrote in place
    // without cutting the file would leave a visible tail.
    write_all(f, "old content that is longer than the new one\n");
    // 0640 differs from the 0644 a newly created file gets, so the later check can tell a kept
    // mode from a default one.
    ASSERT_EQ(chmod(f.c_str(), 0640), 0);
    // Giving a file to another owner takes root, so the ownership half of the test runs only then.
    bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(chown(f.c_str(), 1234, 2345), 0);
    }

    // The pieces are joined in order, and the empty one in the middle must neither end the output
    // nor fail: 4 + 0 + 4 bytes give "one\ntwo\n".
    FilePiece pieces[] = {{"one\n", 4}, {"", 0}, {"two\n", 4}};
    ASSERT_EQ(file_replace(f.string(), pieces, 3), 0);

    EXPECT_EQ(read_all(f), "one\ntwo\n");
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (as_root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 2345u);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"inittab"});
}

TEST_F(FileReplace, CreatesMissingFileWithMode0644)
{
    fs::path f = dir / "space.c";
    ASSERT_EQ(file_replace_data(f.string(), "x\n", 2), 0);
    EXPECT_EQ(read_all(f), "x\n");
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(FileReplace, FaultAtAnyStepLeavesOldFileAndNoTemporary)
{
    struct Case {
        const char *name;
        FileReplaceFault fault;
    };
    // For the write step the number picks which write fails: 0 the first, 1 a later one, when part
    // of the new content is already written. The last case also names the errno to fail with.
    const Case cases[] = {
        {"first write", {FILE_STEP_WRITE, 0}},   {"write part-way", {FILE_STEP_WRITE, 1}},
        {"sync", {FILE_STEP_SYNC, 0}},           {"rename", {FILE_STEP_RENAME, 0}},
        {"temporary file", {FILE_STEP_OPEN, 0}}, {"full disk part-way", {FILE_STEP_WRITE, 1, ENOSPC}},
    };
    fs::path f = dir / "chan.ap";
    const std::string old = "\t45\t0\t-1\tldterm ttcompat\n";
    FilePiece pieces[] = {{"new line 1\n", 11}, {"new line 2\n", 11}, {"new line 3\n", 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old content and mode are set up again for each case, so a case that wrongly changed
        // the file does not spoil the ones after it.
        write_all(f, old);
        ASSERT_EQ(chmod(f.c_str(), 0600), 0);
        file_replace_fault = c.fault;
        EXPECT_EQ(file_replace(f.string(), pieces, 3), -1);
        EXPECT_EQ(read_all(f), old);
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(entries(), std::vector<std::string>{"chan.ap"});
        // The fault fires once; the next replace goes through.
        EXPECT_EQ(file_replace_fault.step, FILE_STEP_NONE);
    }
    // No fault is armed here: the last one was used up in the loop, so this call shows that
    // earlier failures do not hinder a later replacement.
    EXPECT_EQ(file_replace(f.string(), pieces, 3), 0);
    EXPECT_EQ(read_all(f), "new line 1\nnew line 2\nnew line 3\n");
}

TEST_F(FileReplace, FailedDirectorySyncReportsTheNewFileAsNotSafe)
{
    fs::path f = dir / "inittab";
    write_all(f, "old\n");
    // The directory is synced after the rename, so this failure comes too late to keep the old
    // file. The call returns -1 although the new content is in place: -1 alone does not prove that
    // the old content survived.
    file_replace_fault = {FILE_STEP_DIRSYNC, 0};
    EXPECT_EQ(file_replace_data(f.string(), "new\n", 4), -1);
    EXPECT_EQ(read_all(f), "new\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"inittab"});
}

// The directory's names when the terminate signal was acted on.
std::vector<std::string> names_at_signal;
// A signal handler receives only the signal number, so the directory to list and the names found
// pass through these globals. A test sets the directory and clears the names before it installs
// the handler.
fs::path signal_dir;

void note_names(int)
{
    for (const auto &e : fs::directory_iterator(signal_dir))
        names_at_signal.push_back(e.path().filename().string());
}

TEST_F(FileReplace, SignalsArriveAfterTheReplacementNotInside)
{
    fs::path f = dir / "node";
    write_all(f, "old\n");
    signal_dir = dir;
    names_at_signal.clear();
    struct sigaction sa {
    }, old{};
    sa.sa_handler = note_names;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &sa, &old), 0);
    // Taken in the test's own thread, so that the signal goes to the thread doing the replacement
    // and not to the sender.
    pthread_t self = pthread_self();
    file_replace_fault = {FILE_STEP_PAUSE, 300};
    std::thread sender([self] {
        // 100000 microseconds give the replacement time to reach its pause, so the signal is sent
        // while the work is under way.
        usleep(100000);
        pthread_kill(self, SIGTERM);
    });
    EXPECT_EQ(file_replace_data(f.string(), "new\n", 4), 0);
    // The sender must be finished before the old handler returns; a SIGTERM sent after that could
    // meet the default action and end the test program.
    sender.join();
    sigaction(SIGTERM, &old, nullptr);
    // The exact list shows three things: the handler ran (else it is empty), it ran once (else
    // "node" appears twice), and no other name stood in the directory then.
    EXPECT_EQ(names_at_signal, std::vector<std::string>{"node"}) << "no temporary file when the signal was acted on";
    EXPECT_EQ(read_all(f), "new\n");
}

TEST_F(FileReplace, RefusesWhatCannotBeReplaced)
{
    fs::create_directory(dir / "sub");
    EXPECT_EQ(file_replace_data((dir / "sub").string(), "x", 1), -1);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(file_replace_data((dir / "missing" / "space.c").string(), "x", 1), -1);
    // The missing parent directory must not be created as a side effect of the refused call.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(file_replace_data((dir / "dangling").string(), "x", 1), -1);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST_F(FileReplace, SymbolicLinkReplacesItsTarget)
{
    fs::path target = dir / "kernel";
    fs::path link = dir / "link";
    write_all(target, "old\n");
    fs::create_symlink(target, link);
    ASSERT_EQ(file_replace_data(link.string(), "new\n", 4), 0);
    // Renaming over the link's own name would have turned it into a regular file and left the
    // target old.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_all(target), "new\n");
}

}  // namespace

// A file the caller read is replaced only while it still holds what was
// read: another writer's change made during the replacement stays, and the
// caller is told (ESTALE), with no temporary file left.
TEST_F(FileReplace, ChangeMadeDuringTheReplacementIsNeverOverwritten)
{
    struct Case {
        const char *name;
        bool existed;                                     // the file was there when read
        std::function<void(const fs::path &)> meanwhile;  // what another writer does
        // True expects 0 and the new content; false expects -1 with ESTALE and the other writer's
        // result left alone.
        bool replaced;
    };
    const std::string read_text = "a:23:respawn:/etc/getty ttya 9600\n";
    const Case cases[] = {
        {"nothing changed", true, [](const fs::path &) {}, true},
        {"a line appended", true,
         [](const fs::path &f) { std::ofstream(f, std::ios::app) << "zz:23:respawn:/other\n"; }, false},
        {"same size, other bytes", true,
         [&](const fs::path &f) {
             // Only the first byte changes, "a:23:..." to "b:23:...", so a check that compared
             // sizes alone would miss it.
             std::string t = read_text;
             t[0] = 'b';
             write_all(f, t);
         },
         false},
        {"removed", true, [](const fs::path &f) { fs::remove(f); }, false},
        {"missing, still missing", false, [](const fs::path &) {}, true},
        {"missing, created meanwhile", false, [](const fs::path &f) { write_all(f, "made by another\n"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path f = dir / "inittab";
        // Clears what the previous case left; removing a file that is not there is no error.
        fs::remove(f);
        if (c.existed)
            write_all(f, read_text);
        // The replacement pauses after its writes; the other writer acts then.
        file_replace_fault = {FILE_STEP_PAUSE, 300};
        // The thread uses the loop's variables by reference, so it has to be joined before the
        // round ends.
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.meanwhile(f);
        });
        FilePiece piece = {"new\n", 4};
        // A null pointer in place of the text says that the caller found no file, so one that
        // appears meanwhile counts as a change.
        int result = file_replace_unchanged(f.string(), c.existed ? &read_text : nullptr, &piece, 1);
        // Saved at once, because the join and the file reads that follow may change errno.
        int error = errno;
        other.join();
        if (c.replaced) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(read_all(f), "new\n");
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, ESTALE);
            // In the "removed" case the file is gone and reads as an empty string, which passes
            // here too.
            EXPECT_NE(read_all(f), "new\n");
        }
        // Checked name by name and not against a fixed list, since after the "removed" case the
        // directory is rightly empty.
        for (const std::string &name : entries())
            EXPECT_EQ(name, "inittab") << "no temporary file";
    }
}

// Killed in the middle of a replacement, the program leaves no temporary
// file and the old content in place.
TEST_F(FileReplace, KillInTheMiddleLeavesNoTemporaryFile)
{
    fs::path f = dir / "inittab";
    write_all(f, "old\n");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // After the fork this sets the child's own copy of the fault; the parent's stays unarmed.
        file_replace_fault = {FILE_STEP_PAUSE, 5000};
        file_replace_data(f.string(), "new content\n", 12);
        // _exit skips the exit handlers and keeps the child from returning into the test
        // framework, where it would run the fixture's clean-up on the shared directory.
        _exit(0);
    }
    // Wait until the child is inside the replacement: it has the file open.
    bool inside = false;
    // Waits at most about 200 x 10 ms = 2 s, and stops as soon as the child is seen with a file
    // open.
    for (int i = 0; i < 200 && !inside; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            // A descriptor may be closed between the listing and the reading of its link; the
            // error code makes that a skipped entry instead of an exception.
            std::error_code ec;
            std::string target = fs::read_symlink(e.path(), ec).string();
            // The trailing slash limits the match to paths below the directory, leaving out the
            // directory itself and longer names that begin alike.
            if (!ec && target.rfind(dir.string() + "/", 0) == 0)
                inside = true;
        }
    }
    EXPECT_TRUE(inside);
    // SIGKILL cannot be caught, so no clean-up code runs in the child: the directory must be free
    // of a temporary name already at this moment.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(entries(), std::vector<std::string>{"inittab"});
    EXPECT_EQ(read_all(f), "old\n");
}

namespace {

TEST_F(FileReplace, InDirectoryCreatesAndReplacesWithTheGivenMode)
{
    fs::path f = dir / "ruvadiag.prom";
    // Under this mask a plain creation with 0644 would end as 0600 (0644 & ~077), so the check
    // below shows that the mode asked for is set regardless of the umask.
    umask(077);
    ASSERT_EQ(file_replace_in_directory(dir.string(), "ruvadiag.prom", "a 1\n", 4, 0644), 0);
    umask(022);
    EXPECT_EQ(read_all(f), "a 1\n");
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Narrowed so that the second call has something to undo: here the given mode wins, where
    // file_replace keeps the mode of the old file.
    ASSERT_EQ(chmod(f.c_str(), 0600), 0);
    ASSERT_EQ(file_replace_in_directory(dir.string(), "ruvadiag.prom", "a 2\n", 4, 0644), 0);
    EXPECT_EQ(read_all(f), "a 2\n");
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(entries(), std::vector<std::string>{"ruvadiag.prom"});
}

TEST_F(FileReplace, InDirectoryRefusesWhatIsNoRegularFileAndBadNames)
{
    // A link at the name is never followed nor replaced: its target stays.
    fs::path target = dir / "target";
    write_all(target, "theirs\n");
    fs::create_symlink(target, dir / "link.prom");
    // Cleared so that the value checked below comes from this call and not from an earlier one.
    errno = 0;
    EXPECT_EQ(file_replace_in_directory(dir.string(), "link.prom", "x\n", 2, 0644), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_all(target), "theirs\n");
    EXPECT_TRUE(fs::is_symlink(dir / "link.prom"));
    // Nor a dangling link, a directory or a FIFO.
    fs::create_symlink(dir / "nowhere", dir / "dangling.prom");
    fs::create_directory(dir / "sub.prom");
    ASSERT_EQ(mkfifo((dir / "fifo.prom").c_str(), 0644), 0);
    for (const char *name : {"dangling.prom", "sub.prom", "fifo.prom"})
        EXPECT_EQ(file_replace_in_directory(dir.string(), name, "x\n", 2, 0644), -1) << name;
    // Following the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    // The name must be a single component: empty, the two dot names and anything with a slash are
    // refused with EINVAL, so the file cannot land outside the given directory.
    for (const char *name : {"", ".", "..", "a/b", "/x"}) {
        errno = 0;
        EXPECT_EQ(file_replace_in_directory(dir.string(), name, "x\n", 2, 0644), -1) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    EXPECT_EQ(file_replace_in_directory((dir / "missing").string(), "a.prom", "x\n", 2, 0644), -1);
    // Here the directory argument is a regular file.
    EXPECT_EQ(file_replace_in_directory((dir / "target").string(), "a.prom", "x\n", 2, 0644), -1);
    // The extra parentheses keep the macro from taking the commas inside the braces as separate
    // arguments.
    EXPECT_EQ(entries(), (std::vector<std::string>{"dangling.prom", "fifo.prom", "link.prom", "sub.prom", "target"}));
}

TEST_F(FileReplace, InDirectoryHardLinkIsNotWrittenThroughAndSignalsWaitForTheRename)
{
    // Another name of the file (a hard link planted at the name) keeps what
    // it held: the name gets a new file, nothing is written into the old one.
    fs::path theirs = dir / "theirs";
    write_all(theirs, "theirs\n");
    // Both names now share one file with a link count of 2; writing into it through either name
    // would change "theirs".
    fs::create_hard_link(theirs, dir / "ruvadiag.prom");
    signal_dir = dir;
    names_at_signal.clear();
    struct sigaction sa {
    }, old{};
    sa.sa_handler = note_names;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &sa, &old), 0);
    pthread_t self = pthread_self();
    file_replace_fault = {FILE_STEP_PAUSE, 300};
    std::thread sender([self] {
        usleep(100000);
        pthread_kill(self, SIGTERM);
    });
    EXPECT_EQ(file_replace_in_directory(dir.string(), "ruvadiag.prom", "a 1\n", 4, 0644), 0);
    sender.join();
    sigaction(SIGTERM, &old, nullptr);
    // The handler stores the names in listing order, and with two files that order is not fixed.
    std::sort(names_at_signal.begin(), names_at_signal.end());
    EXPECT_EQ(names_at_signal, (std::vector<std::string>{"ruvadiag.prom", "theirs"}))
        << "no temporary file when the signal was acted on";
    EXPECT_EQ(read_all(dir / "ruvadiag.prom"), "a 1\n");
    EXPECT_EQ(read_all(theirs), "theirs\n");
    // The count falls from 2 to 1 because the rename gave the other name a new file, leaving the
    // old one with a single name.
    EXPECT_EQ(fs::hard_link_count(theirs), 1u);
}

TEST_F(FileReplace, InDirectoryFaultLeavesTheOldFileAndNoTemporary)
{
    fs::path f = dir / "ruvadiag.prom";
    write_all(f, "old\n");
    // These are the steps up to and including the rename, where a failure can still leave the old
    // file. The directory sync is left out, as it comes after the new content is in place.
    for (FileReplaceStep step : {FILE_STEP_OPEN, FILE_STEP_WRITE, FILE_STEP_SYNC, FILE_STEP_RENAME}) {
        // Armed anew in each round, since a fault fires only once.
        file_replace_fault = {step, 0, 0, (dir / "ruvadiag.prom").string()};
        EXPECT_EQ(file_replace_in_directory(dir.string(), "ruvadiag.prom", "new\n", 4, 0644), -1) << step;
        EXPECT_EQ(read_all(f), "old\n") << step;
        EXPECT_EQ(entries(), std::vector<std::string>{"ruvadiag.prom"}) << step;
    }
}

}  // namespace
