// Host paths under RUVA_ROOT, and the files of the host opened, looked at and
// removed with the root as a boundary (openat2 RESOLVE_IN_ROOT, or a walk of
// one component at a time where the kernel has no openat2).
#include "platform/host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Host paths become descriptors or stat results here. The operations pass their path through
// anchor, which decides whether it is used as it stands or resolved below the root; in the second
// case open_in_root asks openat2 and falls back to walk_open. Calls that act on a name itself
// (lstat, unlink, link resolution) open its parent directory first and then work relative to that
// descriptor, so both steps concern the same directory. host_path and host_path_of stand apart:
// they work on text and open nothing.
bool host_force_component_walk = false;

namespace {

// Splits a path into its components (empty ones dropped).
std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            i++;
        size_t j = i;
        while (j < path.size() && path[j] != '/')
            j++;
        if (j > i)
            parts.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

}  // namespace

std::string host_root()
{
    // The environment is read again on each call, so a changed setting takes effect at once.
    // "/srv/h//" gives "/srv/h", and "/" gives "", to which an absolute path can be appended
    // directly.
    const char *root = std::getenv("RUVA_ROOT");
    std::string r = root ? root : "";
    while (!r.empty() && r.back() == '/')
        r.pop_back();
    return r;
}

std::string host_path(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return std::string(path);

    std::vector<std::string> parts;
    for (std::string &part : components(path)) {
        // A ".." with nothing left to remove is dropped, which keeps the result below the root:
        // with root "/srv/h", "/../etc/./x" becomes "/srv/h/etc/x".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (part != ".") {
            parts.push_back(std::move(part));
        }
    }

    std::string out = host_root();
    for (const std::string &part : parts) {
        out += '/';
        out += part;
    }
    // One slash is added for the bare root or to keep a trailing slash of the input; "/etc/" stays
    // "/etc/" after the prefix.
    if (parts.empty() || path.back() == '/')
        out += '/';
    return out;
}

bool host_path_of(std::string_view machine, std::string *host)
{
    if (machine.empty() || machine.front() != '/')
        return false;
    std::string root = host_root();
    if (root.empty()) {
        *host = std::string(machine);
        return true;
    }
    if (machine == root) {
        host->assign(1, '/');
        return true;
    }
    if (machine.size() > root.size() && machine.compare(0, root.size(), root) == 0 && machine[root.size()] == '/') {
        *host = std::string(machine.substr(root.size()));
        return true;
    }
    return false;
}

