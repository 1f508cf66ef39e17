// ruvahost: lays out, boots, halts and shows simulated hosts, and runs the
// demonstration.
//
//   ruvahost create DIR [--installed]   a fresh host (with --installed the
//                                       driver package installed and built)
//   ruvahost boot DIR [--watch PID]     starts the host as after a reboot
//   ruvahost halt DIR                   stops it
//   ruvahost reboot DIR [--watch PID]   halt, then boot
//   ruvahost status DIR                 what is loaded
//   ruvahost demo DIR [--ruvaadm PATH] [--at386term PATH]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/hostctl.h"
#include "host/tree.h"

namespace {

// Prints the usage and returns the status for it.
int usage()
{
    fprintf(stderr,
            "usage: ruvahost create DIR [--installed]\n"
            "       ruvahost boot DIR [--watch PID]\n"
            "       ruvahost halt DIR\n"
            "       ruvahost reboot DIR [--watch PID]\n"
            "       ruvahost status DIR\n"
            "       ruvahost demo DIR [--ruvaadm PATH] [--at386term PATH]\n");
    return 2;
}

}  // namespace

// Reads the command line and runs the command.
int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    std::string cmd = argv[1], dir = argv[2];
    std::vector<std::string> rest(argv + 3, argv + argc);
    if (cmd == "create") {
        CreateOptions opt;
        for (const std::string &a : rest) {
            if (a == "--installed")
                opt.installed = true;
            else
                return usage();
        }
        std::string err;
        if (create_host(dir, opt, err) != 0) {
            fprintf(stderr, "ruvahost: %s\n", err.c_str());
            return 1;
        }
        return 0;
    }
    HostOptions hopt;
    for (size_t i = 0; i < rest.size(); i++) {
        if (rest[i] == "--watch" && i + 1 < rest.size())
            hopt.watch_pid = atoi(rest[++i].c_str());
        else if (rest[i] == "--ruvaadm" && i + 1 < rest.size())
            hopt.ruvaadm = rest[++i];
        else if (rest[i] == "--at386term" && i + 1 < rest.size())
            hopt.at386term = rest[++i];
        else
            return usage();
    }
    if (cmd == "boot")
        return host_boot(dir, hopt);
    if (cmd == "halt")
        return host_halt(dir, hopt);
    if (cmd == "reboot") {
        int rc = host_halt(dir, hopt);
        return rc != 0 ? rc : host_boot(dir, hopt);
    }
    if (cmd == "status")
        return host_status(dir);
    if (cmd == "demo")
        return host_demo(dir, hopt);
    return usage();
}
