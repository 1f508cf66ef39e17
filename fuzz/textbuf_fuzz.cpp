// Fuzz target: the text buffer.  A file of any bytes is loaded, searched,
// copied from, cut and added to, and dropped or written back; every answer
// and the written file are checked against a plain model of the lines.
//
// Input: the file's text, then (after a NUL) the operations.  An operations
// part that begins with a byte of 0xF0 or more repeats the text 2 to the
// power of (byte - 0xF0) times, so that small inputs reach the buffer's
// limits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "system/textbuf.h"
#include "system/workbuf.h"

namespace {

const char *const host_dirs[] = {"etc", nullptr};
const char FILE_PATH[] = "/etc/fuzzed";

// Largest file the target makes from a repeated text.
constexpr size_t FILE_LIMIT = 2 * TEXT_MAX_FILE;

// The model: the lines in table order and the room used by appended lines.
struct Model {
    std::vector<std::string> lines;
    size_t appended = 0;
};

// True when the pattern ('?' for any byte) occurs in the line.
bool contains(const std::string &line, const std::string &pattern)
{
    if (pattern.size() > line.size())
        return false;
    for (size_t pos = 0; pos + pattern.size() <= line.size(); pos++) {
        bool match = true;
        for (size_t k = 0; k < pattern.size() && match; k++)
            match = pattern[k] == '?' || pattern[k] == line[pos + k];
        if (match)
            return true;
    }
    return false;
}

// Field n (from 1) of the line: words between spaces and tabs, the line's
// newline ending the last; a newline right after a blank is an empty field.
// False when the line has fewer fields.
bool field_of(const std::string &line, int n, std::string &out)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            i++;
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\n')
            j++;
        words.push_back(line.substr(i, j - i));
        // A newline inside a word ends it; what follows up to the next
        // blank belongs to no field.
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            j++;
        i = j;
    }
    if (n < 1 || static_cast<size_t>(n) > words.size())
        return false;
    out = words[static_cast<size_t>(n) - 1];
    return true;
}

// The file a write-back of the model's lines gives.
std::string written(const Model &m)
{
    std::string out;
    for (size_t i = 0; i < m.lines.size(); i++) {
        const std::string &line = m.lines[i];
        out += line;
        if (!line.empty() && line.back() != '\n' && i + 1 < m.lines.size())
            out += '\n';
    }
    return out;
}

// A line index around the table: sometimes outside it.
int pick_index(FuzzedDataProvider &fdp, const Model &m)
{
    return fdp.ConsumeIntegralInRange<int>(-2, static_cast<int>(m.lines.size()) + 1);
}