namespace {

// How a path is opened: as it is, or as a host path inside the root.
struct Anchored {
    bool in_root;      // false: use path as it is (relative to the current directory or plain)
    std::string path;  // the path to use; an absolute host path when in_root
};

// head + "/" + tail, appended in place (GCC 12 at -O3 warns falsely about
// the overlap of operator+ on a literal).
std::string joined(std::string head, std::string_view tail)
{
    head += '/';
    head.append(tail);
    return head;
}

// Decides how a path is resolved (see the header).
Anchored anchor(std::string_view path)
{
    std::string root = host_root();
    if (root.empty())
        return {false, std::string(path)};
    if (!path.empty() && path.front() == '/')
        return {true, std::string(path)};
    char cwd[PATH_MAX];
    char real_root[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr || realpath(root.c_str(), real_root) == nullptr)
        return {false, std::string(path)};
    std::string c = cwd;
    std::string r = real_root;
    if (r == "/")
        return {true, joined(c, path)};
    if (c == r)
        return {true, joined("", path)};
    if (c.size() > r.size() && c.compare(0, r.size(), r) == 0 && c[r.size()] == '/')
        return {true, joined(c.substr(r.size()), path)};
    return {false, std::string(path)};
}

// True when the two descriptors are the same directory.
bool same_file(int a, int b)
{
    struct stat sa, sb;
    // Inode numbers are unique only within one file system, so the device must match too.
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Closes fd keeping errno.
void close_keep_errno(int fd)
{
    // A close on a clean-up path may change errno, which would hide the error the caller is to
    // report.
    int saved = errno;
    close(fd);
    errno = saved;
}

// Opens path below the root descriptor one component at a time, as
// RESOLVE_IN_ROOT does.
int walk_open(int rootfd, const std::string &path, int flags, mode_t mode)
{
    std::vector<std::string> todo = components(path);
    std::vector<std::string> rest(todo.rbegin(), todo.rend());  // a stack: next component last
    bool want_dir = !path.empty() && path.back() == '/';
    bool follow_last = !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL));
    int cur = openat(rootfd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (cur < 0)
        return -1;
    int links = 0;
    while (!rest.empty()) {
        std::string comp = rest.back();
        rest.pop_back();
        bool last = rest.empty();
        if (comp == ".") {
            if (!last)
                continue;
        } else if (comp == "..") {
            if (!same_file(cur, rootfd)) {
                int up = openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (up < 0) {
                    close_keep_errno(cur);
                    return -1;
                }
                close(cur);
                cur = up;
            }
            if (!last)
                continue;
            comp.assign(1, '.');
        }
        if (!last || follow_last) {
            int next = openat(cur, comp.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            if (next >= 0 && fstat(next, &st) == 0 && S_ISLNK(st.st_mode)) {
                close(next);
                if (++links > 40) {
                    close(cur);
                    errno = ELOOP;
                    return -1;
                }
                char target[PATH_MAX];
                ssize_t n = readlinkat(cur, comp.c_str(), target, sizeof target - 1);
                if (n <= 0) {
                    if (n == 0)
                        errno = ENOENT;
                    close_keep_errno(cur);
                    return -1;
                }
                target[n] = '\0';
                std::vector<std::string> more = components(target);
                if (more.empty())
                    more.push_back(".");
                for (auto it = more.rbegin(); it != more.rend(); ++it)
                    rest.push_back(*it);
                if (target[0] == '/') {
                    close(cur);
                    cur = openat(rootfd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
                    if (cur < 0)
                        return -1;
                }
                continue;
            }
            if (!last) {
                if (next < 0) {
                    close_keep_errno(cur);
                    return -1;
                }
                if (fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
                    close(next);
                    close(cur);
                    errno = ENOTDIR;
                    return -1;
                }
                close(cur);
                cur = next;
                continue;
            }
            if (next >= 0)
                close(next);
        }
        int final_flags = flags | O_CLOEXEC | (comp == "." ? 0 : O_NOFOLLOW) | (want_dir ? O_DIRECTORY : 0);
        int fd = openat(cur, comp.c_str(), final_flags, mode);
        close_keep_errno(cur);
        return fd;
    }
    // The root itself.
    int fd = openat(cur, ".", flags | O_CLOEXEC, mode);
    close_keep_errno(cur);
    return fd;
}

// Opens a host path inside the root directory of this machine.
int open_in_root(const std::string &root, const std::string &path, int flags, mode_t mode)
{
    int rootfd = open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootfd < 0)
        return -1;
    std::string rel = path;
    size_t skip = rel.find_first_not_of('/');
    rel = skip == std::string::npos ? "." : rel.substr(skip);
    int fd = -1;
    bool walk = host_force_component_walk;
    if (!walk) {
        struct open_how how {};
        how.flags = static_cast<unsigned>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
        for (int tries = 0; tries < 8; tries++) {
            fd = static_cast<int>(syscall(SYS_openat2, rootfd, rel.c_str(), &how, sizeof how));
            if (fd >= 0 || errno != EAGAIN)
                break;
        }
        walk = fd < 0 && errno == ENOSYS;
    }
    if (walk)
        fd = walk_open(rootfd, rel, flags, mode);
    close_keep_errno(rootfd);
    return fd;
}

// Splits a path into the directory part and the last component; false when
// it has no last component.
bool split_last(const std::string &path, std::string *dir, std::string *name)
{
    std::string p = path;
    if (p.empty() || p.back() == '/')
        return false;
    size_t slash = p.rfind('/');
    *name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (*name == "." || *name == "..")
        return false;
    if (slash == std::string::npos)
        dir->assign(1, '.');
    else if (slash == 0)
        dir->assign(1, '/');
    else
        *dir = p.substr(0, slash);
    return true;
}

}  // namespace

int host_open(std::string_view path, int flags, mode_t mode)
{
    Anchored a = anchor(path);
    if (!a.in_root)
        return open(a.path.c_str(), flags | O_CLOEXEC, mode);
    return open_in_root(host_root(), a.path, flags, mode);
}

int host_open_parent(std::string_view path, std::string *name)
{
    Anchored a = anchor(path);
    std::string dir;
    if (!split_last(a.path, &dir, name)) {
        errno = EINVAL;
        return -1;
    }
    if (!a.in_root)
        return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return open_in_root(host_root(), dir, O_RDONLY | O_DIRECTORY, 0);
}

int root_open(const std::string &root, std::string_view path, int flags, mode_t mode)
{
    return open_in_root(root, std::string(path), flags, mode);
}

int root_open_parent(const std::string &root, std::string_view path, std::string *name)
{
    std::string dir;
    if (!split_last(std::string(path), &dir, name)) {
        errno = EINVAL;
        return -1;
    }
    return open_in_root(root, dir, O_RDONLY | O_DIRECTORY, 0);
}

int host_stat(std::string_view path, struct stat *st)
{
    // O_PATH needs no read permission on the file and does not trigger a device's open action.
    int fd = host_open(path, O_PATH);
    if (fd < 0)
        return -1;
    int rc = fstat(fd, st);
    close_keep_errno(fd);
    return rc;
}

int host_lstat(std::string_view path, struct stat *st)
{
    std::string name;
    int dir = host_open_parent(path, &name);
    // A path without a last component, such as "/", cannot be a link, so host_stat answers for it.
    if (dir < 0)
        return host_stat(path, st);
    int rc = fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
    close_keep_errno(dir);
    return rc;
}

int host_unlink(std::string_view path)
{
    std::string name;
    int dir = host_open_parent(path, &name);
    if (dir < 0)
        return -1;
    // Without AT_REMOVEDIR, unlinkat refuses a directory.
    int rc = unlinkat(dir, name.c_str(), 0);
    close_keep_errno(dir);
    return rc;
}

int host_chdir(std::string_view path)
{
    int fd = host_open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -1;
    int rc = fchdir(fd);
    close_keep_errno(fd);
    return rc;
}

int host_resolve_links(std::string_view path, std::string *resolved)
{
    std::string current(path);
    for (int links = 0; links <= 40; links++) {
        std::string name;
        int dir = host_open_parent(current, &name);
        if (dir < 0)
            return -1;
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            int saved = errno;
            close(dir);
            errno = saved;
            // Only the last name may be missing, so that a file about to be created resolves to
            // itself; a missing parent directory has already failed above.
            if (saved != ENOENT)
                return -1;
            *resolved = current;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            close(dir);
            *resolved = current;
            return 0;
        }
        char target[PATH_MAX];
        ssize_t n = readlinkat(dir, name.c_str(), target, sizeof target - 1);
        close_keep_errno(dir);
        if (n <= 0) {
            if (n == 0)
                errno = ENOENT;
            return -1;
        }
        target[n] = '\0';
        if (target[0] == '/') {
            current = target;
        } else {
            size_t slash = current.rfind('/');
            // A relative target replaces the last component: "/etc/tab" leading to "../x/tab"
            // gives "/etc/../x/tab", whose ".." the next round resolves inside the root.
            current = slash == std::string::npos ? std::string(target) : current.substr(0, slash + 1) + target;
        }
    }
    errno = ELOOP;
    return -1;
}
