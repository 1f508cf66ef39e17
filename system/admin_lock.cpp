// The administration lock taken at start-up, the choice offered when another
// run holds it, and the refusal shown to a run that went on without it.
#include "system/admin_lock.h"

#include <cerrno>
#include <cstdio>

#include "platform/file_lock.h"
#include "platform/user.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"

const char ADMIN_LOCK_PATH[] = "/etc/.q7a8.lock";

// "ruvaadm, process 1234" or "another program, process 1234".
void admin_lock_holder_text(char *text, size_t size, const FileLockHolder &holder)
{
    const char *name = holder.program.empty() ? "another program" : holder.program.c_str();
    if (holder.pid > 0)
        snprintf(text, size, "%s, process %d", name, holder.pid);
    else
        snprintf(text, size, "%s", name);
}

// Takes the lock without a word to anyone.
FileLockResult admin_lock_try(const char *program, FileLockHolder *holder)
{
    return file_lock_take(ADMIN_LOCK_PATH, program, holder);
}

namespace {

// Inner size of the boxes.
constexpr int BOX_WIDTH = 72;
constexpr int BOX_HEIGHT = 6;

// Set when this run went on without the lock it needed.
bool without_lock = false;
// Who held it then (pid 0 when the lock file itself was refused).
FileLockHolder holder_at_start = {0, ""};

// Offers to wait for the holder; true once the lock is taken.
bool wait_for_holder(const char *program, FileLockHolder *holder, const char *look_only_text)
{
    char who[96];
    char line[160];
    admin_lock_holder_text(who, sizeof who, *holder);
    msgbox_open(BOX_WIDTH, BOX_HEIGHT);
    snprintf(line, sizeof line, "The driver's files are in use by %s.", who);
    msgbox_add_line(line);
    msgbox_add_line("One program at a time may change them.");
    snprintf(line, sizeof line, "W: wait until it ends.  Any other key: %s", look_only_text);
    msgbox_add_line(line);
    KeyCode key = get_key();
    if (key != 'w' && key != 'W') {
        msgbox_close();
        return false;
    }
    msgbox_add_line("Waiting ... any key stops waiting.");
    for (;;) {
        if (admin_lock_try(program, holder) == FILE_LOCK_TAKEN) {
            msgbox_close();
            return true;
        }
        // Waits 0.2 s for a key between the tries.
        if (read_byte_timed() >= 0) {
            while (read_byte_timed() >= 0) {
            }
            msgbox_close();
            return false;
        }
    }
}

// Tells that the lock file cannot be used; the run goes on without it.
void lock_file_refused_box(int error, const char *look_only_text)
{
    char line[160];
    msgbox_open(BOX_WIDTH, BOX_HEIGHT);
    snprintf(line, sizeof line, "The lock file %s cannot be used (errno = %d) !", ADMIN_LOCK_PATH, error);
    msgbox_add_line(line);
    msgbox_add_line("It must be root's own file, readable and writable by root only.");
    snprintf(line, sizeof line, "Press any key: %s", look_only_text);
    msgbox_add_line(line);
    get_key();
    msgbox_close();
}

}  // namespace

// Takes the lock at start-up, or lets the user choose.
AdminLockStart admin_lock_start(const char *program, const char *look_only_text)
{
    without_lock = false;
    if (effective_uid() != 0)
        return ADMIN_LOCK_AT_ONCE;
    FileLockHolder holder = {0, ""};
    FileLockResult result = admin_lock_try(program, &holder);
    if (result == FILE_LOCK_TAKEN)
        return ADMIN_LOCK_AT_ONCE;
    if (result == FILE_LOCK_REFUSED) {
        lock_file_refused_box(errno, look_only_text);
        holder_at_start = {0, ""};
        without_lock = true;
        return ADMIN_LOCK_WITHOUT;
    }
    holder_at_start = holder;
    if (wait_for_holder(program, &holder, look_only_text))
        return ADMIN_LOCK_WAITED;
    without_lock = true;
    return ADMIN_LOCK_WITHOUT;
}

// True unless this run goes on without the lock.
bool admin_may_change()
{
    return !without_lock;
}

// Refuses a change to a run without the lock.
void admin_refusal_box()
{
    char who[96];
    char line[160];
    msgbox_open(BOX_WIDTH, 4);
    msgbox_add_line("Nothing saved: this program only looks at the driver's files.");
    if (holder_at_start.pid > 0) {
        admin_lock_holder_text(who, sizeof who, holder_at_start);
        snprintf(line, sizeof line, "They were in use by %s, when it started.", who);
    } else {
        snprintf(line, sizeof line, "The lock file %s could not be used when it started.", ADMIN_LOCK_PATH);
    }
    msgbox_add_line(line);
    msgbox_add_line("Please press any key to continue.");
    get_key();
    msgbox_close();
}
