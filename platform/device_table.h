// What each descriptor that device_open returned stands for: a real device,
// the control socket of a driver of the simulated host, or a port's
// pseudo-terminal, with the driver's major and minor.
#pragma once

#include <cstdint>

// What a descriptor returned by device_open stands for.
enum class DevKind : uint8_t { none, plain, control, port };

struct DevEntry {
    DevKind kind;
    int major;
    int minor;
    int unanswered;  // control: requests sent whose answers never came (still to be passed over)
};

// The entry of descriptor fd, or nullptr for a number the table has no room
// for.
DevEntry *device_entry(int fd);

// Records what a descriptor stands for.
void device_remember(int fd, DevKind kind, int major, int minor);

// Forgets a descriptor about to be closed.
void device_forget(int fd);
