// Fuzz target: the host stand-in's description and node readers.  Master,
// System and Node descriptions of any text are installed with idinstall; a
// package installed records its resources with idresadd, makes its nodes with
// idmknod (a node file of any text already in its place) and installs again
// as an update; the files made read back: the Master description with its
// major number, each node with the major number and its own minor.
//
// Input: Master, System, Node, the text of an existing /dev/ttye11 and the
// resource file cf.d/resource, separated by NUL bytes.
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/idtools/idinstall.h"
#include "host/idtools/idmknod.h"
#include "host/idtools/idresadd.h"
#include "host/tree/entries.h"
#include "host/tree/fields.h"
#include "platform/device.h"
#include "platform/device_wire.h"

namespace {

const char *const host_dirs[] = {"etc/conf/mdevice.d",
                                 "etc/conf/sdevice.d",
                                 "etc/conf/node.d",
                                 "etc/conf/pack.d",
                                 "etc/conf/cf.d",
                                 "dev",
                                 "tmp/pkg",
                                 nullptr};

// Runs an idtool with its messages thrown away; returns its status.
int quiet_tool(int (*tool)(const std::string &, const std::vector<std::string> &, const std::string &),
               const std::vector<std::string> &args)
{
    fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    int rc = tool(fuzz_root(), args, fuzz_root() + "/tmp/pkg");
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return rc;
}

// idinstall in the shape quiet_tool runs.
int run_install(const std::string &root, const std::vector<std::string> &args, const std::string &cwd)
{
    return idinstall(root, args, cwd);
}

// idmknod in the same shape.
int run_mknod(const std::string &root, const std::vector<std::string> &args, const std::string &)
{
    return idmknod(root, args);
}

// idresadd in the same shape.
int run_resadd(const std::string &root, const std::vector<std::string> &args, const std::string &)
{
    return idresadd(root, args);
}

// Removes one entry of a tree (nftw callback, depth first).
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// Puts the tree back to a host without the package.
void reset_tree()
{
    for (const char *d : {"/etc/conf/pack.d/q7a8", "/dev"})
        nftw(fuzz_path(d).c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    make_dirs(fuzz_path("/dev"));
    for (const char *f :
         {"/etc/conf/mdevice.d/q7a8", "/etc/conf/sdevice.d/q7a8", "/etc/conf/node.d/q7a8", "/etc/conf/cf.d/resource",
          "/etc/conf/.rebuild", "/tmp/pkg/Master", "/tmp/pkg/System", "/tmp/pkg/Node"})
        fuzz_drop(f);
}

// The non-comment lines of a description split into fields.
std::vector<std::vector<std::string>> description_lines(const std::string &text)
{
    std::vector<std::vector<std::string>> lines;
    for (const std::string &line : split_lines(text)) {
        std::vector<std::string> f = split_fields(line);
        if (!f.empty() && f[0][0] != '#' && f[0][0] != '*')
            lines.push_back(f);
    }
    return lines;
}

// The major number of the installed Master description; -1 when it has none.
int installed_master_major()
{
    std::string text;
    if (!fuzz_get("/etc/conf/mdevice.d/q7a8", text))
        return -1;
    std::vector<std::vector<std::string>> lines = description_lines(text);
    FUZZ_CHECK(lines.size() == 1 && lines[0].size() == 9 && lines[0][0] == "q7a8",
               "the installed Master description is not one line of nine fields");
    return atoi(lines[0][5].c_str());
}

// Checks the nodes idmknod made from the installed Node description.
void check_nodes(int major, int rc)
{
    std::string text;
    if (!fuzz_get("/etc/conf/node.d/q7a8", text))
        return;
    std::map<std::string, std::set<int>> minors;
    std::map<std::string, int> last;
    for (const std::vector<std::string> &f : description_lines(text)) {
        FUZZ_CHECK(f.size() == 4, "the installed Node description has a line of %zu fields", f.size());
        minors[f[1]].insert(atoi(f[3].c_str()));
        last[f[1]] = atoi(f[3].c_str());
    }
    for (const auto &[name, minor] : last) {
        std::string node;
        int node_major = -1, node_minor = -1;
        bool made = fuzz_get(("/dev/" + name).c_str(), node) &&
                    device_parse_node(node.data(), static_cast<int>(node.size()), node_major, node_minor) == 0;
        FUZZ_CHECK(made || rc != 0, "idmknod succeeded without making /dev/%s", name.c_str());
        if (!made)
            continue;
        FUZZ_CHECK(node_major == major, "/dev/%s has the major number %d, not %d", name.c_str(), node_major, major);
        FUZZ_CHECK(minors[name].count(node_minor) != 0, "/dev/%s has the minor number %d of no line", name.c_str(),
                   node_minor);
        FUZZ_CHECK(rc != 0 || node_minor == minor, "/dev/%s has the minor number %d, not %d", name.c_str(), node_minor,
                   minor);
    }
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_host_init(host_dirs);
    reset_tree();
    std::vector<std::string_view> parts = fuzz_parts(data, size, 5);
    fuzz_put("/tmp/pkg/Master", parts[0]);
    fuzz_put("/tmp/pkg/System", parts[1]);
    fuzz_put("/tmp/pkg/Node", parts[2]);
    fuzz_put("/dev/ttye11", parts[3]);
    fuzz_put("/etc/conf/cf.d/resource", parts[4]);

    // The node reader on the planted file.
    int major = -1, minor = -1;
    if (device_parse_node(parts[3].data(), static_cast<int>(parts[3].size()), major, minor) == 0)
        FUZZ_CHECK(major >= 0 && major <= 4095 && minor >= 0 && minor <= 255, "node %d %d out of range", major, minor);

    int rc = quiet_tool(run_install, {"-a", "-k", "q7a8"});
    major = installed_master_major();
    if (rc != 0) {
        FUZZ_CHECK(major < 0, "a refused installation left a Master description");
        return 0;
    }
    FUZZ_CHECK(major > 0, "the installed major number is %d", major);

    FUZZ_CHECK(quiet_tool(run_resadd, {"q7a8"}) == 0, "idresadd refused an installed System description");
    std::string resource;
    FUZZ_CHECK(fuzz_get("/etc/conf/cf.d/resource", resource), "no resource file");
    for (const std::vector<std::string> &f : description_lines(resource))
        FUZZ_CHECK(f.size() == 4 || f[0] != "q7a8", "a resource line of q7a8 has %zu fields", f.size());

    check_nodes(major, quiet_tool(run_mknod, {}));

    FUZZ_CHECK(quiet_tool(run_install, {"-u", "-k", "q7a8"}) == 0, "an update with the installed files was refused");
    FUZZ_CHECK(installed_master_major() == major, "the update changed the major number");
    FUZZ_CHECK(quiet_tool(run_resadd, {"-d", "q7a8"}) == 0, "idresadd -d failed");
    FUZZ_CHECK(quiet_tool(run_install, {"-d", "q7a8"}) == 0, "the removal failed");
    FUZZ_CHECK(installed_master_major() < 0, "the removal left the Master description");
    return 0;
}
