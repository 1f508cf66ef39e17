// The text buffer: a system text file held as a table of lines in work-buffer
// space, searched and edited in place and dropped or written back whole.
#include "system/textbuf.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_replace.h"
#include "platform/host.h"
#include "platform/read_whole.h"
#include "system/workbuf.h"

TextBuffer text_buffer;

namespace {

// The pieces of a write-back: every line, and a newline after an unended line
// that has lines after it.
FilePiece write_pieces[2 * TEXT_MAX_LINES];

const char newline_byte = '\n';

// How many bytes of the file the load read: the start of the block keeps
// them as they were, whatever the edits.
long loaded_size = 0;

// Empties the buffer without touching the work buffer.
void text_reset()
{
    text_buffer.path[0] = '\0';
    text_buffer.text = nullptr;
    text_buffer.free_at = nullptr;
    text_buffer.end = nullptr;
    text_buffer.count = 0;
    loaded_size = 0;
}

// Splits the loaded bytes into the line table; -1 when they hold too many lines.
int split_lines(char *data, long size)
{
    long begin = 0;
    for (long i = 0; i < size; i++) {
        if (data[i] != '\n')
            continue;
        if (text_buffer.count == TEXT_MAX_LINES)
            return -1;
        text_buffer.lines[text_buffer.count++] = {data + begin, static_cast<int32_t>(i + 1 - begin)};
        begin = i + 1;
    }
    if (begin < size) {
        if (text_buffer.count == TEXT_MAX_LINES)
            return -1;
        text_buffer.lines[text_buffer.count++] = {data + begin, static_cast<int32_t>(size - begin)};
    }
    return 0;
}

}  // namespace

// Loads a file into the buffer.
int text_load(const char *path)
{
    text_reset();
    if (path == nullptr || strlen(path) > static_cast<size_t>(TEXT_MAX_PATH))
        return -1;
    strcpy(text_buffer.path, path);

    int fd = host_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        text_reset();
        return -1;
    }
    text_buffer.mark = work_mark();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > TEXT_MAX_FILE) {
        close(fd);
        text_reset();
        return -1;
    }
    long size = static_cast<long>(st.st_size);
    char *data = static_cast<char *>(work_alloc(static_cast<int32_t>(size + TEXT_APPEND_ROOM)));
    if (data == nullptr) {
        close(fd);
        text_reset();
        return -1;
    }
    // The file may have changed size since fstat; only what was read counts,
    // and a file grown past the limit is refused like an oversized one.
    long got = read_up_to(fd, data, static_cast<size_t>(size + 1));
    close(fd);
    if (got < 0 || got > size || split_lines(data, got) != 0) {
        work_release(text_buffer.mark);
        text_reset();
        return -1;
    }
    text_buffer.text = data;
    loaded_size = got;
    text_buffer.free_at = data + got;
    text_buffer.end = data + size + TEXT_APPEND_ROOM;
    return text_buffer.count;
}

namespace {

// True when pattern occurs in the line at some position, '?' matching anything.
bool line_contains(const TextLine &line, const char *pattern, size_t plen)
{
    if (plen > static_cast<size_t>(line.length))
        return false;
    size_t last = static_cast<size_t>(line.length) - plen;
    for (size_t pos = 0; pos <= last; pos++) {
        size_t k = 0;
        while (k < plen && (pattern[k] == '?' || pattern[k] == line.start[pos + k]))
            k++;
        if (k == plen)
            return true;
    }
    return false;
}

}  // namespace

// Finds the first line from start on that contains the pattern.
int text_find(int start, const char *pattern)
{
    if (pattern == nullptr)
        return -1;
    if (start < 0)
        start = 0;
    size_t plen = strlen(pattern);
    for (int i = start; i < text_buffer.count; i++) {
        if (line_contains(text_buffer.lines[i], pattern, plen))
            return i;
    }
    return -1;
}

namespace {

// Copies at most capacity - 1 bytes and terminates; returns the number copied.
int copy_out(const char *from, int length, char *buffer, int capacity)
{
    if (length > capacity - 1)
        length = capacity - 1;
    memcpy(buffer, from, static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

}  // namespace

// Copies a whole line into the caller's buffer.
int text_get_line(int index, char *buffer, int capacity)
{
    if (index < 0 || index >= text_buffer.count || buffer == nullptr || capacity < 1)
        return -1;
    const TextLine &line = text_buffer.lines[index];
    return copy_out(line.start, line.length, buffer, capacity);
}

namespace {

// True for the characters that separate fields.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// Copies one blank-separated field of a line into the caller's buffer.
int text_get_field(int index, int n, char *buffer, int capacity)
{
    if (index < 0 || index >= text_buffer.count || buffer == nullptr || capacity < 1)
        return -1;
    if (n < 1)
        return 0;
    const TextLine &line = text_buffer.lines[index];
    int fields = 0;
    for (int i = 0; i < line.length; i++) {
        if (is_blank(line.start[i]) || (i > 0 && !is_blank(line.start[i - 1])))
            continue;
        // A field begins here: at the line's start or after a blank.  A
        // newline after a blank begins an empty field.
        if (++fields < n)
            continue;
        int j = i;
        while (j < line.length && !is_blank(line.start[j]) && line.start[j] != '\n')
            j++;
        return copy_out(line.start + i, j - i, buffer, capacity);
    }
    return 0;
}

// Removes one line from the table.
void text_delete_line(int index)
{
    if (index < 0 || index >= text_buffer.count)
        return;
    memmove(&text_buffer.lines[index], &text_buffer.lines[index + 1],
            sizeof(TextLine) * static_cast<size_t>(text_buffer.count - index - 1));
    text_buffer.count--;
}

// Appends a copy of a text as the last line.
int text_append_line(const char *text)
{
    if (text_buffer.text == nullptr || text == nullptr || text_buffer.count == TEXT_MAX_LINES)
        return -1;
    size_t length = strlen(text);
    // The copy takes its terminator too, which the next appended line overwrites.
    if (length + 1 > static_cast<size_t>(text_buffer.end - text_buffer.free_at))
        return -1;
    memcpy(text_buffer.free_at, text, length + 1);
    text_buffer.lines[text_buffer.count++] = {text_buffer.free_at, static_cast<int32_t>(length)};
    text_buffer.free_at += length;
    return 0;
}

namespace {

// Writes the table back over the file, whole or not at all.
int write_back_lines()
{
    size_t pieces = 0;
    for (int i = 0; i < text_buffer.count; i++) {
        const TextLine &line = text_buffer.lines[i];
        write_pieces[pieces++] = {line.start, static_cast<size_t>(line.length)};
        // A line without its newline (the file's unended last line, or an
        // appended text without one) must not run into the line after it.
        bool ended = line.length > 0 && line.start[line.length - 1] == '\n';
        if (!ended && line.length > 0 && i + 1 < text_buffer.count)
            write_pieces[pieces++] = {&newline_byte, 1};
    }
    // Written only over the file as it was loaded: a change another program
    // made meanwhile is not overwritten (ESTALE).
    std::string loaded(text_buffer.text, static_cast<size_t>(loaded_size));
    return file_replace_unchanged(text_buffer.path, &loaded, write_pieces, pieces);
}

}  // namespace

// Ends the load, writing the table back when asked.
int text_close(int write_back)
{
    int result = 0;
    if (write_back)
        result = text_buffer.text == nullptr ? -1 : write_back_lines();
    if (text_buffer.text != nullptr)
        work_release(text_buffer.mark);
    text_reset();
    return result;
}
