// Writing a configuration to the host: the registration or the login
// entries, the rebuild, and the report of each step.
#include "fleet/apply.h"

#include <cerrno>
#include <cstring>

#include "config/tunables.h"
#include "system/flags.h"
#include "system/login.h"
#include "system/rebuild.h"
#include "system/registration.h"

namespace {

// The parts of LOGIN_ENTRIES by themselves, so that login_failure can report one file done and the
// other not.
const char INITTAB[] = "/etc/inittab";
const char INIT_KERNEL[] = "/etc/conf/init.d/kernel";
const char LOGIN_ENTRIES[] = "the login entries in /etc/inittab and /etc/conf/init.d/kernel";
const char REBUILD[] = "the kernel rebuild";

// The registration's steps as the report names them; a step a registration
// on an installed package leaves out has no name.
const char *step_name(int step)
{
    // The null default is what register_target skips on, so a step without a case here appears in
    // neither list of the report.
    switch (step) {
    case REG_NODE_DESCRIPTION:
        return "the Node description /etc/conf/node.d/q7a8";
    case REG_SYSTEM_DESCRIPTION:
        return "the System description /etc/conf/sdevice.d/q7a8";
    case REG_TUNABLES:
        return "the tunables /etc/conf/pack.d/q7a8/space.c";
    case REG_DEVICE_NODES:
        return "the device nodes (idmknod)";
    case REG_LOGIN_ENTRIES:
        return LOGIN_ENTRIES;
    case REG_AUTOPUSH:
        return "the autopush entry in /etc/ap/chan.ap";
    default:
        return nullptr;
    }
}

// The failed login entries: inittab is written before init.d/kernel, so a
// failure on the second leaves the first done.
void login_failure(const char *failed_path, FleetApplyReport *report)
{
    // Only a failure on INIT_KERNEL proves that inittab was written. A null path or another one
    // leaves both files under not_done as one entry.
    if (failed_path != nullptr && strcmp(failed_path, INIT_KERNEL) == 0) {
        report->done.push_back(std::string("the login entries in ") + INITTAB);
        report->not_done.push_back(std::string("the login entries in ") + INIT_KERNEL);
    } else {
        report->not_done.push_back(LOGIN_ENTRIES);
    }
}

// Registers the driver for the target: 0, -1 when a step failed (the
// registration stopped there), 1 when idmknod failed (it went on).
int register_target(FleetApplyReport *report)
{
    RegistrationReport r;
    int result = register_driver_files(&r);
    // r.step is taken as the first step not completed: with r.step at 2, steps 0 and 1 count as
    // done and the later ones as not done. The device nodes are the exception, because the
    // registration goes past a failed idmknod and r.step then lies beyond a step that did not
    // succeed.
    for (int step = 0; step < REG_STEPS; step++) {
        const char *name = step_name(step);
        if (name == nullptr)
            continue;
        bool done = step < r.step && !(step == REG_DEVICE_NODES && r.idmknod_status != 0);
        if (step == r.failed_step && step == REG_LOGIN_ENTRIES)
            login_failure(r.failed_path, report);
        else
            (done ? report->done : report->not_done).push_back(name);
    }
    // Only a negative result ends here, after the loop has filled both lists. The system's error
    // text is added except for 0 and ESTALE.
    if (result < 0) {
        report->failure = write_failed_line(r.failed_path != nullptr ? r.failed_path : "?", r.error);
        if (r.error != 0 && r.error != ESTALE)
            report->failure += std::string(" (") + strerror(r.error) + ")";
        return -1;
    }
    // Set even when idmknod failed, since the registration ran to its end and its files are
    // written. The global is for the rest of the program, the report's field for the caller.
    rebuild_needed = 1;
    report->rebuild_needed = true;
    if (r.idmknod_status != 0) {
        report->failure =
            "idmknod failed with exit status " + std::to_string(r.idmknod_status) + ": the device nodes may be missing";
        return 1;
    }
    return 0;
}

}  // namespace

// Writes the target configuration.
int fleet_write(const FleetConfig &target, const FleetChanges &changes, bool rebuild, const volatile sig_atomic_t *stop,
                FleetApplyReport *report)
{
    *report = FleetApplyReport{};
    // Must come before both branches: write_login_entries and register_driver_files are not handed
    // the target, so the records put here are how it reaches them.
    fleet_put_records(target);
    if (!changes.boards_changed) {
        const char *failed = nullptr;
        if (write_login_entries(&failed) == 0) {
            report->done.push_back(LOGIN_ENTRIES);
            return 0;
        }
        login_failure(failed, report);
        report->failure = write_failed_line(failed != nullptr ? failed : INITTAB, errno);
        return -1;
    }
    // Both globals are set before register_target runs. The OR sets the lowest bit and keeps the
    // others.
    package_installed |= 1;
    installer_mode = 0;
    int registered = register_target(report);
    if (registered < 0) {
        report->not_done.push_back(REBUILD);
        return -1;
    }
    // An idmknod failure (1) does not prevent the rebuild, but it is kept here so that a rebuild
    // that succeeds still returns -1.
    int result = registered == 0 ? 0 : -1;
    // Leaving out a rebuild nobody asked for is no failure: the result is still 0 after a full
    // registration.
    if (!rebuild) {
        report->not_done.push_back(std::string(REBUILD) + " (at the next boot, or ruvaconf apply --rebuild)");
        return result;
    }
    // The flag is read once, between registration and rebuild. An idmknod message already in
    // failure is kept in preference to the signal's.
    if (*stop != 0) {
        report->not_done.push_back(REBUILD);
        if (report->failure.empty())
            report->failure = "stopped by a signal before the kernel rebuild";
        return -1;
    }
    switch (run_kernel_rebuild()) {
    case REBUILD_DONE:
        report->done.push_back(REBUILD);
        report->rebuilt = true;
        return result;
    case REBUILD_FAILED:
        report->not_done.push_back(REBUILD);
        report->failure = "Rebuild kernel failed !! Please check the error message at /tmp/log.ruva";
        return -1;
    case REBUILD_NO_LOG:
        report->not_done.push_back(REBUILD);
        report->failure = "Rebuild kernel failed !! File write error ! Cannot write /tmp/log.ruva";
        return -1;
    }
    return -1;
}
