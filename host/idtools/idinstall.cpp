// idinstall: adds, updates and removes a device package of the simulated
// host, with the character major number it hands out.
#include "host/idtools/idinstall.h"

#include <cstdio>
#include <cstdlib>

#include "host/idtools/tool_output.h"
#include "host/tree/build_state.h"
#include "host/tree/confine.h"
#include "host/tree/descriptions.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/paths.h"

namespace {

// The lowest free character major number from FIRST_MAJOR on.
int free_major(const std::string &root, const std::string &except)
{
    std::vector<int> used;
    // The package named by except is left out, so its own present number does not count as taken.
    for (const std::string &n : list_dir(conf_path(root, "mdevice.d")))
        if (n != except && valid_module_name(n))
            used.push_back(installed_major(root, n));
    // Each pass compares every used number with the candidate and moves it up on a match. As the
    // list is in no particular order, a raised candidate may equal a number already passed, so
    // passes repeat until one finds no clash. With 46 and 45 used, the first pass goes from 45 to
    // 46, the second to 47, and the third changes nothing, giving 47.
    int major = FIRST_MAJOR;
    for (bool clash = true; clash;) {
        clash = false;
        for (int u : used)
            if (u == major) {
                major++;
                clash = true;
            }
    }
    return major;
}

// Copies the package files present in the directory from into pack.d/name.
int copy_package_files(const std::string &root, const std::string &from, const std::string &name)
{
    std::string pack = conf_path(root, "pack.d/" + name);
    if (make_dirs(pack) != 0)
        return -1;
    // Driver.o is optional: when cwd has none, the copy already in pack.d, if any, stays in place
    // during an update.
    if (path_exists(path_join(from, "Driver.o")) &&
        copy_file(path_join(from, "Driver.o"), path_join(pack, "Driver.o"), 0644) != 0)
        return -1;
    // The first spelling found wins and is stored as space.c, whichever it was. With neither
    // present the function still succeeds.
    for (const char *space : {"Space.c", "space.c"})
        if (path_exists(path_join(from, space)))
            return copy_file(path_join(from, space), path_join(pack, "space.c"), 0644);
    return 0;
}

// A message about a package from a format with one %s.  The format stays
// one string in the program (joined with +, the compiler stores the pieces
// of the words as immediates, "installe" and "d.").
std::string package_message(const char *format, const std::string &name)
{
    // The first snprintf only measures. For the name "ab" and "Device package %s is not
    // installed." it returns 35, so the string gets 35 characters and the second call is given 36
    // bytes, the last being the string's own terminator.
    int n = snprintf(nullptr, 0, format, name.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    snprintf(out.data(), out.size() + 1, format, name.c_str());
    return out;
}

// Installs (add) or updates the package from the directory cwd.
int install_package(const std::string &root, const std::string &name, const std::string &cwd, bool add, bool keep)
{
    const char *tool = "idinstall";
    // The file in mdevice.d is what marks a package as installed; remove_package tests the same
    // path.
    bool installed = path_exists(conf_path(root, "mdevice.d/" + name));
    if (add && installed) {
        tool_error(tool, package_message("Device package %s is already installed.", name));
        return 1;
    }
    if (!add && !installed) {
        tool_error(tool, package_message("Device package %s is not installed.", name));
        return 1;
    }
    std::vector<std::vector<std::string>> master, system, node;
    std::string err;
    bool have_master = read_description(path_join(cwd, "Master"), master) == 0;
    bool have_system = read_description(path_join(cwd, "System"), system) == 0;
    bool have_node = read_description(path_join(cwd, "Node"), node) == 0;
    // An add needs all three descriptions. An update may bring any subset, and those it lacks keep
    // their installed version.
    if (add && (!have_master || !have_system || !have_node)) {
        tool_error(tool, std::string("Cannot read the ") +
                             (!have_master   ? "Master"
                              : !have_system ? "System"
                                             : "Node") +
                             " description of " + name + " in the current directory.");
        return 1;
    }
    // Every description present is checked before anything is written, so a bad one leaves the
    // tree as it was. The checks also come before master[0][5] is used below.
    if ((have_master && !check_master(master, name, err)) || (have_system && !check_system(system, name, err)) ||
        (have_node && !check_node(node, name, err))) {
        tool_error(tool, err + ".");
        return 1;
    }
    if (have_master) {
        // A positive number in field 6 is kept as given; zero or text that atoi reads as zero asks
        // for an assigned one. An update then reuses the installed number, so that existing device
        // nodes still match, and falls back to free_major only if there is none. An add with 0
        // while 45 is taken gets 46.
        int major = atoi(master[0][5].c_str());
        if (major <= 0) {
            int old = add ? -1 : installed_major(root, name);
            major = old > 0 ? old : free_major(root, name);
        }
        master[0][5] = std::to_string(major);
    }
    // The order matters: the driver files are copied before the mdevice.d entry is written, so a
    // failed copy during an add does not leave the package marked as installed.
    if (copy_package_files(root, cwd, name) != 0 ||
        (have_master && write_description(conf_path(root, "mdevice.d/" + name), master) != 0) ||
        (have_system && write_description(conf_path(root, "sdevice.d/" + name), system) != 0) ||
        (have_node && write_description(conf_path(root, "node.d/" + name), node) != 0)) {
        tool_error(tool, "Cannot write the configuration files of " + name + ".");
        return 1;
    }
    // The sources in cwd are deleted only once every copy and description has been written; -k
    // keeps them.
    if (!keep)
        for (const char *f : {"Master", "System", "Node", "Driver.o", "Space.c", "space.c"})
            remove_path(path_join(cwd, f));
    mark_rebuild(root);
    return 0;
}

// Removes the installed package.
int remove_package(const std::string &root, const std::string &name)
{
    if (!path_exists(conf_path(root, "mdevice.d/" + name))) {
        tool_error("idinstall", package_message("Device package %s is not installed.", name));
        return 1;
    }
    // Failures are gathered with |= instead of returning at once, so one file that cannot be
    // removed does not stop the others from being tried.
    int rc = 0;
    for (const char *d : {"mdevice.d/", "sdevice.d/", "node.d/"})
        rc |= remove_path(conf_path(root, d + name));
    rc |= remove_tree(conf_path(root, "pack.d/" + name));
    // The configuration may have changed even if some removals failed, so the rebuild is marked
    // before rc is looked at.
    mark_rebuild(root);
    if (rc != 0) {
        tool_error("idinstall", "Cannot remove every file of " + name + ".");
        return 1;
    }
    return 0;
}

}  // namespace

// idinstall -a|-d|-u [-k] NAME.
int idinstall(const std::string &root, const std::vector<std::string> &args, const std::string &cwd)
{
    enter_tree(root);
    char op = 0;
    bool keep = false;
    std::string name;
    for (const std::string &a : args) {
        // Letters may be grouped, as in -ak, and -e is accepted without effect. A lone "-" is too
        // short for an option and is taken as the name.
        if (a.size() >= 2 && a[0] == '-') {
            for (size_t i = 1; i < a.size(); i++) {
                char c = a[i];
                if (c == 'a' || c == 'd' || c == 'u') {
                    // Repeating the same operation is allowed; only two different ones conflict.
                    if (op && op != c) {
                        tool_error("idinstall", "Only one of -a, -d and -u may be given.");
                        return 1;
                    }
                    op = c;
                } else if (c == 'k') {
                    keep = true;
                } else if (c != 'e') {
                    tool_error("idinstall", std::string("Unknown option -") + c + ".");
                    return 1;
                }
            }
        } else if (name.empty()) {
            name = a;
        } else {
            tool_error("idinstall", "Only one device package may be named.");
            return 1;
        }
    }
    if (!op || name.empty()) {
        fprintf(stderr, "Usage: idinstall -a|-d|-u [-k] dev_name\n");
        return 1;
    }
    // The name becomes part of paths under etc/conf, so it must be checked before either operation
    // below uses it.
    if (!valid_module_name(name)) {
        tool_error("idinstall", "Illegal device name " + name + ".");
        return 1;
    }
    if (op == 'd')
        return remove_package(root, name);
    return install_package(root, name, cwd, op == 'a', keep);
}
