// Tree confinement: the tree the stand-in works on, and the opening and
// looking up of its paths inside it.
#include "host/tree/confine.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "host/tree/paths.h"
#include "platform/host.h"

namespace {

// The tree the stand-in works on ("" while none is entered).
std::string tree_dir;

}  // namespace

// True with *rel set to the host path inside the tree when path lies in it
// (the tree's directory itself is "/").
bool in_tree(const std::string &path, std::string *rel)
{
    if (tree_dir.empty() || path.compare(0, tree_dir.size(), tree_dir) != 0)
        return false;
    if (path.size() == tree_dir.size()) {
        rel->assign(1, '/');  // (assigning "/" trips GCC 12's -Wrestrict at -O3)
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
