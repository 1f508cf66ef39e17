// Whole-file replacement through a synced temporary file and a rename, in
// the directory of the file resolved inside the host root.
#include "platform/file_replace.h"
#include "platform/write_all.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"
#include "platform/signals.h"

FileReplaceFault file_replace_fault = {FILE_STEP_NONE, 0};

namespace {

// The host path of the replacement running now (for the fault's path).
const std::string *replacing = nullptr;

// True when the injected fault is due at this step (and clears it then).
bool fault_due(FileReplaceStep step)
{
    if (file_replace_fault.step != step)
        return false;
    if (!file_replace_fault.path.empty() && (replacing == nullptr || *replacing != file_replace_fault.path))
        return false;
    if (file_replace_fault.after_count > 0 && step != FILE_STEP_PAUSE) {
        file_replace_fault.after_count--;
        return false;
    }
    file_replace_fault.step = FILE_STEP_NONE;
    errno = file_replace_fault.error != 0 ? file_replace_fault.error : EIO;
    return true;
}

}  // namespace

void file_replace_fault_from_environment()
{
    // Only on a simulated host: a real host never takes faults from outside.
    const char *text = getenv("RUVA_FILE_FAULT");
    if (text == nullptr || *text == '\0' || host_root().empty())
        return;
    static const struct {
        const char *name;
        FileReplaceStep step;
    } steps[] = {{"open", FILE_STEP_OPEN},     {"write", FILE_STEP_WRITE},     {"sync", FILE_STEP_SYNC},
                 {"rename", FILE_STEP_RENAME}, {"dirsync", FILE_STEP_DIRSYNC}, {"pause", FILE_STEP_PAUSE}};
    std::string t = text;
    size_t at = t.find('@');
    std::string head = t.substr(0, at);
    FileReplaceFault fault = {FILE_STEP_NONE, 0};
    if (at != std::string::npos)
        fault.path = t.substr(at + 1);
    size_t colon = head.find(':');
    std::string step = head.substr(0, colon);
    for (const auto &s : steps)
        if (step == s.name)
            fault.step = s.step;
    if (colon != std::string::npos) {
        fault.after_count = atoi(head.c_str() + colon + 1);
        size_t second = head.find(':', colon + 1);
        if (second != std::string::npos && head.substr(second + 1) == "enospc")
            fault.error = ENOSPC;
    }
    file_replace_fault = fault;
}

namespace {

// Writes all of length bytes: the write step of the injected faults (a full
// disk takes part of the write first).
int write_piece(int fd, const char *data, size_t length)
{
    if (length > 0 && fault_due(FILE_STEP_WRITE)) {
        int error = errno;
        if (error == ENOSPC && length > 1) {
            ssize_t r = write(fd, data, length / 2);
            (void)r;
        }
        errno = error;
        return -1;
    }
    return write_all(fd, data, length);
}

// A fresh name for a temporary file beside name: ".NAME.XXXXXX".
std::string temporary_name(const std::string &name, int tries)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        unsigned long seed = static_cast<unsigned long>(time(nullptr)) ^ static_cast<unsigned long>(getpid()) ^
                             static_cast<unsigned long>(tries) * 2654435761UL;
        for (unsigned char &r : random) {
            seed = seed * 1103515245UL + 12345UL;
            r = static_cast<unsigned char>(seed >> 16);
        }
    }
    std::string tmp = "." + name + ".";
    for (unsigned char r : random)
        tmp += letters[r % (sizeof letters - 1)];
    return tmp;
}

// How long a temporary file is left alone after it was named: a younger one
// may be another program's replacement between its naming and its rename.
constexpr time_t STALE_SECONDS = 2;

