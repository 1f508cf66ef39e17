// What each descriptor that device_open returned stands for, one entry per
// descriptor number.
#include "platform/device_table.h"

namespace {

// One entry per descriptor number that device_open returned.
constexpr int DEV_TABLE_SIZE = 1024;
DevEntry dev_table[DEV_TABLE_SIZE];

}  // namespace

// The entry of descriptor fd, or nullptr outside the table.
DevEntry *device_entry(int fd)
{
    if (fd < 0 || fd >= DEV_TABLE_SIZE)
        return nullptr;
    return &dev_table[fd];
}

// Records what a descriptor stands for.
void device_remember(int fd, DevKind kind, int major, int minor)
{
    if (DevEntry *e = device_entry(fd))
        *e = DevEntry{kind, major, minor, 0};
}

// Forgets a descriptor about to be closed.
void device_forget(int fd)
{
    if (DevEntry *e = device_entry(fd))
        *e = DevEntry{DevKind::none, 0, 0, 0};
}
