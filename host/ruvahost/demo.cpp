// The demonstration: a host made if needed, booted, and ruvaadm run on it in
// the console adapter on this terminal, with a reboot offered when its
// kernel changed.
#include "host/ruvahost/demo.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/ruvahost/create.h"
#include "host/ruvahost/demo_terminal.h"
#include "host/ruvahost/run_state.h"
#include "host/ruvahost/session.h"
#include "host/ruvahost/standin_process.h"
#include "host/tree/confine.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/machine.h"
#include "host/tree/paths.h"
#include "host/tree/places.h"

namespace {

// True when a port of the running host has a remote end.
bool has_remote_ends(const std::string &dir)
{
    std::string remote = path_join(dir, "dev/remote");
    return is_dir(remote) && !list_dir(remote).empty();
}

}  // namespace

// ruvahost demo.
int host_demo(const std::string &dir_arg, const HostOptions &opt)
{
    // ruvaadm's console is drawn on standard output and its keys read from
    // standard input: both are the terminal the demo is started from.
    if (!isatty(STDIN_FILENO)) {
        fprintf(stderr,
                "ruvahost: demo: standard input is not a terminal; the demo runs ruvaadm on the terminal it "
                "is started from (run it in a terminal window)\n");
        return 1;
    }
    if (!isatty(STDOUT_FILENO)) {
        fprintf(stderr,
                "ruvahost: demo: standard output is not a terminal; the demo draws ruvaadm's console on it "
                "(run it in a terminal window, its output not redirected)\n");
        return 1;
    }
    std::string dir = absolute_path(dir_arg);
    enter_tree(dir);
    ProgramPlaces places = program_places(opt.programs);
    std::string programs = places.helpers;
    std::string adm = opt.ruvaadm.empty() ? path_join(places.apps, "ruvaadm") : absolute_path(opt.ruvaadm);
    std::string term = opt.at386term.empty() ? path_join(places.tools, "at386term") : absolute_path(opt.at386term);
    for (const std::string &p : {adm, term})
        if (access(p.c_str(), X_OK) != 0) {
            fprintf(stderr, "ruvahost: demo: %s is not built\n", p.c_str());
            return 1;
        }
    if (!is_dir(run_dir(dir))) {
        CreateOptions c;
        c.installed = true;
        c.programs = programs;
        c.apps = places.apps;
        std::string err;
        Machine demo_machine = default_machine();
        demo_machine.real_lines = true;  // the demo's lines carry what their speed allows
        if (create_host(dir, c, err) != 0 || write_file(path_join(dir, "machine"), machine_text(demo_machine)) != 0) {
            fprintf(stderr, "ruvahost: demo: %s\n", err.empty() ? "cannot write the machine file" : err.c_str());
            return 1;
        }
        printf("ruvahost: made the demo host %s (driver installed, no board configured)\n", dir.c_str());
    }
    HostOptions boot_opt = opt;
    boot_opt.programs = programs;
    boot_opt.watch_pid = getpid();  // nothing outlives the demo
    boot_opt.in_session = true;
    // One session a host: a second demo, or a host booted by hand, is refused.
    int holder = 0;
    int session = take_session(dir, &holder);
    if (session < 0) {
        if (holder != 0)
            fprintf(stderr, "ruvahost: demo: %s is in use by a session (%s); end that first\n", dir_arg.c_str(),
                    session_name(holder).c_str());
        else
            fprintf(stderr, "ruvahost: demo: cannot take %s\n", session_path(dir).c_str());
        return 1;
    }
    for (const std::string &nd : node_dirs(dir))
        if (running_driver(nd) != 0) {
            fprintf(stderr, "ruvahost: demo: %s is up (booted by ruvahost boot); halt it first\n", dir_arg.c_str());
            end_session(session);
            return 1;
        }
    catch_demo_end();
    if (path_exists(path_join(run_dir(dir), "up")))
        host_halt(dir, boot_opt);  // left up by an earlier run whose driver has ended
    if (host_boot(dir, boot_opt) != 0) {
        end_session(session);
        return 1;
    }
    setenv("RUVA_ROOT", dir.c_str(), 1);
    if (has_remote_ends(dir))
        printf("ruvahost: remote ends of ports, for a terminal program: %s/dev/remote/\n", dir.c_str());
    printf("ruvahost: starting ruvaadm ...\n");
    fflush(stdout);
    sleep(1);
    int rc = 0;
    for (;;) {
        rc = run_on_terminal({term, "--", adm}, dir);
        if (demo_end_noted()) {
            rc = 128 + SIGHUP;
            break;
        }
        if (!host_reboot_pending(dir))
            break;
        // Two lines, each within 80 columns.
        if (!ask_yes("ruvahost: the kernel of the demo host changed.\n"
                     "Reboot the host now and run ruvaadm again?")) {
            printf("ruvahost: the host is halted; the next make demo boots it with the new kernel\n");
            break;
        }
        host_halt(dir, boot_opt);
        if (host_boot(dir, boot_opt) != 0) {
            rc = 1;
            break;
        }
    }
    host_halt(dir, boot_opt);
    end_session(session);
    return rc;
}
