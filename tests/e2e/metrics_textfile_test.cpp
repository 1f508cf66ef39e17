// ruvadiag metrics --textfile as root in the node exporter's directory: the
// file is the writer's with the collector's mode whoever owned the old one,
// a directory other users can write is refused, and no kill leaves a file
// that stays.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/monitor_host.h"
#include "tests/e2e/second_user.h"
#include "tests/packaging/run_tools.h"

namespace {

const char METRICS_FILE[] = "ruvadiag.prom";

// The names in a directory of this machine, dot files included.
std::set<std::string> names_in(const std::string &dir)
{
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.insert(n);
    }
    closedir(d);
    return names;
}

// The content of a file of this machine ("" when it cannot be read).
std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MetricsTextfile : public MonitorHost {
protected:
    int user = -1;
    std::string why;  // why there is no second user
    std::string dir;

    void SetUp() override
    {
        user = second_user(&why);
        make_host(true);
        if (HasFatalFailure())
            return;
        dir = host.dir + "/textfile";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }

    // ruvadiag metrics into the directory d.
    RunResult metrics(const std::string &d, const std::vector<std::string> &before = {})
    {
        std::vector<std::string> argv = before;
        argv.insert(argv.end(), {ruvadiag_path(), "metrics", "--textfile", d});
        return run(argv, {"RUVA_ROOT=" + host.root});
    }
};

TEST_F(MetricsTextfile, APlantedFileIsReplacedByOneOfTheWritersWithTheCollectorsMode)
{
    if (user < 0)
        GTEST_SKIP() << why;
    std::string file = dir + "/" + METRICS_FILE;
    std::ofstream(file) << "ruvadiag_planted 1\n";
    ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    RunResult r = metrics(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid()) << "the planted file's owner kept";
    EXPECT_EQ(st.st_gid, getegid());
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_NE(file_text(file).find("ruvadiag_driver_up 1"), std::string::npos) << file_text(file);
}

TEST_F(MetricsTextfile, ADirectoryOtherUsersCanWriteIsRefusedAndNothingIsWritten)
{
    if (user < 0)
        GTEST_SKIP() << why;
    struct Case {
        const char *name;
        mode_t mode;
        bool users;  // owned by the second user
    } cases[] = {
        {"open to all", 0777, false},
        {"sticky and open to all", 01777, false},
        {"open to its group", 0775, false},
        {"another user's", 0755, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = host.dir + "/shared";
        ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
        ASSERT_EQ(chmod(d.c_str(), c.mode), 0);
        if (c.users) {
            ASSERT_EQ(chown(d.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
        }
        RunResult r = metrics(d);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("ruvadiag: metrics: " + d + " can be written by other users: ruvadiag.prom not written"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(names_in(d).empty());
        ASSERT_EQ(rmdir(d.c_str()), 0);
    }
}

TEST_F(MetricsTextfile, NoKillLeavesATemporaryFileThatStays)
{
    std::string file = dir + "/" + METRICS_FILE;
    metrics(dir);
    std::string before = file_text(file);
    ASSERT_NE(before, "");

    // Killed while it writes (the write held for 5 s): nothing but the old file.
    pid_t pid = fork();
    if (pid == 0) {
        std::string program = ruvadiag_path(), root = "RUVA_ROOT=" + host.root,
                    fault = "RUVA_FILE_FAULT=pause:5000@" + file;
        std::string words[] = {"ruvadiag", "metrics", "--textfile", dir};
        char *argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
        char *envp[] = {root.data(), fault.data(), nullptr};
        execve(program.c_str(), argv, envp);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended before the kill";
    EXPECT_EQ(names_in(dir), std::set<std::string>{METRICS_FILE});
    EXPECT_EQ(file_text(file), before);

    // Killed at the rename itself: the complete new file waits under its
    // temporary name, and the next run takes it away; none piles up.
    if (!have_program("strace"))
        GTEST_SKIP() << "strace is missing: packaging/deps test installs it";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        metrics(dir, {"strace", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                      "inject=rename,renameat,renameat2:signal=KILL"});
        std::set<std::string> names = names_in(dir);
        EXPECT_EQ(names.size(), 2u);
        EXPECT_EQ(names.count(METRICS_FILE), 1u);
        for (const std::string &n : names)
            EXPECT_TRUE(n == METRICS_FILE || n.rfind(".ruvadiag.prom.", 0) == 0) << n;
        // Left alone while young: another writer may be about to rename it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    metrics(dir);
    EXPECT_EQ(names_in(dir), std::set<std::string>{METRICS_FILE});
}

}  // namespace
