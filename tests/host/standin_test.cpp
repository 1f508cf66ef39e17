// Driver stand-in process control: halt signals only a process it proves to
// be this tree's stand-in, the stand-in never blocks on a FIFO in the tree
// and ends on SIGTERM wherever it is.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "host/tree/build_state.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host_fixture.h"
#include "platform/device.h"
#include "platform/device_wire.h"
#include "platform/host.h"
#include "tests/support/host_configure.h"

namespace {

using StandInTest = HostTest;

// Seconds of the monotonic clock.
double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Starts a program that sleeps; killed and reaped by its guard.
struct Sleeper {
    pid_t pid = -1;
    Sleeper()
    {
        pid = fork();
        if (pid == 0) {
            execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Sleeper()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // True while it has not ended.
    bool alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

// Puts text into the pid file of a node directory, as anyone who can write
// the tree can.
void forge_pid_file(const std::string &path, int pid)
{
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
    std::string text = std::to_string(pid) + "\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

TEST_F(StandInTest, HaltSignalsOnlyTheStandInOfItsTree)
{
    create(true);
    ASSERT_EQ(boot(), 0);
    int driver = driver_pid(dir);
    ASSERT_GT(driver, 0);
    Sleeper victim;
    ASSERT_GT(victim.pid, 0);
    std::string pid_file = at(".ruvahost/dev/45/pid");
    forge_pid_file(pid_file, victim.pid);
    ASSERT_EQ(halt(), 0);
    usleep(100000);
    EXPECT_TRUE(victim.alive()) << "halt signalled a process the pid file named";
    EXPECT_TRUE(process_ends(driver, 3000)) << "the stand-in itself was not stopped";
}

TEST_F(StandInTest, HaltOfAForgedLockSignalsNothing)
{
    create(true);
    // No driver runs: someone made a node directory whose locked pid file
    // names another process.
    std::string nodedir = at(".ruvahost/dev/45");
    Sleeper victim;
    for (int pid : {victim.pid, static_cast<int>(getpid())}) {
        ASSERT_EQ(make_dirs(nodedir), 0);
        int lock = open((nodedir + "/pid").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        forge_pid_file(nodedir + "/pid", pid);
        EXPECT_EQ(halt(), 0);
        usleep(100000);
        EXPECT_TRUE(victim.alive());
        close(lock);
    }
}

TEST_F(StandInTest, FifoInTheTreeIsRefusedAtOnce)
{
    struct Case {
        const char *file;
        bool boots;  // a description that cannot be read fails the build, not the boot
    };
    const Case cases[] = {{"machine", false}, {"etc/conf/sdevice.d/q7a8", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        create(true);
        ASSERT_EQ(unlink(at(c.file).c_str()), 0);
        ASSERT_EQ(mkfifo(at(c.file).c_str(), 0644), 0);
        mark_rebuild(dir);
        // Run the boot in a child so that a hang cannot stall the tests.
        double start = now_s();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(20);
            _exit(boot() == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_LT(now_s() - start, 3.0);
        ASSERT_TRUE(WIFEXITED(status)) << "the boot hung";
        if (!c.boots) {
            EXPECT_EQ(WEXITSTATUS(status), 1);
        }
        halt();
        remove_tree(dir);
    }
}

TEST_F(StandInTest, StandInEndsOnSigtermWhileStarting)
{
    create(true);
    // A kernel image that takes its time: the stand-in is still reading it.
    ASSERT_EQ(write_file(at("stand/unix"), "#!/bin/sh\nsleep 30\n", 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 2);
        std::string prog = std::string(RUVAHOST_DIR) + "/q7a8d";
        execl(prog.c_str(), "q7a8d", dir.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(300000);
    double start = now_s();
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; i++)
        usleep(10000);
    double took = now_s() - start;
    if (took >= 3.0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_LT(took, 1.0);
}

}  // namespace

TEST_F(StandInTest, BootAndHaltThroughALinkOutOfTheTreeWriteOnlyInsideIt)
{
    // The run-time directory a relative link leading out of the tree: inside
    // the tree it means DIR/outside, which is where everything goes.
    create(true);
    std::string outside = base + "/outside";
    ASSERT_EQ(make_dirs(outside), 0);
    ASSERT_EQ(rename(at(".ruvahost").c_str(), at("outside").c_str()), 0);
    ASSERT_EQ(symlink("../outside", at(".ruvahost").c_str()), 0);
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    ASSERT_EQ(boot(), 0);
    int fd = device_open(host_path("/dev/q7a8").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned char pci[PCI_REPLY_SIZE];
    EXPECT_EQ(device_request(fd, REQ_PCI_INFO, 0, PCI_REPLY_SIZE, pci), 0);
    device_close(fd);
    EXPECT_TRUE(path_exists(at("outside/dev/45/pid")));
    EXPECT_TRUE(list_dir(outside).empty());
    EXPECT_EQ(halt(), 0);
    EXPECT_TRUE(list_dir(outside).empty());
}
