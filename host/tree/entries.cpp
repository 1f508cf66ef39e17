// Entries of a host tree: what stands at a path, and making, listing and
// removing directories and files.
#include "host/tree/entries.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "host/tree/confine.h"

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

namespace {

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

// Modification time of a file in nanoseconds, or -1 when it is missing.
long long file_mtime_ns(const std::string &path)
{
    struct stat st;
    if (tree_stat(path, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
