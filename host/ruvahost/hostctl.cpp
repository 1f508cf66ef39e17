// Host control: booting, halting and showing a simulated host.
#include "host/ruvahost/hostctl.h"

#include <cstdio>

#include "host/idtools/idbuild.h"
#include "host/ruvahost/run_state.h"
#include "host/ruvahost/session.h"
#include "host/ruvahost/standin_process.h"
#include "host/tree/build_state.h"
#include "host/tree/entries.h"
#include "host/tree/fields.h"
#include "host/tree/hostfs.h"
#include "host/tree/kernel.h"
#include "host/tree/paths.h"
#include "platform/device_wire.h"

namespace {

// Prints a file of the host, indented.
void print_indented(const std::string &path)
{
    std::string text;
    // A file that cannot be read prints nothing; the callers treat the status text as optional.
    if (read_file(path, text) != 0)
        return;
    for (const std::string &line : split_lines(text))
        printf("  %s\n", line.c_str());
}

}  // namespace

// True when a kernel change waits for a reboot.
bool host_reboot_pending(const std::string &dir)
{
    // The flag means a build is still due, so a reboot is pending even though stand/unix has not
    // changed yet.
    if (rebuild_flag_set(dir))
        return true;
    // host_boot recorded the identity of the image it booted; a different one now means that
    // stand/unix was replaced since.
    std::string booted;
    read_file(path_join(run_dir(dir), "kernel"), booted);
    return image_identity(path_join(dir, "stand/unix")) != booted;
}

// ruvahost boot.
int host_boot(const std::string &dir_arg, const HostOptions &opt)
{
    std::string dir;
    if (!open_host(dir_arg, dir))
        return 1;
    // The demo holds the session itself when it boots the host, so with in_session set the check
    // is skipped; otherwise it would be refused by its own session.
    int session = opt.in_session ? 0 : demo_session(dir);
    if (session != 0) {
        fprintf(stderr, "ruvahost: %s is in use by a session (%s); end that first\n", dir_arg.c_str(),
                session_name(session).c_str());
        return 1;
    }
    // All node directories are checked before any is cleaned, so a host that is up is refused
    // without being touched.
    for (const std::string &nd : node_dirs(dir))
        if (running_driver(nd) != 0) {
            fprintf(stderr, "ruvahost: %s is up; halt it first (or use reboot)\n", dir_arg.c_str());
            return 1;
        }
    for (const std::string &nd : node_dirs(dir))
        stop_driver(nd, opt.programs);  // left by a driver that died
    std::string image = path_join(dir, "stand/unix");
    if (rebuild_flag_set(dir) || !path_exists(image)) {
        // A failed build does not end the boot: the image already there is used. If there is none,
        // read_kernel fails below and the boot ends with 1.
        if (idbuild(dir, {}, true) != 0)
            fprintf(stderr, "ruvahost: the kernel rebuild failed; booting the previous kernel (messages in %s)\n",
                    path_join(dir, "etc/conf/cf.d/build.log").c_str());
        else
            printf("ruvahost: the kernel was rebuilt\n");
    }
    KernelInfo k;
    std::string err;
    if (read_kernel(image, k, err) != 0) {
        fprintf(stderr, "ruvahost: cannot boot: %s\n", err.c_str());
        return 1;
    }
    // Both records are read again later: "kernel" by host_reboot_pending, and "up" by host_status,
    // which compares it with "q7a8\n" to tell a driver that ended from a kernel that has none.
    if (write_file(path_join(run_dir(dir), "kernel"), image_identity(image)) != 0 ||
        write_file(path_join(run_dir(dir), "up"), k.has_q7a8 ? "q7a8\n" : "none\n") != 0) {
        fprintf(stderr, "ruvahost: cannot write %s\n", run_dir(dir).c_str());
        return 1;
    }
    // The host counts as up without a driver process, so "up" stays, holding "none\n".
    if (!k.has_q7a8) {
        printf("ruvahost: booted; the kernel holds no q7a8 driver\n");
        return 0;
    }
    if (start_driver(dir, opt.programs, opt.watch_pid, err) != 0) {
        fprintf(stderr, "ruvahost: booted, but the q7a8 driver did not load: %s\n", err.c_str());
        // Without this the host would go on being shown as booted after a failed load.
        remove_path(path_join(run_dir(dir), "up"));
        return 1;
    }
    printf("ruvahost: booted; q7a8 loaded\n");
    print_indented(path_join(run_dir(dir), "q7a8d.status"));
    return 0;
}

// ruvahost halt.
int host_halt(const std::string &dir_arg, const HostOptions &opt)
{
    std::string dir;
    if (!open_host(dir_arg, dir))
        return 1;
    // The drivers are stopped before the nodes and remote ends they serve are removed. The results
    // of the removals are not looked at, so halting a host that is already down also returns 0.
    for (const std::string &nd : node_dirs(dir))
        stop_driver(nd, opt.programs);
    remove_path(path_join(dir, DEVICE_NODE_DIR));
    remove_tree(path_join(dir, "dev/remote"));
    remove_path(path_join(run_dir(dir), "q7a8d.status"));
    // The "kernel" record is kept, so host_reboot_pending can still compare the image with the
    // last one booted.
    remove_path(path_join(run_dir(dir), "up"));
    return 0;
}

// ruvahost status.
int host_status(const std::string &dir_arg)
{
    std::string dir;
    if (!open_host(dir_arg, dir))
        return 1;
    bool up = path_exists(path_join(run_dir(dir), "up"));
    std::string booted;
    read_file(path_join(run_dir(dir), "up"), booted);
    int driver = 0;
    // Keeps the first running driver found; 0 means that no node directory has one.
    for (const std::string &nd : node_dirs(dir))
        if (driver == 0)
            driver = running_driver(nd);
    // Booted with the driver, which has ended without a halt (its demo or
    // terminal went away): nothing of the host runs any more.
    bool stale = up && booted == "q7a8\n" && driver == 0;
    if (stale)
        printf("host %s: down (its q7a8 driver stand-in ended without a halt; see %s)\n", dir.c_str(),
               path_join(run_dir(dir), "q7a8d.log").c_str());
    else
        printf("host %s: %s\n", dir.c_str(), up ? "up" : "down");
    int session = demo_session(dir);
    if (session > 0)
        printf("session: ruvahost demo, process %d\n", session);
    bool pending = host_reboot_pending(dir);
    // The flag is asked first because pending is true in that case too, and the second message
    // would announce a kernel that is not built yet.
    if (rebuild_flag_set(dir))
        printf("kernel: configuration changed since the last build; rebuilt at the next boot\n");
    else if (pending)
        printf("kernel: a new kernel waits for the next boot\n");
    std::string bstatus;
    read_file(path_join(dir, "etc/conf/cf.d/build.status"), bstatus);
    if (bstatus == "failed\n")
        printf("kernel: the last build failed (see %s)\n", path_join(dir, "etc/conf/cf.d/build.log").c_str());
    // 3 tells a host that is down from one that could not be opened, which gives 1.
    if (!up || stale)
        return 3;
    // With no driver here, "up" cannot hold "q7a8\n", since that case was stale and has returned;
    // the kernel was booted without the driver.
    if (driver != 0) {
        printf("q7a8: loaded (process %d)\n", driver);
        print_indented(path_join(run_dir(dir), "q7a8d.status"));
    } else {
        printf("q7a8: not loaded (the booted kernel holds no q7a8 driver)\n");
    }
    return 0;
}
