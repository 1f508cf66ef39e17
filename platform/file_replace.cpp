// Whole-file replacement through a synced temporary file and a rename.
#include "platform/file_replace.h"
#include "platform/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileReplaceFault file_replace_fault = {FILE_STEP_NONE, 0};

// True when the injected fault is due at this step (and clears it then).
static bool fault_due(FileReplaceStep step)
{
    if (file_replace_fault.step != step)
        return false;
    if (file_replace_fault.after_count > 0) {
        file_replace_fault.after_count--;
        return false;
    }
    file_replace_fault.step = FILE_STEP_NONE;
    return true;
}

// Writes all of length bytes: the write step of the injected faults.
static int write_piece(int fd, const char *data, size_t length)
{
    if (fault_due(FILE_STEP_WRITE)) {
        errno = EIO;
        return -1;
    }
    return write_all(fd, data, length);
}

// Syncs the directory so that the rename itself survives a crash; best effort.
static void sync_directory(const std::string &dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// Follows a symbolic link at path to the file it leads to; other paths stay.
static int resolve_target(const std::string &path, std::string &target)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        target = path;
        return 0;
    }
    char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        // A dangling link: writing in its place would replace the link
        // itself, which is not what the caller asked for.
        return -1;
    }
    target = real;
    free(real);
    return 0;
}

// Replaces a file whole through a synced temporary file and a rename.
int file_replace(const std::string &path, const FilePiece *pieces, size_t count)
{
    std::string target;
    if (path.empty() || resolve_target(path, target) != 0)
        return -1;

    mode_t mode = 0644;
    bool existed = false;
    struct stat old;
    if (stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return -1;
        existed = true;
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        return -1;
    }

    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base +
                      ".XXXXXX";
    if (tmp.size() >= PATH_MAX)
        return -1;

    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return -1;

    bool ok = true;
    if (existed && (old.st_uid != geteuid() || old.st_gid != getegid()))
        ok = fchown(fd, old.st_uid, old.st_gid) == 0;
    // The mode goes on after the owner: a change of owner may clear set-id bits.
    if (ok)
        ok = fchmod(fd, mode) == 0;
    for (size_t i = 0; ok && i < count; i++)
        ok = write_piece(fd, pieces[i].data, pieces[i].length) == 0;
    if (ok && fault_due(FILE_STEP_SYNC))
        ok = false;
    if (ok)
        ok = fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && fault_due(FILE_STEP_RENAME))
        ok = false;
    if (ok)
        ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        return -1;
    }
    sync_directory(dir);
    return 0;
}

// Replaces a file whole with one block of content.
int file_replace_data(const std::string &path, const char *data, size_t length)
{
    FilePiece piece = {data, length};
    return file_replace(path, &piece, 1);
}
