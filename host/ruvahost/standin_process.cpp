// The driver stand-in's process as ruvahost sees it: started detached and
// waited for, found running, stopped.
#include "host/ruvahost/standin_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/ruvahost/run_state.h"
#include "host/ruvahost/standin_proof.h"
#include "host/tree/confine.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/paths.h"
#include "host/tree/places.h"
#include "platform/clock.h"

namespace {

// The driver stand-in's program.
std::string stand_in_program(const std::string &programs)
{
    return path_join(program_places(programs).helpers, "q7a8d");
}

}  // namespace

// The process id of the driver running in a node directory, 0 when none runs.
int running_driver(const std::string &nodedir)
{
    std::string pid_path = path_join(nodedir, "pid");
    int fd = tree_open(pid_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    int pid = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char buf[32] = {0};
        if (read(fd, buf, sizeof buf - 1) > 0)
            pid = atoi(buf);
        if (pid <= 1)
            pid = -1;  // running, but its id is unreadable
    }
    close(fd);
    return pid;
}

// Starts the driver stand-in detached from this process and waits for its
// nodes.  Returns 0 or -1 with err.
int start_driver(const std::string &dir, const std::string &programs, int watch_pid, std::string &err)
{
    std::string prog = stand_in_program(programs);
    if (access(prog.c_str(), X_OK) != 0) {
        err = "no driver stand-in at " + prog;
        return -1;
    }
    std::string log = path_join(run_dir(dir), "q7a8d.log");
    int logfd = open_log_file(log, true);
    if (logfd < 0 && errno != ENOENT) {
        // Another user's log (root's, on a user's host, or the owner's
        // under root) is not written through: a new one takes its place.
        remove_path(log);
        logfd = open_log_file(log, true);
    }
    int p[2];
    if (logfd < 0 || pipe2(p, O_CLOEXEC) != 0) {
        if (logfd >= 0)
            close(logfd);
        err = "cannot start the driver stand-in";
        return -1;
    }
    pid_t child = fork();
    if (child < 0) {
        close(logfd);
        close(p[0]);
        close(p[1]);
        err = "fork failed";
        return -1;
    }
    if (child == 0) {
        // Detach twice: the stand-in belongs to no terminal and is nobody's child.
        setsid();
        if (fork() != 0)
            _exit(0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(logfd, 1);
        dup2(logfd, 2);
        int ready = dup(p[1]);  // without close-on-exec
        if (chdir("/") != 0) {
        }
        std::string fd = std::to_string(ready);
        std::string watch = std::to_string(watch_pid);
        execl(prog.c_str(), "q7a8d", dir.c_str(), "--ready-fd", fd.c_str(), "--watch", watch.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(logfd);
    close(p[1]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string answer;
    long long until = clock_ms() + 10000;
    for (;;) {
        long long left = until - clock_ms();
        struct pollfd pf {
            p[0], POLLIN, 0
        };
        if (left <= 0 || poll(&pf, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[512];
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n <= 0)
            break;
        answer.append(buf, static_cast<size_t>(n));
    }
    close(p[0]);
    if (answer == "ok\n")
        return 0;
    err = answer;
    if (err.compare(0, 7, "error: ") == 0)
        err = err.substr(7);
    while (!err.empty() && err.back() == '\n')
        err.pop_back();
    if (err.empty())
        err = "the driver stand-in did not start (see " + log + ")";
    return -1;
}

// Stops the driver of a node directory and removes what it left.  Only a
// process proven to be this tree's stand-in is signalled; one that cannot be
// proven sees its node directory go and ends by itself.
void stop_driver(const std::string &nodedir, const std::string &programs)
{
    for (int pidfd : proven_stand_ins(nodedir, stand_in_program(programs))) {
        if (!signal_and_wait(pidfd, SIGTERM, 5000))
            signal_and_wait(pidfd, SIGKILL, 2000);
        close(pidfd);
    }
    int lock = tree_open(path_join(nodedir, "pid"), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    remove_tree(nodedir);
    if (lock >= 0) {
        // A stand-in not proven ends within its housekeeping interval.
        long long until = clock_ms() + 2000;
        while (flock(lock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && clock_ms() < until)
            usleep(5000);
        close(lock);
    }
}
