// q7a8d: the driver stand-in of a simulated host, started by ruvahost boot.
//
//   q7a8d DIR [--watch PID] [--ready-fd FD]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/q7a8d/driver.h"
#include "host/tree/paths.h"

// Reads the command line and runs the stand-in.
int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: q7a8d DIR [--watch PID] [--ready-fd FD]\n");
        return 2;
    }
    DriverOptions opt;
    opt.root = absolute_path(argv[1]);
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--watch")
            opt.watch_pid = atoi(argv[i + 1]);
        else if (a == "--ready-fd")
            opt.ready_fd = atoi(argv[i + 1]);
        else {
            fprintf(stderr, "q7a8d: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    return driver_run(opt);
}
