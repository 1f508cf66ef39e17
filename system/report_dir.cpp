// The directory of the port test's reports: made by the installation,
// checked before every report.
#include "system/report_dir.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"
#include "platform/user.h"

namespace {

// Sets the reason and errno; returns -1.
int refuse(int error, char *reason, int capacity, const char *format)
{
    snprintf(reason, static_cast<size_t>(capacity), format, REPORT_DIR);
    errno = error;
    return -1;
}

}  // namespace

// Makes the directory and those above it where missing.
int make_report_dir()
{
    static const char *const dirs[] = {"/var", "/var/log", REPORT_DIR};
    for (const char *d : dirs) {
        std::string name;
        int parent = host_open_parent(d, &name);
        if (parent < 0)
            return -1;
        // A new directory gets its mode whatever the umask.
        bool made = mkdirat(parent, name.c_str(), 0755) == 0;
        bool moded = !made || fchmodat(parent, name.c_str(), 0755, 0) == 0;
        close(parent);
        if (!moded)
            return -1;
    }
    struct stat st;
    return host_lstat(REPORT_DIR, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

// Checks the owner, the kind and the write bits of the directory.
int check_report_dir(char *reason, int capacity)
{
    struct stat dir;
    if (host_lstat(REPORT_DIR, &dir) != 0)
        return refuse(errno, reason, capacity, errno == ENOENT ? "%s is missing" : "%s cannot be looked at");
    if (!S_ISDIR(dir.st_mode))
        return refuse(ENOTDIR, reason, capacity, "%s is no directory");
    if (dir.st_uid != 0 && static_cast<int>(dir.st_uid) != process_uid())
        return refuse(EPERM, reason, capacity, "%s belongs to another user");
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse(EPERM, reason, capacity, "%s can be written by others");
    return 0;
}
