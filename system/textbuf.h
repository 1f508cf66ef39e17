// The text buffer: one system text file at a time, held as a table of lines
// for searching and editing in place.
//
// Principles of operation: text_load reads the whole file into one block of
// work-buffer space (the file's bytes followed by TEXT_APPEND_ROOM bytes for
// appended lines) and splits it into lines without copying.  Lines are
// numbered from 0 in table order; each is a start and a length, its newline
// included.  The caller then searches, copies, deletes and appends lines, and
// ends with exactly one text_close, which either drops the buffer or writes
// the table back over the file, and in both cases releases the work buffer to
// where it was before the load (so anything the caller took from the work
// buffer after text_load is released too).  There is one text buffer; loads
// are never nested: a caller reading two files closes the first before loading
// the second.
//
// Limits: a file of at most TEXT_MAX_FILE bytes and at most TEXT_MAX_LINES
// lines; a larger file is refused at load like a missing one, so that a
// write-back never loses what the table could not hold.  A last line without
// a newline is a line of its own (its length has no newline); a write-back
// keeps it byte for byte, adding a newline after it only if lines were
// appended behind it.  Copies into the caller's buffer are cut to its
// capacity; nothing is ever written outside a buffer.
//
// Paths are host paths ("/etc/inittab"), opened and replaced inside the host
// root (platform/host.h).
#pragma once

#include <cstdint>

// Largest file text_load accepts, in bytes.
constexpr int TEXT_MAX_FILE = 40000;
// Room for appended text per load, in bytes (terminators included).
constexpr int TEXT_APPEND_ROOM = 10000;
// Most lines the table holds, loaded and appended together.
constexpr int TEXT_MAX_LINES = 699;
// Longest path the buffer stores.
constexpr int TEXT_MAX_PATH = 99;

// One line: its bytes in the block, not terminated.
struct TextLine {
    char *start;
    int32_t length;  // bytes, the newline included
};

// The one text buffer; empty while no file is loaded.
struct TextBuffer {
    char path[TEXT_MAX_PATH + 1];  // the host path loaded; the write-back goes to it
    uint32_t mark;                 // work-buffer fill before the load
    char *text;                    // file bytes, then room for appended lines; null when empty
    char *free_at;                 // where the next appended line goes
    char *end;                     // end of the block
    TextLine lines[TEXT_MAX_LINES];
    int32_t count;  // entries in use
};

extern TextBuffer text_buffer;

// Loads the file at the host path.  Returns -1 when it cannot be opened or
// read, is not a regular file, is larger than TEXT_MAX_FILE bytes, has more
// than TEXT_MAX_LINES lines, or the path is longer than TEXT_MAX_PATH; the
// buffer is then empty and no work-buffer space is kept.  Otherwise returns
// the number of lines (0 or more).  Callers test only the sign.
int text_load(const char *path);

// Index of the first line from start on whose bytes (its newline included)
// contain pattern, where '?' in the pattern matches any one character; -1 when
// none does.  A search from the first line passes 0.
int text_find(int start, const char *pattern);

// Copies line index, newline included, into buffer and terminates it (cut to
// capacity - 1 bytes).  Returns the number of bytes copied; -1 with the
// buffer untouched when index is not a line or capacity is below 1.
int text_get_line(int index, char *buffer, int capacity);

// Copies field n (1 for the first) of line index into buffer and terminates
// it (cut to capacity - 1 bytes).  Fields are separated by runs of spaces and
// tabs; leading blanks form no field; a newline after a blank begins an empty
// field.  Returns the number of characters copied (0 for an empty field,
// whose buffer is set to ""); 0 with the buffer untouched when the line has
// fewer than n fields (or n is below 1); -1 with the buffer untouched when index is not a line
// or capacity is below 1.
int text_get_field(int index, int n, char *buffer, int capacity);

// Removes line index; the later lines move up by one.  An index that is not a
// line is ignored.
void text_delete_line(int index);

// Adds a copy of text (normally ending in a newline) as the last line.
// Returns 0, or -1 with nothing added when no file is loaded, the table is
// full or the text does not fit in the room left for appended lines.
int text_append_line(const char *text);

// Ends the load.  With write_back set, replaces the file whole with the lines
// in table order (see file_replace: written to a temporary file, synced and
// renamed, with the old file's mode and owner) and returns 0, or -1 with the
// file untouched when that fails or no file was loaded; a file that another
// program changed since the load is never overwritten (-1, errno ESTALE).
// Without write_back
// returns 0 and leaves the file alone.  Either way the buffer is empty
// afterwards and the work buffer is back at its load-time fill.
int text_close(int write_back);