// True when entry is a temporary file of name as temporary_name makes them.
bool is_temporary_of(const char *entry, const std::string &name)
{
    size_t length = strlen(entry);
    if (length != name.size() + 8 || entry[0] != '.' || name.compare(0, name.size(), entry + 1, name.size()) != 0 ||
        entry[name.size() + 1] != '.')
        return false;
    for (const char *c = entry + name.size() + 2; *c != '\0'; c++)
        if (!isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// Removes the temporary files of name that an earlier replacement, killed
// between naming its temporary file and the rename, left in dir: only a
// regular file of the running user with no other link, named at least
// min_age seconds ago.
void remove_stale_temporaries(int dir, const std::string &name, time_t min_age = STALE_SECONDS)
{
    int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    DIR *d = fdopendir(copy);
    if (d == nullptr) {
        close(copy);
        return;
    }
    time_t now = time(nullptr);
    while (struct dirent *e = readdir(d)) {
        if (!is_temporary_of(e->d_name, name))
            continue;
        struct stat st;
        if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_nlink == 1 && now - st.st_ctime >= min_age)
            unlinkat(dir, e->d_name, 0);
    }
    closedir(d);
}

// Creates the temporary file in dir.  Where the file system can, it has no
// name until it is complete (O_TMPFILE), so that nothing is left behind
// whatever ends the program meanwhile, a kill included; *tmp is then "".
// Otherwise it is a new file beside name and *tmp its name.
int create_temporary(int dir, const std::string &name, std::string *tmp)
{
    if (fault_due(FILE_STEP_OPEN))
        return -1;
    tmp->clear();
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    for (int tries = 0; tries < 100; tries++) {
        *tmp = temporary_name(name, tries);
        fd = openat(dir, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the complete unnamed temporary file fd a name beside name, for the
// rename; sets *tmp to it.  Returns 0 or -1.
int name_temporary(int fd, int dir, const std::string &name, std::string *tmp)
{
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int tries = 0; tries < 100; tries++) {
        *tmp = temporary_name(name, tries);
        if (linkat(fd, "", dir, tmp->c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != EEXIST && linkat(AT_FDCWD, proc, dir, tmp->c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST) {
            tmp->clear();
            return -1;
        }
    }
    tmp->clear();
    errno = EEXIST;
    return -1;
}

// What the file must still be at the rename, when the caller read it.
struct Expectation {
    bool check;                  // false: replaced whatever it holds
    const std::string *content;  // null: the file must still be missing
};

// True when name in dir still is what the caller read.
bool still_as_read(int dir, const std::string &name, const Expectation &expect)
{
    if (!expect.check)
        return true;
    int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT && expect.content == nullptr;
    struct stat st;
    bool same = expect.content != nullptr && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<size_t>(st.st_size) == expect.content->size();
    std::string now;
    if (same) {
        char chunk[65536];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0)
            now.append(chunk, static_cast<size_t>(n));
        same = n == 0 && now == *expect.content;
    }
    close(fd);
    return same;
}

// Replaces name in the directory dir (closed here) while the signals are
// held; mode < 0 keeps the old mode.  may_create: a missing name is created
// (false for a link that leads to nothing).  keep_owner: the new file gets
// the old one's owner and group (a system file); otherwise it is the
// running user's.
int replace_in(int dir, const std::string &name, bool may_create, const FilePiece *pieces, size_t count, int new_mode,
               const Expectation &expect, bool keep_owner = true)
{
    mode_t mode = 0644;
    bool existed = false;
    struct stat old;
    if (fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(old.st_mode)) {
            close(dir);
            errno = EEXIST;
            return -1;
        }
        existed = true;
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT || !may_create) {
        // Something that cannot be looked at, or a link that leads to nothing:
        // writing in its place would not replace what the caller named.
        close(dir);
        return -1;
    }
    if (new_mode >= 0)
        mode = static_cast<mode_t>(new_mode) & 07777;

    remove_stale_temporaries(dir, name);
    std::string tmp;
    int fd = create_temporary(dir, name, &tmp);
    if (fd < 0) {
        close(dir);
        return -1;
    }

    bool ok = true;
    if (keep_owner && existed && (old.st_uid != geteuid() || old.st_gid != getegid()))
        ok = fchown(fd, old.st_uid, old.st_gid) == 0;
    // The mode goes on after the owner: a change of owner may clear set-id bits.
    if (ok)
        ok = fchmod(fd, mode) == 0;
    for (size_t i = 0; ok && i < count; i++)
        ok = write_piece(fd, pieces[i].data, pieces[i].length) == 0;
    if (ok && file_replace_fault.step == FILE_STEP_PAUSE && fault_due(FILE_STEP_PAUSE)) {
        struct timespec pause = {file_replace_fault.after_count / 1000,
                                 (file_replace_fault.after_count % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    if (ok && fault_due(FILE_STEP_SYNC))
        ok = false;
    if (ok)
        ok = fsync(fd) == 0;
    if (ok && !still_as_read(dir, name, expect)) {
        ok = false;
        errno = ESTALE;
    }
    // An unnamed temporary file gets its name only now, just before the
    // rename, and goes with the descriptor when anything failed.
    if (ok && tmp.empty())
        ok = name_temporary(fd, dir, name, &tmp) == 0;
    int saved_error = errno;
    if (close(fd) != 0)
        ok = false;
    else
        errno = saved_error;
    if (ok && fault_due(FILE_STEP_RENAME))
        ok = false;
    if (ok)
        ok = renameat(dir, tmp.c_str(), dir, name.c_str()) == 0;
    if (!ok) {
        int saved = errno;
        if (!tmp.empty())
            unlinkat(dir, tmp.c_str(), 0);
        close(dir);
        errno = saved;
        return -1;
    }
    // The rename itself must survive a crash.
    ok = !fault_due(FILE_STEP_DIRSYNC) && fsync(dir) == 0;
    close(dir);
    return ok ? 0 : -1;
}

// Replaces the file at the host path while the signals are held.
int replace_held(const std::string &path, const FilePiece *pieces, size_t count, int new_mode,
                 const Expectation &expect)
{
    std::string target;
    if (path.empty() || host_resolve_links(path, &target) != 0)
        return -1;
    std::string name;
    int dir = host_open_parent(target, &name);
    if (dir < 0)
        return -1;
    return replace_in(dir, name, target == path, pieces, count, new_mode, expect);
}

// Reads the injected fault of the environment once.
void read_fault_once()
{
    static bool environment_read = false;
    if (!environment_read) {
        environment_read = true;
        file_replace_fault_from_environment();
    }
}

// Replaces a file whole, the asynchronous signals held meanwhile.
int replace(const std::string &path, const FilePiece *pieces, size_t count, int mode,
            const Expectation &expect = {false, nullptr})
{
    read_fault_once();
    signal_hold();
    replacing = &path;
    int result = replace_held(path, pieces, count, mode, expect);
    replacing = nullptr;
    int saved = errno;
    signal_release();
    errno = saved;
    return result;
}

}  // namespace

// Removes the named temporary files a killed replacement of the file left.
void file_replace_remove_leftovers(const std::string &path)
{
    std::string target;
    if (path.empty() || host_resolve_links(path, &target) != 0)
        return;
    std::string name;
    int dir = host_open_parent(target, &name);
    if (dir < 0)
        return;
    remove_stale_temporaries(dir, name, 0);
    close(dir);
}

int file_replace(const std::string &path, const FilePiece *pieces, size_t count)
{
    return replace(path, pieces, count, -1);
}

// Replaces a file whole while it still holds what the caller read.
int file_replace_unchanged(const std::string &path, const std::string *expected, const FilePiece *pieces, size_t count)
{
    return replace(path, pieces, count, -1, {true, expected});
}

// Replaces a file whole with one block of content.
int file_replace_data(const std::string &path, const char *data, size_t length)
{
    FilePiece piece = {data, length};
    return replace(path, &piece, 1, -1);
}

// Replaces a file whole with one block of content and the given mode.
int file_replace_data_mode(const std::string &path, const char *data, size_t length, unsigned mode)
{
    FilePiece piece = {data, length};
    return replace(path, &piece, 1, static_cast<int>(mode & 07777));
}

// Replaces a file of this machine, named within a directory, whole.
int file_replace_in_directory(const std::string &directory, const std::string &name, const char *data, size_t length,
                              unsigned mode)
{
    if (directory.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    // Nobody but the writer (or root) may plant a name in the directory.
    struct stat st;
    if (fstat(dir, &st) != 0 || (st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(dir);
        errno = EPERM;
        return -1;
    }
    FilePiece piece = {data, length};
    std::string path = directory + "/" + name;
    read_fault_once();
    signal_hold();
    replacing = &path;
    int result = replace_in(dir, name, true, &piece, 1, static_cast<int>(mode & 07777), {false, nullptr}, false);
    replacing = nullptr;
    int saved = errno;
    signal_release();
    errno = saved;
    return result;
}
