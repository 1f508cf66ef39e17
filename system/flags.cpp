// The program flags (see flags.h) and the start-up check of the driver package.
#include "system/flags.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/host.h"

uint8_t os_variant = 255;
uint8_t package_installed = 0;
uint8_t config_saved = 0;
uint8_t rebuild_needed = 0;
uint8_t installer_mode = 0;

SignalHandler program_interrupt_handler = nullptr;
const char *unfinished_operation = nullptr;

namespace {

// The driver object an installed package leaves in the kernel's tree.
const char DRIVER_OBJECT[] = "/etc/conf/pack.d/q7a8/Driver.o";

}  // namespace

// Sets package_installed when the installed driver object can be read.
void check_driver_package()
{
    if (os_variant != 0 && os_variant != 2)
        return;
    int fd = host_open(DRIVER_OBJECT, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        close(fd);
        package_installed |= 1;
    }
}
