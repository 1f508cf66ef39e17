// Host files: whole-file reads and replacements, and the stand-in's logs.
#include "host/tree/hostfs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/tree/confine.h"
#include "platform/read_whole.h"
#include "platform/write_all.h"

namespace {

// Reads a regular file whole; extra open flags (O_NOFOLLOW) as given; the
// file's status into *status when given.
int read_regular(const std::string &path, std::string &out, size_t limit, int extra, struct stat *status = nullptr)
{
    out.clear();
    // Never blocking: a FIFO or a terminal opens at once and is then refused.
    int fd = tree_open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | extra);
    if (fd < 0)
        return -1;
    int rc = read_whole(fd, out, limit, status);
    close(fd);
    return rc;
}

}  // namespace

// Reads a whole file of at most limit bytes.
int read_file(const std::string &path, std::string &out, size_t limit)
{
    return read_regular(path, out, limit, 0);
}

// Reads a file of the tree the stand-in relies on: regular, no link.
int read_tree_file(const std::string &path, std::string &out, size_t limit, struct stat *st)
{
    return read_regular(path, out, limit, O_NOFOLLOW, st);
}

// Opens a log file of the tree for writing.
int open_log_file(const std::string &path, bool append)
{
    int fd = tree_open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flags >= 0 &&
              fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
              (append ? lseek(fd, 0, SEEK_END) >= 0 : ftruncate(fd, 0) == 0);
    if (!ok) {
        close_keep(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

namespace {

// A temporary file beside a target: the directory, the two names, the file.
struct TempBeside {
    int dir = -1;
    int fd = -1;
    std::string name;  // the target's name in dir
    std::string tmp;   // the temporary file's name in dir
};

// Opens a fresh temporary file beside path, in the directory that holds it.
bool open_temp_beside(const std::string &path, TempBeside &t)
{
    t.dir = tree_open_parent(path, &t.name);
    if (t.dir < 0)
        return false;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; tries++) {
        unsigned char r[6];
        if (getentropy(r, sizeof r) != 0)
            break;
        t.tmp = "." + t.name + ".";
        for (unsigned char c : r)
            t.tmp += letters[c % (sizeof letters - 1)];
        t.fd = openat(t.dir, t.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (t.fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    close_keep(t.dir);
    t.dir = -1;
    return false;
}

// Ends a replace: renames the temporary file over the target when ok,
// otherwise removes it.  Returns 0 or -1.
int finish_temp(TempBeside &t, bool ok)
{
    if (close(t.fd) != 0)
        ok = false;
    if (ok && renameat(t.dir, t.tmp.c_str(), t.dir, t.name.c_str()) != 0)
        ok = false;
    if (!ok)
        unlinkat(t.dir, t.tmp.c_str(), 0);
    close(t.dir);
    return ok ? 0 : -1;
}

}  // namespace

// Replaces the file with content through a temporary file and a rename.
int write_file(const std::string &path, const std::string &content, int mode)
{
    TempBeside t;
    if (!open_temp_beside(path, t))
        return -1;
    bool ok = write_all(t.fd, content.data(), content.size()) == 0 && fchmod(t.fd, static_cast<mode_t>(mode)) == 0;
    return finish_temp(t, ok);
}

// Copies a regular file whole through a temporary file and a rename.
int copy_file(const std::string &from, const std::string &to, int mode)
{
    int in = tree_open(from, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (in < 0)
        return -1;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return -1;
    }
    TempBeside t;
    if (!open_temp_beside(to, t)) {
        close(in);
        return -1;
    }
    int out = t.fd;
    int rc = 0;
    off_t left = st.st_size;
    while (left > 0) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        left -= n;
    }
    if (left > 0) {
        // copy_file_range refused (another file system): plain copy.
        if (lseek(in, 0, SEEK_SET) < 0 || ftruncate(out, 0) != 0 || lseek(out, 0, SEEK_SET) < 0)
            rc = -1;
        char buf[65536];
        while (rc == 0) {
            ssize_t n = read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                rc = -1;
            if (n <= 0)
                break;
            rc = write_all(out, buf, static_cast<size_t>(n));
        }
    }
    close(in);
    if (rc == 0 && fchmod(out, static_cast<mode_t>(mode)) != 0)
        rc = -1;
    return finish_temp(t, rc == 0);
}
