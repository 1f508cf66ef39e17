// ruvahost: lays out, boots, halts and shows simulated hosts, and runs the
// demonstration.  The command line: a command, the host's directory and the
// command's options in any order ("--" ends the options), or --help, -h,
// --version alone.  A mistake is named in one line on standard error, with
// status 2.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/ruvahost/create.h"
#include "host/ruvahost/demo.h"
#include "host/ruvahost/hostctl.h"

namespace {

const char USAGE[] =
    "usage: ruvahost create DIR [--installed] [--owner-not-root]\n"
    "       ruvahost boot DIR [--watch PID]\n"
    "       ruvahost halt DIR\n"
    "       ruvahost reboot DIR [--watch PID]\n"
    "       ruvahost status DIR\n"
    "       ruvahost demo DIR [--ruvaadm PATH] [--at386term PATH]\n"
    "       ruvahost --help | --version\n"
    "\n"
    "  create   lays out a fresh simulated host in DIR (missing or empty);\n"
    "           --installed: with the driver package installed and built;\n"
    "           --owner-not-root: its owner is not the host's super-user\n"
    "  boot     starts the host as after a reboot (a pending kernel rebuild\n"
    "           first); --watch: the driver ends when process PID ends\n"
    "  halt     stops the host's driver\n"
    "  reboot   halt, then boot\n"
    "  status   up or down, the driver's board slots, pending kernel changes\n"
    "  demo     makes the host if needed, boots it and runs ruvaadm on it\n"
    "\n"
    "See ruvahost(1).\n";

// One option a command takes: its name and whether a value follows.
struct OptionSpec {
    const char *name;
    bool takes_value;
};

// A command and its options.
struct CommandSpec {
    const char *name;
    std::vector<OptionSpec> options;
};

const CommandSpec COMMANDS[] = {
    {"create", {{"--installed", false}, {"--owner-not-root", false}}},
    {"boot", {{"--watch", true}}},
    {"halt", {}},
    {"reboot", {{"--watch", true}}},
    {"status", {}},
    {"demo", {{"--ruvaadm", true}, {"--at386term", true}}},
};

// An option as given, with its value.
struct GivenOption {
    std::string name;
    std::string value;
};

// Names a mistake of the command line in one line; returns status 2.
int mistake(const std::string &what)
{
    fprintf(stderr, "ruvahost: %s (ruvahost --help shows the usage)\n", what.c_str());
    return 2;
}

// Reads a process id: decimal digits only, 1 to INT_MAX.  False otherwise.
bool parse_pid(const std::string &text, int *pid)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < 1 || v > INT_MAX)
        return false;
    *pid = static_cast<int>(v);
    return true;
}

// The option spec of a command by name; null when the command has none.
const OptionSpec *find_option(const CommandSpec &cmd, const std::string &name)
{
    for (const OptionSpec &o : cmd.options)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Reads the words after the command: one directory and the command's
// options.  Returns 0, or the status of a mistake already named.
int read_words(const CommandSpec &cmd, const std::vector<std::string> &words, std::string *dir,
               std::vector<GivenOption> *options)
{
    bool dir_given = false, options_ended = false;
    for (size_t i = 0; i < words.size(); i++) {
        const std::string &w = words[i];
        if (!options_ended && w == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && w.size() > 1 && w[0] == '-') {
            std::string name = w, value;
            bool inline_value = false;
            size_t eq = w.find('=');
            if (w.compare(0, 2, "--") == 0 && eq != std::string::npos) {
                name = w.substr(0, eq);
                value = w.substr(eq + 1);
                inline_value = true;
            }
            const OptionSpec *spec = find_option(cmd, name);
            if (!spec)
                return mistake(std::string(cmd.name) + ": unknown option '" + name + "'");
            if (spec->takes_value && !inline_value) {
                if (i + 1 >= words.size())
                    return mistake(std::string(cmd.name) + ": " + name + " needs a value");
                value = words[++i];
            } else if (!spec->takes_value && inline_value) {
                return mistake(std::string(cmd.name) + ": " + name + " takes no value");
            }
            options->push_back({name, value});
            continue;
        }
        if (dir_given)
            return mistake(std::string(cmd.name) + ": unexpected argument '" + w + "'");
        *dir = w;
        dir_given = true;
    }
    if (!dir_given || dir->empty())
        return mistake(std::string(cmd.name) + ": no host directory given");
    return 0;
}

// Runs create with its options.
int run_create(const std::string &dir, const std::vector<GivenOption> &options)
{
    CreateOptions opt;
    for (const GivenOption &o : options) {
        if (o.name == "--installed")
            opt.installed = true;
        else if (o.name == "--owner-not-root")
            opt.owner_not_root = true;
    }
    std::string err;
    if (create_host(dir, opt, err) != 0) {
        fprintf(stderr, "ruvahost: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

// Runs a command on an existing host with its options.
int run_on_host(const std::string &cmd, const std::string &dir, const std::vector<GivenOption> &options)
{
    HostOptions hopt;
    for (const GivenOption &o : options) {
        if (o.name == "--watch" && !parse_pid(o.value, &hopt.watch_pid))
            return mistake(cmd + ": --watch takes a process id (1 or more), not '" + o.value + "'");
        if (o.name == "--ruvaadm")
            hopt.ruvaadm = o.value;
        else if (o.name == "--at386term")
            hopt.at386term = o.value;
    }
    if (cmd == "boot")
        return host_boot(dir, hopt);
    if (cmd == "halt")
        return host_halt(dir, hopt);
    if (cmd == "reboot") {
        hopt.in_session = true;  // a demo's host takes a changed machine file this way
        int rc = host_halt(dir, hopt);
        return rc != 0 ? rc : host_boot(dir, hopt);
    }
    if (cmd == "status")
        return host_status(dir);
    return host_demo(dir, hopt);
}

}  // namespace

// Reads the command line and runs the command.
int main(int argc, char **argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        fputs(USAGE, stderr);
        return 2;
    }
    const std::string &first = words[0];
    if (first == "--help" || first == "-h" || first == "--version") {
        if (words.size() > 1)
            return mistake(first + " takes nothing after it");
        if (first == "--version")
            printf("ruvahost %s\n", RUVA_VERSION);
        else
            fputs(USAGE, stdout);
        return 0;
    }
    for (const CommandSpec &cmd : COMMANDS) {
        if (first != cmd.name)
            continue;
        std::string dir;
        std::vector<GivenOption> options;
        int rc = read_words(cmd, std::vector<std::string>(words.begin() + 1, words.end()), &dir, &options);
        if (rc != 0)
            return rc;
        return first == "create" ? run_create(dir, options) : run_on_host(first, dir, options);
    }
    if (first.size() > 1 && first[0] == '-')
        return mistake("unknown option '" + first + "'");
    return mistake("unknown command '" + first + "'");
}
