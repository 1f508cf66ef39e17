// Tools of the installation and packaging tests: running a command with its
// output and errors kept apart, temporary directories, the files under a
// directory, and the make command of the source tree.
#pragma once

#include <set>
#include <string>
#include <vector>

// What a finished command left.
struct RunResult {
    int status;       // exit status; 128 + signal when killed; -1 when it could not run
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv (looked up in PATH) with extra "NAME=value" settings, standard
// input from /dev/null, and waits for it.
RunResult run(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});

// Runs make in the source tree with the build tree of this test program and
// the arguments, without rebuilding anything (the programs are built).
RunResult run_make(const std::vector<std::string> &args);

// True when a program of that name is in PATH.
bool have_program(const std::string &name);

// Makes a new temporary directory; "" when it cannot.
std::string make_temp_dir(const char *tag);

// Removes a directory tree.
void remove_temp_dir(const std::string &dir);

// The paths (relative to dir) of every file that is not a directory under dir.
std::set<std::string> files_under(const std::string &dir);

// The lines of text that begin with prefix, with the prefix taken off.
std::set<std::string> lines_after(const std::string &text, const std::string &prefix);

// What the program at path lacks of a hardened program as Debian builds and
// ships it, read by readelf: a position-independent executable, relocations
// read-only and bound at start (GNU_RELRO, BIND_NOW), the stack protector
// and FORTIFY (their checking functions among the dynamic symbols), and
// stripped (no symbol table, no debugging sections).  One line per lack,
// "" for none.
std::string hardening_faults(const std::string &path);

// The installed programs of the package and of make install, under a
// prefix: PREFIX/sbin/ruvaadm ... PREFIX/lib/ruva/q7a8d.
extern const char *const INSTALLED_PROGRAMS[8];
