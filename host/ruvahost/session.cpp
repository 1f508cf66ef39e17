// Demo sessions: the session file a demo holds locked while it runs on a
// host, and how a session is named.
#include "host/ruvahost/session.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/ruvahost/run_state.h"
#include "host/tree/paths.h"

// The session file of a host: a demo running on the host holds it locked,
// with its process id in it.
std::string session_path(const std::string &dir)
{
    return path_join(run_dir(dir), "session");
}

// The process id of the demo session that holds the host: 0 when none
// does, -1 when one does whose id cannot be read.
int demo_session(const std::string &dir)
{
    int fd = open(session_path(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    int pid = 0;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char buf[32] = {0};
        if (read(fd, buf, sizeof buf - 1) > 0)
            pid = atoi(buf);
        if (pid <= 0)
            pid = -1;
    }
    close(fd);
    return pid;
}

// Takes the host for a demo session: locks its session file and writes this
// process's id into it (when the file is another user's, for instance root's
// on a user's host, the lock alone is taken).  Returns the descriptor (the
// lock lasts while it is open), or -1 with *holder set to the session that
// has the host (as demo_session gives it; 0 when the file cannot be had).
int take_session(const std::string &dir, int *holder)
{
    *holder = 0;
    bool writable = true;
    int fd = open(session_path(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0 && errno == EACCES) {
        writable = false;
        fd = open(session_path(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        int pid = demo_session(dir);
        *holder = pid != 0 ? pid : -1;
        return -1;
    }
    std::string id = std::to_string(getpid()) + "\n";
    if (writable && (ftruncate(fd, 0) != 0 || pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size()))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Gives the host back: the session file emptied (no id stays in it), the
// lock released.
void end_session(int fd)
{
    if (ftruncate(fd, 0) != 0) {
        // a file of another user keeps its text; it names no session unlocked
    }
    close(fd);
}

// How a session holding the host is named in a refusal.
std::string session_name(int pid)
{
    return pid > 0 ? "ruvahost demo, process " + std::to_string(pid) : "ruvahost demo";
}
