// Lock files on Linux: a POSIX record lock over the whole file, which the
// kernel drops when the holding process ends and which a child does not
// inherit.
#include "platform/file_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"

namespace {

// The descriptor of the lock held, -1 when none.
int held_fd = -1;

// The whole-file write lock (or the query for it).
struct flock whole_file(short type)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return fl;
}

// The user the lock file belongs to: the running user, except for root on
// a simulated host that another user owns (and is the super-user of), where
// it is that owner, so that the owner's own programs can lock it afterwards.
uid_t lock_owner()
{
    uid_t me = geteuid();
    const char *root = getenv("RUVA_ROOT");
    struct stat st;
    if (me != 0 || !root || !*root || stat(root, &st) != 0)
        return me;
    return st.st_uid;
}

// True when the opened file is ours alone: a regular file of the lock's
// owner (root may also use its own), no other link, no access for group or
// others.  Root hands a file of its own on a user's host to that user.
bool ours_alone(int fd)
{
    struct stat st;
    uid_t owner = lock_owner();
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || (st.st_mode & 077) != 0)
        return false;
    if (st.st_uid == owner)
        return true;
    if (st.st_uid != geteuid())
        return false;
    if (fchown(fd, owner, static_cast<gid_t>(-1)) != 0) {
        // Root's own file stays usable by root; only the owner is not given it.
    }
    return true;
}

// Fills *holder from the lock and the text its holder wrote.
void read_holder(int fd, FileLockHolder *holder)
{
    holder->pid = 0;
    holder->program.clear();
    struct flock fl = whole_file(F_WRLCK);
    if (fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK)
        return;
    holder->pid = static_cast<int>(fl.l_pid);
    // The holder writes its name just after taking the lock: give it a moment.
    for (int tries = 0; tries < 25; tries++) {
        if (tries > 0)
            usleep(20 * 1000);
        char text[64];
        ssize_t n = pread(fd, text, sizeof text - 1, 0);
        if (n <= 0)
            continue;
        text[n] = '\0';
        char *end = nullptr;
        long pid = strtol(text, &end, 10);
        // The name counts only when it was written by the holder itself.
        if (end == text || pid != holder->pid || *end != ' ')
            continue;
        std::string name(end + 1);
        size_t cut = name.find('\n');
        if (cut == std::string::npos)
            continue;
        name.resize(cut);
        for (char c : name)
            if (c < 0x21 || c > 0x7e)
                return;
        holder->program = name;
        return;
    }
}

}  // namespace

// Takes the lock without waiting.
FileLockResult file_lock_take(const std::string &path, const char *program, FileLockHolder *holder)
{
    if (held_fd >= 0)
        return FILE_LOCK_TAKEN;
    int fd = host_open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return FILE_LOCK_REFUSED;
    if (!ours_alone(fd)) {
        close(fd);
        errno = EPERM;
        return FILE_LOCK_REFUSED;
    }
    // The holder may end between the refusal and the question: try again.
    for (int tries = 0; tries < 3; tries++) {
        struct flock fl = whole_file(F_WRLCK);
        if (fcntl(fd, F_SETLK, &fl) == 0) {
            char text[64];
            int n = snprintf(text, sizeof text, "%ld %s\n", static_cast<long>(getpid()), program);
            if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
                // The lock holds all the same; only the name is not told.
            }
            held_fd = fd;
            return FILE_LOCK_TAKEN;
        }
        if (errno != EACCES && errno != EAGAIN) {
            int saved = errno;
            close(fd);
            errno = saved;
            return FILE_LOCK_REFUSED;
        }
        read_holder(fd, holder);
        if (holder->pid != 0)
            break;
    }
    close(fd);
    return FILE_LOCK_BUSY;
}

// Gives the lock up.
void file_lock_release()
{
    if (held_fd < 0)
        return;
    struct flock fl = whole_file(F_UNLCK);
    fcntl(held_fd, F_SETLK, &fl);
    close(held_fd);
    held_fd = -1;
}
