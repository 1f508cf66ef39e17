// Whole-file replacement: a system file is rewritten whole or not at all.
//
// file_replace writes the new content to a temporary file in the same
// directory as the file it replaces, gives it the old file's mode and owner,
// syncs it to disk and renames it over the old file.  A reader of the file
// therefore sees either the old content or the new one, never a part.  If any
// step fails, the temporary file is removed, the old file is left exactly as
// it was and the result is -1.
//
// The path is a path of this machine (callers pass host_path() results).  A
// path that is a symbolic link replaces the file the link leads to; the link
// itself stays.  A file that does not exist yet is created with mode 0644,
// owned by the running user.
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

// Replaces the file at path by the pieces, in order.  Returns 0 when the new
// content is in place, -1 when the old file (or its absence) is unchanged:
// the path names something other than a regular file, the directory cannot
// take the temporary file, the old mode or owner cannot be given to it, or a
// write, the sync or the rename fails.
int file_replace(const std::string &path, const FilePiece *pieces, size_t count);

// The same for one contiguous block of content.
int file_replace_data(const std::string &path, const char *data, size_t length);

// Fault injection for tests: the steps at which file_replace can be made to
// fail as if the system call had failed.
enum FileReplaceStep {
    FILE_STEP_NONE = 0,
    FILE_STEP_WRITE,   // a write to the temporary file
    FILE_STEP_SYNC,    // the sync of the temporary file
    FILE_STEP_RENAME,  // the rename over the old file
};

// Test-only: when step is not FILE_STEP_NONE, that step fails once it has
// succeeded after_count times (for FILE_STEP_WRITE, after_count writes go
// through first, so the failure comes part-way through the content).  The
// fault fires once and then clears itself.  Never set in the programs.
struct FileReplaceFault {
    FileReplaceStep step;
    int after_count;
};
extern FileReplaceFault file_replace_fault;
