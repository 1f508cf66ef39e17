// Description files: the Master, System and Node descriptions of the device
// packages, as the idtools keep them under DIR/etc/conf (see host/idtools/idtools.h).
//
// A description is read as lines of blank- or tab-separated fields; empty
// lines and lines starting with # or * are passed over.  A Master line has
// nine fields (the fourth the driver's prefix, the sixth its character major
// number), a System line ten or eleven (the sixth the interrupt vector), a
// Node line four (the name under /dev, "c" and the minor number).
#pragma once

#include <string>
#include <vector>

// The path of a file under the tree's etc/conf.
std::string conf_path(const std::string &root, const std::string &rel);

// True for a name that may stand in a file name and in generated C: a C
// identifier of at most 14 characters.
bool valid_module_name(const std::string &s);

// Reads the non-empty, non-comment lines of a description file split into
// fields.  Returns -1 when the file cannot be read.
int read_description(const std::string &path, std::vector<std::vector<std::string>> &lines);

// Checks the Master, System or Node description of the module name; false
// with the message in err when it is malformed.
bool check_master(const std::vector<std::vector<std::string>> &lines, const std::string &name, std::string &err);
bool check_system(const std::vector<std::vector<std::string>> &lines, const std::string &name, std::string &err);
bool check_node(const std::vector<std::vector<std::string>> &lines, const std::string &name, std::string &err);

// Writes the description text of lines to path.  Returns 0 or -1.
int write_description(const std::string &path, const std::vector<std::vector<std::string>> &lines);

// The character major number of an installed module, or -1.
int installed_major(const std::string &root, const std::string &name);
