// Description files: reading, checking and writing the Master, System and
// Node descriptions the idtools keep under etc/conf.
#include "host/tree/descriptions.h"

#include <cctype>
#include <cstdlib>

#include "host/tree/fields.h"
#include "host/tree/hostfs.h"
#include "host/tree/paths.h"

namespace {

// The largest major number a device node file carries.
constexpr int MAJOR_MAX = 4095;

// True for a decimal number, optionally negative.
bool is_number(const std::string &s)
{
    size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); i++)
        if (!isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return s.size() < 10;
}

// True for a node name under /dev: simple path components, no "..".
bool valid_node_name(const std::string &s)
{
    if (s.empty() || s.size() > 64 || s[0] == '/' || s.back() == '/')
        return false;
    size_t i = 0;
    while (i < s.size()) {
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

// Joins fields with tabs into a line with its line feed.
std::string join_line(const std::vector<std::string> &f)
{
    std::string s;
    for (size_t i = 0; i < f.size(); i++) {
        if (i)
            s += '\t';
        s += f[i];
    }
    return s + "\n";
}

}  // namespace

// The path of a file under the tree's etc/conf.
std::string conf_path(const std::string &root, const std::string &rel)
{
    return path_join(root, "etc/conf/" + rel);
}

// True for a name that may stand in a file name and in generated C: a C
// identifier of at most 14 characters.
bool valid_module_name(const std::string &s)
{
    if (s.empty() || s.size() > 14 || !(isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Reads the non-empty, non-comment lines of a description file split into
// fields.  Returns -1 when the file cannot be read.
int read_description(const std::string &path, std::vector<std::vector<std::string>> &lines)
{
    lines.clear();
    std::string text;
    if (read_tree_file(path, text, 65536) != 0)
        return -1;
    for (const std::string &line : split_lines(text)) {
        std::vector<std::string> f = split_fields(line);
        if (f.empty() || f[0][0] == '#' || f[0][0] == '*')
            continue;
        lines.push_back(f);
    }
    return 0;
}

// Checks a Master description for the module; the message goes to err.
bool check_master(const std::vector<std::vector<std::string>> &lines, const std::string &name, std::string &err)
{
    if (lines.size() != 1) {
        err = "the Master description must hold one line";
        return false;
    }
    const std::vector<std::string> &f = lines[0];
    if (f.size() != 9 || f[0] != name || !valid_module_name(f[3])) {
        err = "the Master description of " + name + " is malformed";
        return false;
    }
    for (int i : {4, 5, 6, 7, 8})
        if (!is_number(f[i])) {
            err = "the Master description of " + name + " has a bad number in field " + std::to_string(i + 1);
            return false;
        }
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
        if ((f.size() != 10 && f.size() != 11) || f[0] != name || (f[1] != "Y" && f[1] != "N")) {
            err = "the System description of " + name + " is malformed";
            return false;
        }
        for (size_t i = 2; i < f.size(); i++)
            if (!is_number(f[i])) {
                err = "the System description of " + name + " has a bad number in field " + std::to_string(i + 1);
                return false;
            }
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
    for (const std::vector<std::string> &f : lines) {
        if (f.size() != 4 || f[0] != name || f[2] != "c" || !is_number(f[3]) || !valid_node_name(f[1])) {
            err = "the Node description of " + name + " is malformed";
            return false;
        }
        int minor = atoi(f[3].c_str());
        if (minor < 0 || minor > 255) {
            err = "the Node description of " + name + " names the minor number " + f[3];
            return false;
        }
    }
    return true;
}

// The character major number of an installed module, or -1.
int installed_major(const std::string &root, const std::string &name)
{
    std::vector<std::vector<std::string>> lines;
    std::string err;
    if (read_description(conf_path(root, "mdevice.d/" + name), lines) != 0 || !check_master(lines, name, err))
        return -1;
    return atoi(lines[0][5].c_str());
}

// Writes the description text of lines to path.
int write_description(const std::string &path, const std::vector<std::vector<std::string>> &lines)
{
    std::string text;
    for (const std::vector<std::string> &f : lines)
        text += join_line(f);
    return write_file(path, text, 0644);
}
