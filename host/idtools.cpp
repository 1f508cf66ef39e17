// idtools: idinstall, idmknod, idresadd, idbuild and idrebuild of the
// simulated host, working on the files under DIR/etc/conf, DIR/dev and
// DIR/stand.
#include "host/idtools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/confine.h"
#include "host/entries.h"
#include "host/fields.h"
#include "host/hostfs.h"
#include "host/nodes.h"
#include "host/paths.h"
#include "platform/command.h"
#include "platform/device_wire.h"

#ifndef RUVA_C_COMPILER
// Default only, used when the build doesn't define the macro. c_compiler() still tests the chosen
// path at run time before idbuild runs it.
#define RUVA_C_COMPILER "/usr/bin/cc"
#endif

namespace {

// The largest major number a device node file carries.
constexpr int MAJOR_MAX = 4095;

// A parsed Master description line.
struct MasterLine {
    // Indexes count from 0 and messages from 1: f[5], called field 6 in messages, is the character
    // major number.
    std::vector<std::string> fields;  // the nine fields
};

// The path of a file under the tree.
std::string conf(const std::string &root, const std::string &rel)
{
    // rel carries no leading slash, as in "mdevice.d/" + name. A module name must pass
    // valid_module_name before it is joined into such a path.
    return path_join(root, "etc/conf/" + rel);
}

// True for a name that may stand in a file name and in generated C: a C
// identifier of at most 14 characters.
bool valid_module_name(const std::string &s)
{
    // The limit is inclusive: 14 characters pass, 15 fail. The casts matter because isalpha and
    // isalnum are undefined for negative char values.
    if (s.empty() || s.size() > 14 || !(isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    // Letters, digits and underscores leave no room for a slash, dot, quote or backslash, so the
    // name can't leave its directory or break the string literals conf_c_text() writes.
    for (char c : s)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// True for a decimal number, optionally negative.
bool is_number(const std::string &s)
{
    // The sign is skipped only when something follows it: "-5" is scanned from index 1, while a
    // lone "-" is scanned from index 0 and fails the digit test.
    size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); i++)
        if (!isdigit(static_cast<unsigned char>(s[i])))
            return false;
    // At most nine characters, sign included, so the largest value is 999999999 and the later
    // atoi() calls can't overflow an int.
    return s.size() < 10;
}

// True for a node name under /dev: simple path components, no "..".
bool valid_node_name(const std::string &s)
{
    // A trailing slash has to be refused here: for "a/" the loop below would step from index 0 to
    // 2 and end without seeing the empty last component.
    if (s.empty() || s.size() > 64 || s[0] == '/' || s.back() == '/')
        return false;
    size_t i = 0;
    while (i < s.size()) {
        // Takes one component per pass. For "term/a00" the first pass checks "term" and moves i to
        // 5, and the second checks "a00". A double slash shows up as an empty part.
        size_t j = s.find('/', i);
        if (j == std::string::npos)
            j = s.size();
        std::string part = s.substr(i, j - i);
        if (part.empty() || part == "." || part == ".." || part[0] == '.')
            return false;
        for (char c : part)
            if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+'))
                return false;
        i = j + 1;
    }
    return true;
}

// Reads the non-empty, non-comment lines of a description file split into
// fields.  Returns -1 when the file cannot be read.
int read_description(const std::string &path, std::vector<std::vector<std::string>> &lines)
{
    // Cleared before the read, so a failed read leaves no lines behind. idresadd relies on this to
    // treat a missing resource file as an empty one.
    lines.clear();
    std::string text;
    if (read_tree_file(path, text, 65536) != 0)
        return -1;
    for (const std::string &line : split_lines(text)) {
        std::vector<std::string> f = split_fields(line);
        // Lines starting with # or * are dropped here, so they are also absent from whatever
        // write_description() later writes from these lines.
        if (f.empty() || f[0][0] == '#' || f[0][0] == '*')
            continue;
        lines.push_back(f);
    }
    return 0;
}

// Checks a Master description for the module; the message goes to err.
bool check_master(const std::vector<std::vector<std::string>> &lines, const std::string &name, std::string &err)
{
    // Callers use lines[0] without a further test once this check has passed, so both an empty
    // description and one with several lines must fail.
    if (lines.size() != 1) {
        err = "the Master description must hold one line";
        return false;
    }
    const std::vector<std::string> &f = lines[0];
    // f[3] is held to the rules of a module name because conf_c_text() builds the C function name
    // from it by adding _info.
    if (f.size() != 9 || f[0] != name || !valid_module_name(f[3])) {
        err = "the Master description of " + name + " is malformed";
        return false;
    }
    // These are indexes, so the message adds one: a bad f[5] is reported as field 6.
    for (int i : {4, 5, 6, 7, 8})
        if (!is_number(f[i])) {
            err = "the Master description of " + name + " has a bad number in field " + std::to_string(i + 1);
            return false;
        }
    // Only the upper bound is tested. Zero or a negative number passes, and install_package()
    // takes it as a request to assign a major number.
    if (atoi(f[5].c_str()) > MAJOR_MAX) {
        err = "the Master description of " + name + " names the major number " + f[5];
        return false;
    }
    return true;
}

// Checks a System description for the module.
bool check_system(const std::vector<std::vector<std::string>> &lines, const std::string &name, std::string &err)
{
    if (lines.empty()) {
        err = "the System description of " + name + " is empty";
        return false;
    }
    for (const std::vector<std::string> &f : lines) {
        // Ten or eleven fields are accepted. f[1] must be Y or N; idbuild and idresadd act only on
        // the Y lines.
        if ((f.size() != 10 && f.size() != 11) || f[0] != name || (f[1] != "Y" && f[1] != "N")) {
            err = "the System description of " + name + " is malformed";
            return false;
        }
        // Everything after the Y/N field must be numeric, including the optional eleventh field.
        for (size_t i = 2; i < f.size(); i++)
            if (!is_number(f[i])) {
                err = "the System description of " + name + " has a bad number in field " + std::to_string(i + 1);
                return false;
            }
        // is_number() allows a minus sign, so the lower bound needs its own test. The accepted
        // vectors are 0 to 15.
        int vector = atoi(f[5].c_str());
        if (vector < 0 || vector > 15) {
            err = "the System description of " + name + " names the interrupt vector " + f[5];
            return false;
        }
    }
    return true;
}

// Checks a Node description for the module.
bool check_node(const std::vector<std::vector<std::string>> &lines, const std::string &name, std::string &err)
{
    // A description without lines passes, since a package may have no nodes; Master and System
    // descriptions must not be empty.
    for (const std::vector<std::string> &f : lines) {
        if (f.size() != 4 || f[0] != name || f[2] != "c" || !is_number(f[3]) || !valid_node_name(f[1])) {
            err = "the Node description of " + name + " is malformed";
            return false;
        }
        // The range 0 to 255 matches the 256 entries of the published array in idmknod.
        int minor = atoi(f[3].c_str());
        if (minor < 0 || minor > 255) {
            err = "the Node description of " + name + " names the minor number " + f[3];
            return false;
        }
    }
    return true;
}

// Joins fields with tabs into a line with its line feed.
std::string join_line(const std::vector<std::string> &f)
{
    std::string s;
    // The tab goes before each field but the first, so {"a", "b"} becomes "a", tab, "b" and a line
    // feed. The spacing of the source line isn't kept.
    for (size_t i = 0; i < f.size(); i++) {
        if (i)
            s += '\t';
        s += f[i];
    }
    return s + "\n";
}

// The character major number of an installed module, or -1.
int installed_major(const std::string &root, const std::string &name)
{
    std::vector<std::vector<std::string>> lines;
    std::string err;
    // A missing file and a malformed one give the same -1. Passing check_master() guarantees that
    // lines[0][5] exists and is a number.
    if (read_description(conf(root, "mdevice.d/" + name), lines) != 0 || !check_master(lines, name, err))
        return -1;
    return atoi(lines[0][5].c_str());
}

// The lowest free character major number from FIRST_MAJOR on.
int free_major(const std::string &root, const std::string &except)
{
    // May also hold -1 for modules whose Master can't be read. That does no harm, because the
    // search starts at FIRST_MAJOR and only goes up.
    std::vector<int> used;
    // The module named by except is left out, so its own present number doesn't count as taken
    // when it is being updated.
    for (const std::string &n : list_dir(conf(root, "mdevice.d")))
        if (n != except && valid_module_name(n))
            used.push_back(installed_major(root, n));
    int major = FIRST_MAJOR;
    // Raising major can make it equal to an entry already passed, so the scan repeats until a
    // whole pass finds no match. With 46 and 45 in use, in that order, pass one ends at 46, pass
    // two at 47, and pass three confirms 47.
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

// Prints an idtool error message.
void tool_error(const char *tool, const std::string &msg)
{
    fprintf(stderr, "UX:%s: ERROR: %s\n", tool, msg.c_str());
}

// Writes the description text of lines to path.
int write_description(const std::string &path, const std::vector<std::vector<std::string>> &lines)
{
    // The whole text is put together first and written with one call, so the file holds exactly
    // these lines.
    std::string text;
    for (const std::vector<std::string> &f : lines)
        text += join_line(f);
    return write_file(path, text, 0644);
}

// Copies the package files present in the directory from into pack.d/name.
int copy_package_files(const std::string &root, const std::string &from, const std::string &name)
{
    std::string pack = conf(root, "pack.d/" + name);
    if (make_dirs(pack) != 0)
        return -1;
    // A package without Driver.o is accepted here. The lack is reported by idbuild, and only if a
    // System line configures the module.
    if (path_exists(path_join(from, "Driver.o")) &&
        copy_file(path_join(from, "Driver.o"), path_join(pack, "Driver.o"), 0644) != 0)
        return -1;
    // Space.c is tried before space.c, and the first one found is stored as space.c, the one name
    // idbuild looks for. With neither present the copy still succeeds.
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
    int n = snprintf(nullptr, 0, format, name.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    snprintf(out.data(), out.size() + 1, format, name.c_str());
    return out;
}

// Installs (add) or updates the package from the directory cwd.
int install_package(const std::string &root, const std::string &name, const std::string &cwd, bool add, bool keep)
{
    const char *tool = "idinstall";
    bool installed = path_exists(conf(root, "mdevice.d/" + name));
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
    if (add && (!have_master || !have_system || !have_node)) {
        tool_error(tool, std::string("Cannot read the ") +
                             (!have_master   ? "Master"
                              : !have_system ? "System"
                                             : "Node") +
                             " description of " + name + " in the current directory.");
        return 1;
    }
    if ((have_master && !check_master(master, name, err)) || (have_system && !check_system(system, name, err)) ||
        (have_node && !check_node(node, name, err))) {
        tool_error(tool, err + ".");
        return 1;
    }
    if (have_master) {
        int major = atoi(master[0][5].c_str());
        if (major <= 0) {
            int old = add ? -1 : installed_major(root, name);
            major = old > 0 ? old : free_major(root, name);
        }
        master[0][5] = std::to_string(major);
    }
    if (copy_package_files(root, cwd, name) != 0 ||
        (have_master && write_description(conf(root, "mdevice.d/" + name), master) != 0) ||
        (have_system && write_description(conf(root, "sdevice.d/" + name), system) != 0) ||
        (have_node && write_description(conf(root, "node.d/" + name), node) != 0)) {
        tool_error(tool, "Cannot write the configuration files of " + name + ".");
        return 1;
    }
    if (!keep)
        for (const char *f : {"Master", "System", "Node", "Driver.o", "Space.c", "space.c"})
            remove_path(path_join(cwd, f));
    mark_rebuild(root);
    return 0;
}

// Removes the installed package.
int remove_package(const std::string &root, const std::string &name)
{
    if (!path_exists(conf(root, "mdevice.d/" + name))) {
        tool_error("idinstall", package_message("Device package %s is not installed.", name));
        return 1;
    }
    int rc = 0;
    for (const char *d : {"mdevice.d/", "sdevice.d/", "node.d/"})
        rc |= remove_path(conf(root, d + name));
    rc |= remove_tree(conf(root, "pack.d/" + name));
    mark_rebuild(root);
    if (rc != 0) {
        tool_error("idinstall", "Cannot remove every file of " + name + ".");
        return 1;
    }
    return 0;
}

// The C source of the configuration table for the configured devices.
std::string conf_c_text(const std::vector<std::vector<std::string>> &devices,
                        const std::vector<std::vector<std::string>> &vectors)
{
    // Rows of devices are name, major and function prefix; rows of vectors are name followed by
    // fields 6, 5 and 4 of the System line. The generated program prints the "kernel 1" line that
    // parse_kernel_output() demands.
    std::string s = "/* Kernel configuration table, generated by idbuild. */\n#include <stdio.h>\n\n";
    // Declares one function per device, named prefix plus _info, which the linked objects must
    // define or the kernel build fails.
    for (const std::vector<std::string> &d : devices)
        s += "extern void " + d[2] + "_info(FILE *out);\n";
    s += "\nint main(void)\n{\n    printf(\"kernel 1\\n\");\n";
    // The doubled backslash puts \n into the generated C literal, not a line break into its
    // source. A device q7a8 with major 45 prints "device q7a8 45" and then its prefix.
    for (const std::vector<std::string> &d : devices)
        s += "    printf(\"device " + d[0] + " " + d[1] + " " + d[2] + "\\n\");\n";
    for (const std::vector<std::string> &v : vectors)
        s += "    printf(\"vector " + v[0] + " " + v[1] + " " + v[2] + " " + v[3] + "\\n\");\n";
    // Each driver prints its own values when the image runs, after the device and vector lines.
    for (const std::vector<std::string> &d : devices)
        s += "    " + d[2] + "_info(stdout);\n";
    s += "    return 0;\n}\n";
    return s;
}

// Prints a file to a stream.
void print_file(const std::string &path, FILE *to)
{
    std::string text;
    // A file that can't be read prints nothing; the caller's own message still follows or precedes
    // it.
    if (read_file(path, text) == 0)
        fputs(text.c_str(), to);
}

}  // namespace

// True while a configuration change waits for a kernel build.
bool rebuild_flag_set(const std::string &root)
{
    // Only the presence of the file counts; mark_rebuild() writes it empty.
    return path_exists(conf(root, ".rebuild"));
}

// Sets the rebuild flag and forgets the result of the last build.
void mark_rebuild(const std::string &root)
{
    write_file(conf(root, ".rebuild"), "", 0644);
    // With the status gone, idrebuild no longer reports a build failure that belongs to an earlier
    // configuration.
    remove_path(conf(root, "cf.d/build.status"));
}

// The C compiler idbuild uses.
std::string c_compiler()
{
    // The configured path is tested on the machine that runs the tool, which may lack the compiler
    // named at build time.
    if (access(RUVA_C_COMPILER, X_OK) == 0)
        return RUVA_C_COMPILER;
    return "/usr/bin/cc";
}

// Writes a device node file.
int write_node_file(const std::string &path, int major, int minor)
{
    // One text line: the magic, the letter c, then major and minor in decimal, as in "c 45 3".
    // idmknod recognises it again through device_parse_node().
    std::string text =
        std::string(DEVICE_NODE_MAGIC) + " c " + std::to_string(major) + " " + std::to_string(minor) + "\n";
    // The mode works out to 0644: 0666 with the write bits of group and others taken away.
    return write_file(path, text, 0666 & ~0022);
}

// idinstall -a|-d|-u [-k] NAME.
int idinstall(const std::string &root, const std::vector<std::string> &args, const std::string &cwd)
{
    enter_tree(root);
    char op = 0;
    bool keep = false;
    std::string name;
    for (const std::string &a : args) {
        if (a.size() >= 2 && a[0] == '-') {
            for (size_t i = 1; i < a.size(); i++) {
                char c = a[i];
                if (c == 'a' || c == 'd' || c == 'u') {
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
    if (!valid_module_name(name)) {
        tool_error("idinstall", "Illegal device name " + name + ".");
        return 1;
    }
    if (op == 'd')
        return remove_package(root, name);
    return install_package(root, name, cwd, op == 'a', keep);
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
    for (const std::string &name : list_dir(conf(root, "node.d"))) {
        if (!valid_module_name(name))
            continue;
        int major = installed_major(root, name);
        if (major < 0)
            continue;
        std::vector<std::vector<std::string>> lines;
        std::string err;
        if (read_description(conf(root, "node.d/" + name), lines) != 0 || !check_node(lines, name, err)) {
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

// idresadd [-d] NAME.
int idresadd(const std::string &root, const std::vector<std::string> &args)
{
    enter_tree(root);
    bool del = false;
    std::string name;
    for (const std::string &a : args) {
        if (a == "-d")
            del = true;
        else if (!a.empty() && a[0] != '-' && name.empty())
            name = a;
        else {
            fprintf(stderr, "Usage: idresadd [-d] dev_name\n");
            return 1;
        }
    }
    if (!valid_module_name(name)) {
        fprintf(stderr, "Usage: idresadd [-d] dev_name\n");
        return 1;
    }
    std::string db = conf(root, "cf.d/resource");
    std::vector<std::vector<std::string>> kept, system;
    read_description(db, kept);
    std::vector<std::vector<std::string>> out;
    for (const std::vector<std::string> &f : kept)
        if (f[0] != name)
            out.push_back(f);
    if (!del) {
        std::string err;
        if (read_description(conf(root, "sdevice.d/" + name), system) != 0) {
            tool_error("idresadd", "Cannot read the System description of " + name + ".");
            return 1;
        }
        if (!check_system(system, name, err)) {
            tool_error("idresadd", err + ".");
            return 1;
        }
        for (const std::vector<std::string> &f : system)
            if (f[1] == "Y")
                out.push_back({name, f[5], f[4], f[3]});
    }
    if (write_description(db, out) != 0) {
        tool_error("idresadd", "Cannot write the resource file.");
        return 1;
    }
    mark_rebuild(root);
    return 0;
}

namespace {

// A private directory of this machine the compiler works in, made for one
// build and removed with all it holds afterwards.
struct Scratch {
    std::string dir;
    ~Scratch()
    {
        if (!dir.empty())
            remove_tree(dir);
    }
};

// Makes the scratch directory (mode 0700, a fresh name in the temporary
// directory).  Returns 0 or -1.
int make_scratch(Scratch &s)
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/ruva-idbuild.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return -1;
    s.dir = name.data();
    return 0;
}

// Copies a file of the tree into the scratch directory under the name the
// compiler is given (its host path without the leading slash), read inside
// the tree and only when it is a regular file.  Returns 0 or -1.
int take_into_scratch(const Scratch &s, const std::string &root, const std::string &host, std::string &arg)
{
    std::string text;
    arg = host.substr(1);
    std::string to = path_join(s.dir, arg);
    if (read_file(path_join(root, host), text, 64u << 20) != 0 || make_dirs(to.substr(0, to.rfind('/'))) != 0)
        return -1;
    return write_file(to, text, 0644);
}

}  // namespace

// idbuild: builds DIR/stand/unix from the configuration.  The compiler never
// sees a path of the tree (a link there could lead it anywhere): it works in
// a private directory on copies read inside the tree, and its kernel image is
// put into the tree as any other file is.
int idbuild(const std::string &root, const std::vector<std::string> &, bool quiet)
{
    enter_tree(root);
    std::vector<std::vector<std::string>> devices, vectors;
    std::vector<std::string> sources, objects;
    std::string err;
    std::string log = conf(root, "cf.d/build.log");
    std::string status = conf(root, "cf.d/build.status");
    auto fail = [&](const std::string &msg) {
        std::string text;
        read_file(log, text);
        write_file(log, text + "idbuild: " + msg + "\n", 0644);
        write_file(status, "failed\n", 0644);
        if (!quiet)
            tool_error("idbuild", msg);
        return 1;
    };
    write_file(log, "", 0644);
    for (const std::string &name : list_dir(conf(root, "mdevice.d"))) {
        if (!valid_module_name(name))
            continue;
        std::vector<std::vector<std::string>> master, system;
        if (read_description(conf(root, "mdevice.d/" + name), master) != 0 || !check_master(master, name, err))
            return fail(err.empty() ? "Cannot read the Master description of " + name + "." : err + ".");
        if (read_description(conf(root, "sdevice.d/" + name), system) != 0)
            continue;
        if (!check_system(system, name, err))
            return fail(err + ".");
        bool configured = false;
        for (const std::vector<std::string> &f : system)
            if (f[1] == "Y") {
                configured = true;
                vectors.push_back({name, f[5], f[4], f[3]});
            }
        if (!configured)
            continue;
        std::string pack = "/etc/conf/pack.d/" + name;
        if (!path_exists(path_join(root, pack + "/Driver.o")))
            return fail("No Driver.o in the package " + name + ".");
        devices.push_back({name, master[0][5], master[0][3]});
        if (path_exists(path_join(root, pack + "/space.c")))
            sources.push_back(pack + "/space.c");
        objects.push_back(pack + "/Driver.o");
    }
    std::string conf_c = conf(root, "cf.d/conf.c");
    std::string conf_text = conf_c_text(devices, vectors);
    if (write_file(conf_c, conf_text, 0644) != 0)
        return fail("Cannot write /etc/conf/cf.d/conf.c.");
    Scratch scratch;
    if (make_scratch(scratch) != 0 || make_dirs(path_join(scratch.dir, "etc/conf/cf.d")) != 0 ||
        write_file(path_join(scratch.dir, "etc/conf/cf.d/conf.c"), conf_text, 0644) != 0)
        return fail("Cannot make a directory to build in.");
    CommandSpec cc;
    cc.argv = {c_compiler(), "-O0", "-o", "unix", "etc/conf/cf.d/conf.c"};
    for (const std::vector<std::string> *files : {&sources, &objects})
        for (const std::string &f : *files) {
            std::string arg;
            if (take_into_scratch(scratch, root, f, arg) != 0)
                return fail("Cannot read " + f + ".");
            cc.argv.push_back(arg);
        }
    cc.cwd = scratch.dir;
    cc.err = "&1";
    cc.out_fd = open_log_file(log, true);
    if (cc.out_fd < 0)
        return fail("Cannot write /etc/conf/cf.d/build.log.");
    cc.err_fd = cc.out_fd;
    int rc = run_command(cc);
    close(cc.out_fd);
    if (rc != 0) {
        if (!quiet)
            print_file(log, stderr);
        return fail(rc == 127 ? "The C compiler cannot be run." : "The kernel build failed.");
    }
    if (copy_file(path_join(scratch.dir, "unix"), path_join(root, "stand/unix"), 0755) != 0)
        return fail("Cannot install /stand/unix.");
    write_file(status, "ok\n", 0644);
    remove_path(conf(root, ".rebuild"));
    if (!quiet)
        printf("The UNIX Kernel has been rebuilt.\n");
    return 0;
}

// idrebuild: reports whether the next boot runs a kernel of this configuration.
int idrebuild(const std::string &root, const std::vector<std::string> &)
{
    enter_tree(root);
    std::string status;
    read_file(conf(root, "cf.d/build.status"), status);
    if (status == "failed\n") {
        tool_error("idrebuild", "The last kernel build failed:");
        print_file(conf(root, "cf.d/build.log"), stderr);
        return 1;
    }
    if (rebuild_flag_set(root))
        printf("The kernel will be rebuilt during the next system reboot.\n");
    else
        printf("The new kernel will be used from the next system reboot.\n");
    return 0;
}

// Runs the tool called name.
int run_idtool(const std::string &name, const std::string &root, const std::vector<std::string> &args,
               const std::string &cwd)
{
    if (name == "idinstall")
        return idinstall(root, args, cwd);
    if (name == "idmknod")
        return idmknod(root, args);
    if (name == "idresadd")
        return idresadd(root, args);
    // quiet keeps its default of false, so a build started by name prints its messages.
    if (name == "idbuild")
        return idbuild(root, args);
    if (name == "idrebuild")
        return idrebuild(root, args);
    fprintf(stderr, "%s: not an idtool\n", name.c_str());
    return 1;
}
