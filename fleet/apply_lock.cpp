// Taking the administration lock without a screen.
#include "fleet/apply_lock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "system/admin_lock.h"

// Tries the lock once.
FileLockResult fleet_lock_try(std::string *holder)
{
    FileLockHolder who = {0, ""};
    FileLockResult result = admin_lock_try("ruvaconf", &who);
    // A taken lock leaves *holder untouched. The refused case reads errno, so no call that may
    // change it belongs between the try and this test.
    if (result == FILE_LOCK_BUSY) {
        char text[128];
        admin_lock_holder_text(text, sizeof text, who);
        *holder = text;
    } else if (result == FILE_LOCK_REFUSED) {
        *holder = std::string("the lock file ") + ADMIN_LOCK_PATH + " cannot be used (" + strerror(errno) +
                  "): it must be root's own file, readable and writable by root only";
    }
    return result;
}

// Tries until the lock is had.
FileLockResult fleet_lock_wait(const volatile sig_atomic_t *stop, std::string *holder)
{
    for (;;) {
        FileLockResult result = fleet_lock_try(holder);
        // Tested after the try, so a stop already set still gets one attempt.
        if (result != FILE_LOCK_BUSY || *stop != 0)
            return result;
        // 200 ms gives 200000000 ns; tv_nsec must stay below one second, so LOCK_RETRY_MS must
        // stay under 1000. A signal cuts the sleep short.
        struct timespec pause = {0, LOCK_RETRY_MS * 1000000L};
        nanosleep(&pause, nullptr);
    }
}
