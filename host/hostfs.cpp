// Host files: whole-file reads and replacements, directories and small text
// helpers for the host stand-in.
#include "host/hostfs.h"
#include "platform/host.h"
#include "platform/write_all.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Joins a directory and a relative or host-absolute path with one slash.
std::string path_join(const std::string &dir, const std::string &rel)
{
    if (dir.empty())
        return rel;
    std::string out = dir;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    size_t i = 0;
    while (i < rel.size() && rel[i] == '/')
        i++;
    if (i == rel.size())
        return out;
    if (out != "/")
        out += '/';
    out += rel.substr(i);
    return out;
}

namespace {

// The tree the stand-in works on ("" while none is entered).
std::string tree_dir;

// True with *rel set to the host path inside the tree when path lies in it
// (the tree's directory itself is "/").
bool in_tree(const std::string &path, std::string *rel)
{
    if (tree_dir.empty() || path.compare(0, tree_dir.size(), tree_dir) != 0)
        return false;
    if (path.size() == tree_dir.size()) {
        *rel = "/";
        return true;
    }
    if (path[tree_dir.size()] != '/')
        return false;
    rel->assign(path, tree_dir.size(), std::string::npos);
    return true;
}

// Closes fd keeping errno.
void close_keep(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

// Makes dir the tree whose files are opened inside it from now on.
void enter_tree(const std::string &dir)
{
    tree_dir = dir == "/" ? "" : absolute_path(dir);
}

// Opens a path, inside the tree when it lies in it.
int tree_open(const std::string &path, int flags, mode_t mode)
{
    std::string rel;
    if (in_tree(path, &rel))
        return root_open(tree_dir, rel, flags, mode);
    return open(path.c_str(), flags | O_CLOEXEC, mode);
}

// Opens the directory holding the last component of a path.
int tree_open_parent(const std::string &path, std::string *name)
{
    std::string rel;
    if (in_tree(path, &rel) && rel != "/")
        return root_open_parent(tree_dir, rel, name);
    size_t slash = path.rfind('/');
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name->empty() || *name == "." || *name == "..") {
        errno = EINVAL;
        return -1;
    }
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Makes the directory and its parents (mode 0755).
int make_dirs(const std::string &path)
{
    if (path.empty())
        return -1;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string cur = path.substr(0, j);
        std::string rel, name;
        if (cur.empty() || cur.back() == '/') {
            // "/" or a doubled slash: nothing to make.
        } else if (in_tree(cur, &rel) && rel != "/") {
            int dir = tree_open_parent(cur, &name);
            if (dir < 0)
                return -1;
            int rc = mkdirat(dir, name.c_str(), 0755);
            close_keep(dir);
            if (rc != 0 && errno != EEXIST)
                return -1;
        } else if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
            return -1;
        }
        i = j + 1;
    }
    return is_dir(path) ? 0 : -1;
}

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
    struct stat own;
    struct stat &st = status ? *status : own;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
        close(fd);
        return -1;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > limit) {
            close(fd);
            return -1;
        }
    }
    close(fd);
    return 0;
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

// True when only the running user and root can change the directory and
// every directory above it.
bool dir_chain_private(const std::string &dir)
{
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real))
        return false;
    std::string cur = real;
    for (bool first = true;; first = false) {
        struct stat st;
        if (lstat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        bool owner_ok = st.st_uid == geteuid() || st.st_uid == 0;
        bool shared_sticky = !first && st.st_uid == 0 && (st.st_mode & S_ISVTX);
        if (!owner_ok || ((st.st_mode & 022) != 0 && !shared_sticky))
            return false;
        if (cur == "/")
            return true;
        size_t slash = cur.rfind('/');
        cur = slash == 0 ? "/" : cur.substr(0, slash);
    }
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

namespace {

// lstat of a path, the last component inside the tree when it lies in it.
int tree_lstat(const std::string &path, struct stat *st)
{
    std::string rel, name;
    if (!in_tree(path, &rel) || rel == "/")
        return lstat(path.c_str(), st);
    int dir = tree_open_parent(path, &name);
    if (dir < 0)
        return -1;
    int rc = fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
    close_keep(dir);
    return rc;
}

// stat of a path (followed inside the tree).
int tree_stat(const std::string &path, struct stat *st)
{
    int fd = tree_open(path, O_PATH);
    if (fd < 0)
        return -1;
    int rc = fstat(fd, st);
    close_keep(fd);
    return rc;
}

// Removes the entry name of the directory and, for a directory, all it
// holds, never following a symbolic link.
int remove_entry(int dir, const std::string &name)
{
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : -1;
    int rc = 0;
    int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return -1;
    DIR *d = fdopendir(sub);
    if (!d) {
        close(sub);
        return -1;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    for (const std::string &n : names)
        if (remove_entry(dirfd(d), n) != 0)
            rc = -1;
    closedir(d);
    if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        rc = -1;
    return rc;
}

}  // namespace

// True when the path names an existing file of any kind.
bool path_exists(const std::string &path)
{
    struct stat st;
    return tree_lstat(path, &st) == 0;
}

// True when the path is a symbolic link.
bool is_link(const std::string &path)
{
    struct stat st;
    return tree_lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// True when the path is a directory.
bool is_dir(const std::string &path)
{
    struct stat st;
    return tree_stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a file or an empty directory; a missing one is no failure.
int remove_path(const std::string &path)
{
    std::string name;
    int dir = tree_open_parent(path, &name);
    if (dir < 0)
        return errno == ENOENT ? 0 : -1;
    struct stat st;
    int rc = 0;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        rc = errno == ENOENT ? 0 : -1;
    else if (unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        rc = -1;
    close(dir);
    return rc;
}

// Removes a directory tree without following symbolic links.
int remove_tree(const std::string &path)
{
    std::string name;
    int dir = tree_open_parent(path, &name);
    if (dir < 0)
        return errno == ENOENT ? 0 : -1;
    int rc = remove_entry(dir, name);
    close_keep(dir);
    return rc;
}

// The names in a directory, sorted.
std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    int fd = tree_open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return names;
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return names;
    }
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The directory of the running program's executable.
std::string program_dir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    buf[n] = '\0';
    std::string p = buf;
    size_t slash = p.rfind('/');
    return slash == 0 ? "/" : p.substr(0, slash);
}

// Where the stand-in's programs are: installed or in a build tree.
ProgramPlaces program_places(const std::string &helpers)
{
    ProgramPlaces p;
    std::string self = program_dir();
    std::string lib = absolute_path(path_join(self, "../lib/ruva"));
    if (helpers.empty() && !self.empty() && path_exists(path_join(lib, "q7a8d"))) {
        p.helpers = lib;
        p.apps = absolute_path(path_join(self, "../sbin"));
        p.tools = self;
        return p;
    }
    p.helpers = helpers.empty() ? self : helpers;
    p.apps = absolute_path(path_join(p.helpers, "../app"));
    p.tools = absolute_path(path_join(p.helpers, "../tools"));
    return p;
}

// Makes a path absolute and folds "." and ".." lexically.
std::string absolute_path(const std::string &path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return "";
        full = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// Splits a line into blank- or tab-separated fields.
std::vector<std::string> split_fields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            j++;
        if (j > i)
            fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

// Splits text into lines.
std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) {
            lines.push_back(text.substr(i));
            break;
        }
        lines.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return lines;
}

// Modification time of a file in nanoseconds, or -1 when it is missing.
long long file_mtime_ns(const std::string &path)
{
    struct stat st;
    if (tree_stat(path, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
