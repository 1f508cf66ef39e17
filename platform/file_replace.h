// Whole-file replacement: a system file is rewritten whole or not at all.
//
// file_replace writes the new content to a temporary file in the same
// directory as the file it replaces, gives it the old file's mode and owner,
// syncs it to disk, renames it over the old file and syncs the directory.  A
// reader of the file therefore sees either the old content or the new one,
// never a part.  If any step fails, the temporary file is removed, the old
// file is left exactly as it was and the result is -1.  The hang-up,
// interrupt, quit and terminate signals are held for the whole replacement
// (signal_hold) and acted on after it, so that no exit leaves a temporary
// file or a half-written file behind.  Where the file system allows it the
// temporary file has no name while it is written (O_TMPFILE) and is named
// only for the rename, so that not even a kill leaves it behind; the one
// kill that can (between the naming and the rename) leaves a complete file,
// which the next replacement of the same file removes once it is two
// seconds old.
//
// The path is a host path ("/etc/inittab"), resolved inside the host root
// (platform/host.h).  A path that is a symbolic link replaces the file the
// link leads to (resolved inside the root as well); the link itself stays.
// A link that leads to nothing is refused.  A file that does not exist yet is
// created with mode 0644, owned by the running user.
//
// The content is given as pieces written one after the other, so that a
// caller holding a table of lines need not join them first.
#pragma once

#include <cstddef>
#include <string>

// One stretch of bytes of the new content.
struct FilePiece {
    const char *data;
    size_t length;
};

// Replaces the file at the host path by the pieces, in order.  Returns 0
// when the new content is in place, -1 when the old file (or its absence) is
// unchanged: the path names something other than a regular file, the
// directory cannot take the temporary file, the old mode or owner cannot be
// given to it, or a write or the sync or the rename fails.  -1 also when the
// directory cannot be synced after the rename: the new content is then in
// place but not known to be on disk.
int file_replace(const std::string &path, const FilePiece *pieces, size_t count);

// The same for one contiguous block of content.
int file_replace_data(const std::string &path, const char *data, size_t length);

// The same for a file the caller read and built the new content from:
// replaced only while it still holds what was read, compared byte for byte
// just before the rename (expected null: the file did not exist then and
// must still be missing).  A change made meanwhile by another program is
// never overwritten: -1 with errno ESTALE, the file left as the other
// program made it.  (A write that lands in the instant between that
// comparison and the rename cannot be seen; nothing short of a lock both
// programs take closes that.)
int file_replace_unchanged(const std::string &path, const std::string *expected, const FilePiece *pieces, size_t count);

// Removes what replacements of the file at the host path left when a kill
// came between the naming of their temporary file and the rename: the
// regular files of the running user with no other link named as its
// temporary files are, however young.  Only for a caller that knows no
// other replacement of that file is running (the driver's files, under the
// administration lock).
void file_replace_remove_leftovers(const std::string &path);

// The same with the permission bits of the new file given (mode & 07777)
// instead of the old file's.
int file_replace_data_mode(const std::string &path, const char *data, size_t length, unsigned mode);

// The same for a file of this machine rather than of the host: name, a
// plain name without "/", in directory, a path of this machine used as it
// is (never inside the host root: another program's directory, such as a
// metrics collector's), with the permission bits mode.  The new file
// belongs to the running user whoever owned the old one.  A directory that
// anyone but the running user and root can write (its owner, its group or
// others) is refused (EPERM): there another user could have planted the
// name.  The name itself is never followed: a link, directory or anything
// else but a regular file at it is refused (EEXIST) and left alone.  A bad
// name gives EINVAL.  An injected fault (below) with a path names the file
// as directory + "/" + name.
int file_replace_in_directory(const std::string &directory, const std::string &name, const char *data, size_t length,
                              unsigned mode);

// Fault injection for tests: the steps at which file_replace can be made to
// fail as if the system call had failed.
enum FileReplaceStep {
    FILE_STEP_NONE = 0,
    FILE_STEP_WRITE,    // a write to the temporary file
    FILE_STEP_SYNC,     // the sync of the temporary file
    FILE_STEP_RENAME,   // the rename over the old file
    FILE_STEP_OPEN,     // the creation of the temporary file
    FILE_STEP_DIRSYNC,  // the sync of the directory after the rename
    FILE_STEP_PAUSE,    // no failure: after_count milliseconds of waiting
                        // after the writes, with the signals held
};

// Test-only: when step is not FILE_STEP_NONE, that step fails once it has
// succeeded after_count times (for FILE_STEP_WRITE, after_count writes go
// through first, so the failure comes part-way through the content) with
// errno error (EIO when 0).  A write failing with ENOSPC first writes half of
// what it was given, as a full disk does.  With path set (a host path as
// given to file_replace) only a replacement of that path counts.  The fault
// fires once and then clears itself.  Never set in the programs.
struct FileReplaceFault {
    FileReplaceStep step;
    int after_count;
    int error = 0;
    std::string path = "";
};
extern FileReplaceFault file_replace_fault;

// Test-only: sets file_replace_fault from the text of the environment
// setting RUVA_FILE_FAULT, "STEP:COUNT[:ERROR]@PATH" with STEP one of open,
// write, sync, rename, dirsync, pause and ERROR eio or enospc, so that the
// end-to-end tests can make a step of the real programs fail.  Read once,
// at the first replacement, and only while RUVA_ROOT names a simulated
// host; without the setting nothing is injected.
void file_replace_fault_from_environment();
