// The administration lock for ruvaconf apply: the lock the screens take at
// start-up (system/admin_lock.h), taken without a screen.  Another
// program's hold is told by name and process; with waiting asked for, the
// lock is tried again every LOCK_RETRY_MS until it is given up.
#pragma once

#include <csignal>
#include <string>

#include "platform/file_lock.h"

// Milliseconds between two tries while waiting for the lock.
constexpr int LOCK_RETRY_MS = 200;

// Tries the lock once: FILE_LOCK_TAKEN; FILE_LOCK_BUSY with *holder saying
// who holds it ("ruvaadm, process 1234"); FILE_LOCK_REFUSED with *holder
// saying why the lock file cannot be used.
FileLockResult fleet_lock_try(std::string *holder);

// Tries until the lock is taken or refused, or *stop becomes non-zero (then
// FILE_LOCK_BUSY).
FileLockResult fleet_lock_wait(const volatile sig_atomic_t *stop, std::string *holder);
