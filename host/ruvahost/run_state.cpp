// A host's run-time state: the stand-in's directory of a host, the identity
// of a kernel image, the check that a directory is a host, and the driver
// node directories.
#include "host/ruvahost/run_state.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/tree/confine.h"
#include "host/tree/entries.h"
#include "host/tree/paths.h"
#include "platform/device_wire.h"

// The stand-in's run-time directory of a host.
std::string run_dir(const std::string &dir)
{
    return path_join(dir, ".ruvahost");
}

// The identity of a kernel image: its size and modification time.
std::string image_identity(const std::string &image)
{
    struct stat st;
    int fd = tree_open(image, O_PATH);
    if (fd < 0)
        return "";
    int rc = fstat(fd, &st);
    close(fd);
    if (rc != 0)
        return "";
    char buf[96];
    snprintf(buf, sizeof buf, "%lld %lld.%09ld\n", static_cast<long long>(st.st_size),
             static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return buf;
}

// Checks that dir is a host tree; its absolute path goes into abs.
bool open_host(const std::string &dir, std::string &abs)
{
    abs = absolute_path(dir);
    if (!abs.empty())
        enter_tree(abs);
    if (abs.empty() || !is_dir(path_join(abs, "etc/conf")) || !is_dir(run_dir(abs))) {
        fprintf(stderr, "ruvahost: %s is not a simulated host (make one with ruvahost create)\n", dir.c_str());
        return false;
    }
    return true;
}

// The node directories of drivers on the host.
std::vector<std::string> node_dirs(const std::string &dir)
{
    std::vector<std::string> out;
    std::string base = path_join(dir, DEVICE_NODE_DIR);
    for (const std::string &n : list_dir(base))
        out.push_back(path_join(base, n));
    return out;
}
