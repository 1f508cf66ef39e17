// Commands run with fork and exec; output files opened safely.
#include "platform/command.h"

#include "platform/host.h"
#include "platform/spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a command as a child process with its output sent to files or descriptors, and opens and
// removes those output files. run_command gets both output descriptors through open_target, which
// falls back on open_output_file for a named path, then spawns the child, closes its own copies
// and waits. create_output_file and remove_own_file instead look a name up relative to its parent
// directory's descriptor, so that check, removal and creation all act in the same directory.
int open_output_file(const std::string &path, bool append)
{
    // O_TRUNC is left out so that a file refused below keeps its content; O_NONBLOCK makes a FIFO
    // without a reader fail here instead of waiting.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    // Checking the descriptor, not the path, ensures that the file examined is the one written to.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    if (append) {
        if (lseek(fd, 0, SEEK_END) < 0) {
            close(fd);
            return -1;
        }
    } else if (ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int create_output_file(const std::string &path)
{
    std::string name;
    int dir = host_open_parent(path, &name);
    if (dir < 0)
        return -1;
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a stale file of our own goes; anything else is someone's trap.
        bool stale = S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
        // ENOENT here means the stale file vanished after the check, which leaves the name just as
        // free.
        if (!stale || (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)) {
            close(dir);
            errno = EEXIST;
            return -1;
        }
    } else if (errno != ENOENT) {
        int saved = errno;
        close(dir);
        errno = saved;
        return -1;
    }
    int fd =
        openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    // close may overwrite errno, so openat's value is kept for the caller.
    int saved = errno;
    close(dir);
    if (fd < 0) {
        errno = saved;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    // The umask narrows the mode given to openat (077 would leave 0600); fchmod restores 0644.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || fchmod(fd, 0644) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int remove_own_file(const std::string &path)
{
    std::string name;
    int dir = host_open_parent(path, &name);
    if (dir < 0)
        return errno == ENOENT ? 0 : -1;
    struct stat st;
    int result = -1;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        result = errno == ENOENT ? 0 : -1;
    else if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1))
        result = unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : -1;
    close(dir);
    return result;
}

namespace {

// Opens the file a standard stream goes to: the given descriptor (a copy),
// /dev/null, or the named output file.
int open_target(int fd, const std::string &path, bool append)
{
    // The copy lets run_command close its result without closing the caller's descriptor, and
    // numbering from 3 keeps it off the standard streams.
    if (fd >= 0)
        return fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (path.empty())
        return open("/dev/null", O_WRONLY | O_CLOEXEC);
    return open_output_file(path, append);
}

}  // namespace

int run_command(const CommandSpec &spec)
{
    if (spec.argv.empty())
        return -1;

    int out = open_target(spec.out_fd, spec.out, spec.append);
    if (out < 0)
        return -1;
    int err;
    if (spec.err_fd < 0 && spec.err == "&1") {
        // A duplicate shares one file offset, so the two streams follow each other; opening the
        // path twice would let them overwrite one another.
        err = fcntl(out, F_DUPFD_CLOEXEC, 3);
    } else {
        err = open_target(spec.err_fd, spec.err, spec.append);
    }
    if (err < 0) {
        close(out);
        return -1;
    }

    int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    SpawnSpec child;
    child.argv = spec.argv;
    child.in = null_in;
    child.out = out;
    child.err = err;
    child.cwd = spec.cwd;
    child.ignore_hang_up = spec.ignore_hang_up;
    HeldSignals held;
    // Held from before the child exists until it has been waited for.
    hold_command_signals(&held);
    child.held = &held;
    pid_t pid = spawn_command(child);

    if (null_in >= 0)
        close(null_in);
    close(out);
    close(err);
    int status = -1;
    if (pid > 0) {
        int ws = 0;
        pid_t r;
        // A signal handler can interrupt the wait; without the retry the child's status would be
        // lost.
        do {
            r = waitpid(pid, &ws, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid)
            status = command_exit_status(ws);
    }
    release_command_signals(held);
    return status;
}
