// Who else has a device open: the descriptors of every other process, read
// from /proc, compared by device number with ours.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

// Marks in_use[i] for each of the devices that process pid has open.
void scan_process(const char *pid, const dev_t *devices, int count, bool *in_use)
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
            if (devices[i] != 0 && st.st_rdev == devices[i])
                in_use[i] = true;
    }
    closedir(d);
}

}  // namespace

// Marks the devices another process has open.
void device_users(const int *fds, int count, bool *in_use)
{
    dev_t devices[64] = {};
    if (count > 64)
        count = 64;
    bool any = false;
    for (int i = 0; i < count; i++) {
        in_use[i] = false;
        struct stat st;
        if (fds[i] >= 0 && fstat(fds[i], &st) == 0 && S_ISCHR(st.st_mode)) {
            devices[i] = st.st_rdev;
            any = true;
        }
    }
    if (!any)
        return;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return;
    char self[32];
    snprintf(self, sizeof self, "%ld", static_cast<long>(getpid()));
    while (struct dirent *e = readdir(proc))
        if (all_digits(e->d_name) && strcmp(e->d_name, self) != 0)
            scan_process(e->d_name, devices, count, in_use);
    closedir(proc);
}
