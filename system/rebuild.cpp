// Kernel rebuild: the rebuild question and the two build commands, inside one
// message box.
#include "system/rebuild.h"

#include <string>
#include <unistd.h>

#include "platform/command.h"
#include "platform/host.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "system/flags.h"

const char REBUILD_LOG_PATH[] = "/tmp/log.ruva";

namespace {

// Runs one build command with its output and errors going to the log
// descriptor; returns its status.
int run_build_step(const char *tool, int log)
{
    CommandSpec spec;
    spec.argv = {host_path(std::string("/etc/conf/bin/") + tool)};
    spec.out_fd = log;
    spec.err = "&1";
    return run_command(spec);
}

}  // namespace

// Runs the build with its log.
RebuildResult run_kernel_rebuild()
{
    // One log for both commands, opened once: idbuild's messages first,
    // then idrebuild's.
    int log = create_output_file(REBUILD_LOG_PATH);
    if (log < 0)
        return REBUILD_NO_LOG;
    run_build_step("idbuild", log);
    int status = run_build_step("idrebuild", log);
    close(log);
    if (status != 0)
        return REBUILD_FAILED;
    remove_own_file(REBUILD_LOG_PATH);
    return REBUILD_DONE;
}

// Asks about the kernel rebuild and runs it on yes.
void offer_kernel_rebuild()
{
    msgbox_open(75, 10);
    msgbox_add_line("Do you want to rebuild the system NOW? Select Yes for");
    msgbox_add_line("rebuild the system NOW or No for next system reboot.(y/n)");
    KeyCode key;
    do {
        key = get_key();
    } while (key != 'y' && key != 'Y' && key != 'n' && key != 'N');

    if (key == 'y' || key == 'Y') {
        msgbox_add_line("Rebuilding kernel. Please wait ...");
        RebuildResult result = run_kernel_rebuild();
        if (result != REBUILD_DONE) {
            msgbox_add_line("Rebuild kernel failed !!");
            if (result == REBUILD_NO_LOG)
                msgbox_add_line("File write error ! Cannot write /tmp/log.ruva");
            else
                msgbox_add_line("Please check the error message at /tmp/log.ruva");
            msgbox_add_line("Press any key to continue");
            get_key();
            msgbox_close();
            return;
        }
        msgbox_add_line("Rebuilding kernel completed.");
    } else {
        msgbox_add_line("The UNIX Operation Sysyem kernel will rebuild to include your");
        msgbox_add_line("configuration changes during the next system reboot.");
    }
    if (config_saved & 1)
        msgbox_add_line("Please remember to manually reboot your system later. ");
    msgbox_add_line("Press any key to continue.");
    get_key();
    msgbox_close();
}
