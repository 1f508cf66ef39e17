// Port nodes: linking a running driver's nodes.
#include "host/tree/nodes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/tree/confine.h"
#include "host/tree/entries.h"
#include "host/tree/paths.h"
#include "platform/device.h"
#include "platform/device_wire.h"

namespace {

// Deepest directory below dev/ that is looked at.
constexpr int MAX_DEPTH = 8;

// What the walk links.
struct NodeWalk {
    int major;              // the driver's major
    const bool *published;  // the minors it serves (DRIVER_MINORS)
    int done;
};

// A temporary name beside an entry.
std::string temp_name(const char *name)
{
    return std::string(".") + name + ".ruva" + std::to_string(getpid());
}

// Replaces the node file name in dirfd by a link to the published entry.
void link_one(int dirfd, const char *name, int depth, NodeWalk &w)
{
    int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st;
    char buf[64];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(sizeof buf))
        n = read(fd, buf, sizeof buf);
    close(fd);
    int major, minor;
    if (n <= 0 || device_parse_node(buf, static_cast<int>(n), major, minor) != 0 || major != w.major ||
        !w.published[minor])
        return;
    std::string target;
    for (int i = 0; i < depth; i++)
        target += "../";
    target += std::string(DEVICE_NODE_DIR + 1) + "/" + std::to_string(major) + "/" + std::to_string(minor);
    std::string tmp = temp_name(name);
    unlinkat(dirfd, tmp.c_str(), 0);
    if (symlinkat(target.c_str(), dirfd, tmp.c_str()) != 0)
        return;
    if (renameat(dirfd, tmp.c_str(), dirfd, name) != 0) {
        unlinkat(dirfd, tmp.c_str(), 0);
        return;
    }
    w.done++;
}

// Walks the directory dirfd (at depth below the host's "/"); takes dirfd.
void walk(int dirfd, int depth, NodeWalk &w)
{
    DIR *d = fdopendir(dirfd);
    if (!d) {
        close(dirfd);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    for (const std::string &name : names) {
        struct stat st;
        if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && depth < MAX_DEPTH) {
            int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                walk(sub, depth + 1, w);
        } else if (S_ISREG(st.st_mode)) {
            link_one(dirfd, name.c_str(), depth, w);
        }
    }
    closedir(d);
}

// Walks DIR/dev.
int walk_dev(const std::string &root, NodeWalk &w)
{
    int dev = tree_open(path_join(root, "dev"), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dev < 0)
        return 0;
    walk(dev, 1, w);
    return w.done;
}

}  // namespace

// Turns the node files of the driver's live ports into links.
int link_port_nodes(const std::string &root, int major, const bool *published)
{
    NodeWalk w{major, published, 0};
    return walk_dev(root, w);
}

// The port minors a running driver publishes.
bool published_port_minors(const std::string &root, int major, bool *published)
{
    for (int m = 0; m < DRIVER_MINORS; m++)
        published[m] = false;
    std::string dir = path_join(root, std::string(DEVICE_NODE_DIR) + "/" + std::to_string(major));
    int lock = tree_open(path_join(dir, "pid"), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (lock < 0)
        return false;
    bool running = flock(lock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(lock);
    if (!running)
        return false;
    for (const std::string &name : list_dir(dir)) {
        int minor = atoi(name.c_str());
        if (name.find_first_not_of("0123456789") == std::string::npos && minor < DRIVER_MINORS &&
            is_link(path_join(dir, name)))
            published[minor] = true;
    }
    return true;
}
