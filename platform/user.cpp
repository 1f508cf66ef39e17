#include "platform/user.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when the open file is the user's and nobody else may change it.
bool only_users(int fd, uid_t uid, bool want_dir)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != uid || (st.st_mode & 022) != 0)
        return false;
    return want_dir ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// True when the record names the user: its text is the user id, one line.
bool names_user(int fd, uid_t uid)
{
    char buf[32];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    if (n <= 0)
        return false;
    buf[n] = '\0';
    return std::string(buf) == std::to_string(uid) + "\n";
}

// True when the running user is the super-user of the simulated host under
// RUVA_ROOT (see the header).
bool owns_simulated_host(uid_t uid)
{
    const char *root = getenv("RUVA_ROOT");
    if (!root || !*root)
        return false;
    int rootfd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootfd < 0)
        return false;
    bool yes = false;
    int run = -1, record = -1;
    if (only_users(rootfd, uid, true) &&
        (run = openat(rootfd, SIMULATED_RUN_DIR, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0 &&
        only_users(run, uid, true) &&
        (record = openat(run, SIMULATED_SUPERUSER, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) >= 0 &&
        only_users(record, uid, false))
        yes = names_user(record, uid);
    if (record >= 0)
        close(record);
    if (run >= 0)
        close(run);
    close(rootfd);
    return yes;
}

}  // namespace

// The effective user id as the host sees it.
int effective_uid()
{
    uid_t uid = geteuid();
    if (uid != 0 && owns_simulated_host(uid))
        return 0;
    return static_cast<int>(uid);
}

// The process's own effective user id.
int process_uid()
{
    return static_cast<int>(geteuid());
}
