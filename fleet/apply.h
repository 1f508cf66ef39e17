// Writing a checked configuration to the host as the screens do, and what
// was and was not done.
//
// A change of the board record (a model, an address, an interrupt, a band,
// a FIFO level, flow control) is written as leaving the main menu after a
// save does: the driver is registered again (register_driver_files: the
// Node and System descriptions, space.c, the device nodes, the login and
// autopush entries, each file replaced whole) and the kernel needs a
// rebuild, run at once on request (run_kernel_rebuild, with its log
// /tmp/log.ruva).  A change of labels or logins alone rewrites the login
// entries, as the getty settings screen's save does.  The caller holds the
// administration lock (fleet/apply_lock.h).
//
// A step that fails ends the writing there: what was written before stays,
// as the registration's own rules leave it, and the report says which
// steps were done and which not.  An idmknod that fails is told too,
// though the registration goes on past it.  A stop asked for meanwhile (a
// signal) lets the registration run to its end and leaves out the rebuild.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "fleet/config_diff.h"
#include "fleet/host_config.h"

// What a write did.
struct FleetApplyReport {
    std::vector<std::string> done;      // the steps done, in order
    std::vector<std::string> not_done;  // the steps not done
    std::string failure;                // why it stopped or what failed; "" when all went well
    bool rebuild_needed = false;        // the driver was registered: the kernel needs a rebuild
    bool rebuilt = false;               // the kernel was rebuilt
};

// Writes target, whose changes from the host's configuration are changes;
// runs the rebuild after a registration when rebuild is set and *stop is
// still 0.  Returns 0, or -1 with report->failure saying what failed.
int fleet_write(const FleetConfig &target, const FleetChanges &changes, bool rebuild, const volatile sig_atomic_t *stop,
                FleetApplyReport *report);
