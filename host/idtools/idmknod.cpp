// idmknod: the device nodes of the installed Node descriptions, as node
// files of the simulated host.
#include "host/idtools/idmknod.h"

#include <cstdlib>
#include <unistd.h>

#include "host/idtools/tool_output.h"
#include "host/tree/confine.h"
#include "host/tree/descriptions.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/nodes.h"
#include "host/tree/paths.h"
#include "platform/device_wire.h"

// Writes a device node file.
int write_node_file(const std::string &path, int major, int minor)
{
    std::string text =
        std::string(DEVICE_NODE_MAGIC) + " c " + std::to_string(major) + " " + std::to_string(minor) + "\n";
    return write_file(path, text, 0666 & ~0022);
}

namespace {

// True when path is a node link of a running driver (see platform/device.h),
// with its major and minor.
bool node_link(const std::string &path, int &major, int &minor)
{
    char target[256];
    std::string name;
    int dir = tree_open_parent(path, &name);
    if (dir < 0)
        return false;
    ssize_t n = readlinkat(dir, name.c_str(), target, sizeof target - 1);
    close(dir);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return device_parse_node_link(target, major, minor) == 0;
}

}  // namespace

// idmknod: makes the nodes of every installed Node description.
int idmknod(const std::string &root, const std::vector<std::string> &)
{
    enter_tree(root);
    int rc = 0;
    for (const std::string &name : list_dir(conf_path(root, "node.d"))) {
        if (!valid_module_name(name))
            continue;
        int major = installed_major(root, name);
        if (major < 0)
            continue;
        std::vector<std::vector<std::string>> lines;
        std::string err;
        if (read_description(conf_path(root, "node.d/" + name), lines) != 0 || !check_node(lines, name, err)) {
            tool_error("idmknod", err.empty() ? "Cannot read the Node description of " + name + "." : err + ".");
            rc = 1;
            continue;
        }
        for (const std::vector<std::string> &f : lines) {
            std::string path = path_join(root, "dev/" + f[1]);
            std::string dir = path.substr(0, path.rfind('/'));
            std::string old;
            int old_major, old_minor;
            int minor = atoi(f[3].c_str());
            // While the driver runs, a live port's node is a link to its entry:
            // the same node stays as it is.
            if (node_link(path, old_major, old_minor)) {
                if (old_major == major && old_minor == minor)
                    continue;
            } else if (path_exists(path) &&
                       (read_file(path, old, 64) != 0 ||
                        device_parse_node(old.data(), static_cast<int>(old.size()), old_major, old_minor) != 0)) {
                tool_error("idmknod", "/dev/" + f[1] + " exists and is not a device node; left alone.");
                rc = 1;
                continue;
            }
            if (make_dirs(dir) != 0 || write_node_file(path, major, minor) != 0) {
                tool_error("idmknod", "Cannot make /dev/" + f[1] + ".");
                rc = 1;
            }
        }
        // While the driver runs, the nodes of its live ports lead to them.
        bool published[256];
        if (published_port_minors(root, major, published))
            link_port_nodes(root, major, published);
    }
    return rc;
}
