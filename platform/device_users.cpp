// Who else has a device open: the descriptors of every other process, read
// from /proc, compared by device number with ours.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device.h"

namespace {

// True when name is all digits (a process's directory in /proc).
bool all_digits(const char *name)
{
    if (*name == '\0')
        return false;
    for (; *name; name++)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

// Names process pid (its id and command name) in holder.
void name_holder(const char *pid, DeviceHolder &holder)
{
    holder.pid = atoi(pid);
    holder.name[0] = '\0';
    char path[64];
    snprintf(path, sizeof path, "/proc/%s/comm", pid);
    FILE *f = fopen(path, "re");
    if (f == nullptr)
        return;
    if (fgets(holder.name, sizeof holder.name, f) == nullptr)
        holder.name[0] = '\0';
    fclose(f);
    holder.name[strcspn(holder.name, "\n")] = '\0';
}

// Marks in_use[i] for each of the devices that process pid has open, and
// names the first process found for it in holders[i] (when not null).
void scan_process(const char *pid, const uint64_t *devices, int count, bool *in_use, DeviceHolder *holders)
{
    char path[300];
    snprintf(path, sizeof path, "/proc/%s/fd", pid);
    DIR *d = opendir(path);
    if (d == nullptr)
        return;
    int dfd = dirfd(d);
    while (struct dirent *e = readdir(d)) {
        struct stat st;
        if (e->d_name[0] == '.' || fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISCHR(st.st_mode))
            continue;
        for (int i = 0; i < count; i++)
            if (devices[i] != 0 && static_cast<uint64_t>(st.st_rdev) == devices[i]) {
                if (holders != nullptr && !in_use[i])
                    name_holder(pid, holders[i]);
                in_use[i] = true;
            }
    }
    closedir(d);
}

// Scans every other process for the devices.
void scan_all(const uint64_t *devices, int count, bool *in_use, DeviceHolder *holders)
{
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return;
    char self[32];
    snprintf(self, sizeof self, "%ld", static_cast<long>(getpid()));
    while (struct dirent *e = readdir(proc))
        if (all_digits(e->d_name) && strcmp(e->d_name, self) != 0)
            scan_process(e->d_name, devices, count, in_use, holders);
    closedir(proc);
}

}  // namespace

// The device number behind a descriptor.
uint64_t device_identity(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_rdev);
}

// Marks the devices another process has open.
void device_users(const int *fds, int count, bool *in_use)
{
    uint64_t devices[64] = {};
    if (count > 64)
        count = 64;
    for (int i = 0; i < count; i++)
        devices[i] = device_identity(fds[i]);
    device_users_by_identity(devices, count, in_use);
}

// Marks the devices, named by their identities, another process has open.
void device_users_by_identity(const uint64_t *ids, int count, bool *in_use)
{
    uint64_t devices[64] = {};
    if (count > 64)
        count = 64;
    bool any = false;
    for (int i = 0; i < count; i++) {
        in_use[i] = false;
        devices[i] = ids[i];
        any = any || ids[i] != 0;
    }
    if (any)
        scan_all(devices, count, in_use, nullptr);
}

// Names the process that holds each of the devices.
void device_holders(const int *fds, int count, DeviceHolder *holders)
{
    uint64_t devices[64] = {};
    bool in_use[64] = {};
    if (count > 64)
        count = 64;
    bool any = false;
    for (int i = 0; i < count; i++) {
        holders[i] = DeviceHolder{};
        devices[i] = device_identity(fds[i]);
        any = any || devices[i] != 0;
    }
    if (any)
        scan_all(devices, count, in_use, holders);
}