// Runs the operations on the loaded buffer and the model side by side.
void run_operations(FuzzedDataProvider &fdp, Model &m)
{
    while (fdp.remaining_bytes() > 0) {
        switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: {  // search
            int start = pick_index(fdp, m);
            std::string pattern = fdp.ConsumeRandomLengthString(24);
            pattern = pattern.c_str();
            int want = -1;
            for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < m.lines.size() && want < 0; i++)
                if (contains(m.lines[i], pattern))
                    want = static_cast<int>(i);
            int got = text_find(start, pattern.c_str());
            FUZZ_CHECK(got == want, "text_find(%d, \"%s\") gave %d, not %d", start, pattern.c_str(), got, want);
            break;
        }
        case 1: {  // copy a line
            int index = pick_index(fdp, m);
            int capacity = fdp.ConsumeIntegralInRange<int>(-1, 600);
            std::vector<char> buffer(602, '#');
            int got = text_get_line(index, buffer.data(), capacity);
            bool valid = index >= 0 && static_cast<size_t>(index) < m.lines.size() && capacity >= 1;
            if (!valid) {
                FUZZ_CHECK(got == -1 && buffer[0] == '#', "text_get_line(%d, %d) did not refuse", index, capacity);
                break;
            }
            std::string want = m.lines[static_cast<size_t>(index)].substr(0, static_cast<size_t>(capacity - 1));
            FUZZ_CHECK(got == static_cast<int>(want.size()) && memcmp(buffer.data(), want.data(), want.size()) == 0 &&
                           buffer[want.size()] == '\0' && buffer[static_cast<size_t>(capacity)] == '#',
                       "text_get_line(%d, %d) copied the wrong bytes", index, capacity);
            break;
        }
        case 2: {  // copy a field
            int index = pick_index(fdp, m);
            int n = fdp.ConsumeIntegralInRange<int>(-1, 12);
            int capacity = fdp.ConsumeIntegralInRange<int>(-1, 600);
            std::vector<char> buffer(602, '#');
            int got = text_get_field(index, n, buffer.data(), capacity);
            bool valid = index >= 0 && static_cast<size_t>(index) < m.lines.size() && capacity >= 1;
            if (!valid) {
                FUZZ_CHECK(got == -1 && buffer[0] == '#', "text_get_field(%d, %d, %d) did not refuse", index, n,
                           capacity);
                break;
            }
            std::string field;
            if (!field_of(m.lines[static_cast<size_t>(index)], n, field)) {
                FUZZ_CHECK(got == 0 && buffer[0] == '#', "text_get_field(%d, %d) found a field the line lacks", index,
                           n);
                break;
            }
            std::string want = field.substr(0, static_cast<size_t>(capacity - 1));
            FUZZ_CHECK(got == static_cast<int>(want.size()) && memcmp(buffer.data(), want.data(), want.size()) == 0 &&
                           buffer[want.size()] == '\0',
                       "text_get_field(%d, %d, %d) gave %d bytes \"%.*s\", not \"%s\"", index, n, capacity, got,
                       got > 0 ? got : 0, buffer.data(), want.c_str());
            break;
        }
        case 3: {  // cut a line
            int index = pick_index(fdp, m);
            text_delete_line(index);
            if (index >= 0 && static_cast<size_t>(index) < m.lines.size())
                m.lines.erase(m.lines.begin() + index);
            FUZZ_CHECK(text_buffer.count == static_cast<int>(m.lines.size()), "text_delete_line(%d) miscounted", index);
            break;
        }
        default: {  // add a line
            std::string text = fdp.ConsumeRandomLengthString(300);
            text = text.c_str();
            if (fdp.ConsumeBool())
                text += '\n';
            int got = text_append_line(text.c_str());
            bool fits = m.lines.size() < static_cast<size_t>(TEXT_MAX_LINES) &&
                        m.appended + text.size() + 1 <= static_cast<size_t>(TEXT_APPEND_ROOM);
            FUZZ_CHECK(got == (fits ? 0 : -1), "text_append_line of %zu bytes gave %d", text.size(), got);
            if (fits) {
                m.lines.push_back(text);
                m.appended += text.size();
            }
            break;
        }
        }
    }
}

}  // namespace

// One run: load, operations, close; then the file is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_host_init(host_dirs);
    std::vector<std::string_view> parts = fuzz_parts(data, size, 2);
    std::string text(parts[0]);
    std::string_view ops = parts[1];
    if (!ops.empty() && static_cast<uint8_t>(ops[0]) >= 0xF0) {
        int doublings = static_cast<uint8_t>(ops[0]) - 0xF0;
        for (int i = 0; i < doublings && !text.empty() && text.size() <= FILE_LIMIT / 2; i++)
            text += text;
        ops.remove_prefix(1);
    }
    fuzz_put(FILE_PATH, text);

    uint32_t mark = work_mark();
    Model m;
    m.lines = fuzz_lines(text);
    bool loadable =
        text.size() <= static_cast<size_t>(TEXT_MAX_FILE) && m.lines.size() <= static_cast<size_t>(TEXT_MAX_LINES);
    int loaded = text_load(FILE_PATH);
    if (!loadable) {
        FUZZ_CHECK(loaded == -1 && text_buffer.text == nullptr && work_mark() == mark,
                   "a file of %zu bytes and %zu lines was loaded", text.size(), m.lines.size());
        return 0;
    }
    FUZZ_CHECK(loaded == static_cast<int>(m.lines.size()), "text_load gave %d lines, not %zu", loaded, m.lines.size());

    FuzzedDataProvider fdp(reinterpret_cast<const uint8_t *>(ops.data()), ops.size());
    bool write_back = fdp.ConsumeBool();
    run_operations(fdp, m);
    FUZZ_CHECK(text_close(write_back ? 1 : 0) == 0, "text_close failed");
    FUZZ_CHECK(work_mark() == mark && text_buffer.text == nullptr && text_buffer.count == 0,
               "text_close left the buffer or work space");

    std::string file;
    FUZZ_CHECK(fuzz_get(FILE_PATH, file), "the file is gone");
    std::string want = write_back ? written(m) : text;
    FUZZ_CHECK(file == want, "the file holds %zu bytes, not the %zu expected", file.size(), want.size());
    return 0;
}
