// Kernel rebuild: after the driver package was registered or removed, the
// question whether to rebuild the kernel now or leave it to the next reboot,
// the build commands and their outcome.
//
// The build runs /etc/conf/bin/idbuild and then /etc/conf/bin/idrebuild, both
// without a shell and both writing the log /tmp/log.ruva, created new once
// (create_output_file) and handed to both, so that it holds idbuild's
// messages and then idrebuild's.  Only idrebuild's status decides: on success
// the log is removed, on failure it stays for the administrator.  A log that
// cannot be created (something else stands at the name) fails the rebuild
// before anything runs, with "File write error ! Cannot write /tmp/log.ruva".
#pragma once

// Host path of the build log.
extern const char REBUILD_LOG_PATH[];

// What a run of the build came to.
enum RebuildResult {
    REBUILD_DONE,    // idrebuild succeeded; the log is removed
    REBUILD_FAILED,  // idrebuild failed; the log stays for the administrator
    REBUILD_NO_LOG,  // the log could not be created: nothing ran
};

// Runs the build (idbuild, then idrebuild) with its log, without a word to
// anyone: for the rebuild question below and for a front end without a
// screen.
RebuildResult run_kernel_rebuild();

// Asks in a message box whether to rebuild now (y/Y or n/N; other keys are
// ignored), runs the build on yes, reports the outcome, adds the reboot
// reminder when config_saved is set and waits for a key.  Changes no flag.
void offer_kernel_rebuild();
