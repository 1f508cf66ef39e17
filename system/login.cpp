// Port login entries: getty labels, the ports' login settings, the getty
// lines of /etc/inittab and /etc/conf/init.d/kernel and the driver's
// autopush entry.  Boards are 0 to 3 and ports 0 to 7 inside the tables;
// the device names and identifiers carry the port number 1 to 8.
#include "system/login.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replace.h"
#include "platform/host.h"
#include "platform/read_whole.h"
#include "system/ports.h"
#include "system/textbuf.h"

char getty_labels[MAX_GETTY_LABELS][16];
int32_t getty_label_count = 0;
PortGetty port_getty[MAX_PORTS];

namespace {

const char TTYDEFS_PATH[] = "/etc/ttydefs";
const char INITTAB_PATH[] = "/etc/inittab";
const char INIT_KERNEL_PATH[] = "/etc/conf/init.d/kernel";
const char CHAN_AP_PATH[] = "/etc/ap/chan.ap";
const char MDEVICE_DIR[] = "/etc/conf/mdevice.d";

// Upper-case letter of a lower-case board letter.
char upper_letter(char c)
{
    return static_cast<char>(c - 'a' + 'A');
}

}  // namespace

// Reads the labels of /etc/ttydefs.
void read_getty_labels()
{
    getty_label_count = 0;
    int fd = host_open(TTYDEFS_PATH, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return;
    static char data[TTYDEFS_READ_MAX];
    ssize_t size = read_up_to(fd, data, sizeof data);
    close(fd);
    if (size <= 0)
        return;

    ssize_t at = 0;
    while (at < size) {
        if (data[at] == '\n') {
            at++;
            continue;
        }
        if (data[at] == '#') {
            while (at < size && data[at] != '\n')
                at++;
            continue;
        }
        // The label runs to the first colon of the line.
        ssize_t start = at;
        while (at < size && data[at] != ':' && data[at] != '\n')
            at++;
        int length = static_cast<int>(at - start);
        if (length > GETTY_LABEL_MAX)
            length = GETTY_LABEL_MAX;
        while (length > 1 && data[start + length - 1] == ' ')
            length--;
        if (getty_label_count < MAX_GETTY_LABELS) {
            memcpy(getty_labels[getty_label_count], data + start, static_cast<size_t>(length));
            getty_labels[getty_label_count][length] = '\0';
            getty_label_count++;
        }
        // The other fields of the entry are not needed.
        while (at < size && data[at] != '\n')
            at++;
    }
}

// Index of the first label named exactly name, or -1.
int getty_label_index(const char *name)
{
    for (int i = 0; i < getty_label_count; i++)
        if (strcmp(getty_labels[i], name) == 0)
            return i;
    return -1;
}

// Gives every port the default labels, logins off.
void set_default_port_getty()
{
    int nonmodem = getty_label_index("9600");
    int modem = getty_label_index("2400NP");
    if (nonmodem < 0)
        nonmodem = 0;
    if (modem < 0)
        modem = 0;
    for (PortGetty &port : port_getty) {
        port.nonmodem_label = nonmodem;
        port.modem_label = modem;
        port.modem_enabled = 0;
        port.nonmodem_enabled = 0;
    }
}

namespace {

// Position of the first occurrence of word in the bytes, or -1.
int find_word(const char *bytes, int length, const char *word)
{
    int n = static_cast<int>(strlen(word));
    for (int i = 0; i + n <= length; i++)
        if (memcmp(bytes + i, word, static_cast<size_t>(n)) == 0)
            return i;
    return -1;
}

// True when the line names pattern as a word of its own (no letter or digit
// just before or after it), '?' in it matching any one byte: "ttye11" is not
// named by a line of "ttye110".  The rewrite removes lines by the same rule.
bool line_has(std::string_view line, const char *pattern)
{
    size_t n = strlen(pattern);
    auto word_char = [&](size_t i) { return i < line.size() && isalnum(static_cast<unsigned char>(line[i])); };
    for (size_t i = 0; i + n <= line.size(); i++) {
        size_t k = 0;
        while (k < n && (pattern[k] == '?' || pattern[k] == line[i + k]))
            k++;
        if (k == n && !(i > 0 && word_char(i - 1)) && !word_char(i + n))
            return true;
    }
    return false;
}

}  // namespace

// Whether the first line of the loaded inittab naming the device says respawn.
int port_login_state(const char *device)
{
    for (int index = text_find(0, device); index >= 0; index = text_find(index + 1, device)) {
        const TextLine &line = text_buffer.lines[index];
        if (!line_has(std::string_view(line.start, static_cast<size_t>(line.length)), device))
            continue;
        int off = find_word(line.start, line.length, "off");
        int respawn = find_word(line.start, line.length, "respawn");
        return respawn >= 0 && (off < 0 || respawn < off) ? 1 : 0;
    }
    return 0;
}

namespace {

// Field n (1 for the first) of a line: runs of spaces and tabs separate the
// fields, the newline ends the last; "" when the line has fewer.
std::string line_field(std::string_view line, int n)
{
    int fields = 0;
    for (size_t i = 0; i < line.size(); i++) {
        bool blank = line[i] == ' ' || line[i] == '\t';
        bool after_blank = i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t');
        if (blank || (i > 0 && !after_blank))
            continue;
        if (++fields < n)
            continue;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\n')
            j++;
        return std::string(line.substr(i, j - i));
    }
    return "";
}

// Whether the first line naming the device says respawn before any off.
uint8_t login_state_in(const std::vector<std::string_view> &lines, const char *device)
{
    for (std::string_view line : lines) {
        if (!line_has(line, device))
            continue;
        int length = static_cast<int>(line.size());
        int off = find_word(line.data(), length, "off");
        int respawn = find_word(line.data(), length, "respawn");
        return respawn >= 0 && (off < 0 || respawn < off) ? 1 : 0;
    }
    return 0;
}

// Takes the labels of one board's lines for one kind of device (letter is
// the board letter in the case of that kind).
void read_board_labels(const std::vector<std::string_view> &lines, int board, char letter, bool modem)
{
    char pattern[16];
    snprintf(pattern, sizeof pattern, "tty%c%d?", letter, 1);
    for (std::string_view line : lines) {
        if (!line_has(line, pattern))
            continue;
        if (line.size() < 4 || line[3] < '1' || line[3] > '8')
            continue;
        std::string field = line_field(line, 3);
        if (field.empty() || field.size() >= 64)
            continue;
        int label = getty_label_index(field.c_str());
        if (label < 0)
            continue;
        PortGetty &port = port_getty[board * PORTS_PER_BOARD + (line[3] - '1')];
        if (modem)
            port.modem_label = label;
        else
            port.nonmodem_label = label;
    }
}

// Reads the whole regular file at the host path into text.  Returns 0, 1
// when nothing is there, -1 when it cannot be read.
int read_whole_file(const char *path, std::string &text);

}  // namespace

// Reads the ports' settings from /etc/inittab (of any size), board by board.
void read_port_getty()
{
    std::string text;
    if (read_whole_file(INITTAB_PATH, text) != 0)
        return;
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.emplace_back(text.data() + at, next - at);
        at = next;
    }
    for (int board = 0; board < MAX_BOARDS; board++) {
        char lower = board_letter(board);
        char upper = upper_letter(lower);
        for (int p = 1; p <= PORTS_PER_BOARD; p++) {
            PortGetty &port = port_getty[board * PORTS_PER_BOARD + p - 1];
            char device[16];
            snprintf(device, sizeof device, "tty%c%d%d", lower, 1, p);
            port.nonmodem_enabled = login_state_in(lines, device);
            snprintf(device, sizeof device, "tty%c%d%d", upper, 1, p);
            port.modem_enabled = login_state_in(lines, device);
        }
        read_board_labels(lines, board, lower, false);
        read_board_labels(lines, board, upper, true);
    }
}

// The text of a label index; "" for an index the table does not hold.
const char *getty_label_text(int index)
{
    if (index < 0 || index >= getty_label_count || index >= MAX_GETTY_LABELS)
        return "";
    return getty_labels[index];
}

// Formats the getty lines of every configured board.
int format_port_lines(char *buffer, int capacity)
{
    if (capacity < 1)
        return -1;
    int length = 0;
    buffer[0] = '\0';
    for (int board = 0; board < MAX_BOARDS; board++) {
        int type = BoardConfig.boardType[board];
        if (type == 0)
            continue;
        char lower = board_letter(board);
        char upper = upper_letter(lower);
        for (int p = 1; p <= device_port_count(type); p++) {
            const PortGetty &port = port_getty[board * PORTS_PER_BOARD + p - 1];
            for (int modem = 0; modem < 2; modem++) {
                char letter = modem ? upper : lower;
                int enabled = modem ? port.modem_enabled : port.nonmodem_enabled;
                int label = modem ? port.modem_label : port.nonmodem_label;
                int n = snprintf(buffer + length, static_cast<size_t>(capacity - length),
                                 "m%c1%d:23:%s:/etc/getty tty%c1%d %s\n", letter, p, enabled ? "respawn" : "off",
                                 letter, p, getty_label_text(label));
                if (n < 0 || n >= capacity - length) {
                    buffer[length] = '\0';
                    return -1;
                }
                length += n;
            }
        }
    }
    return length;
}

namespace {

// Reads the whole regular file at the host path into text.  Returns 0, 1
// when nothing is there, -1 when it cannot be read.
int read_whole_file(const char *path, std::string &text)
{
    text.clear();
    int fd = host_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? 1 : -1;
    int rc = read_whole(fd, text, SIZE_MAX);
    close(fd);
    return rc;
}

// Times a rewrite is begun again from a fresh read when another program
// changed the file meanwhile.
constexpr int REWRITE_TRIES = 3;

// Replaces the file's lines of the driver's port nodes by the port lines;
// the other lines stay in their order, each ending with a newline.  The file
// is read and written whole, of any size.  A change another program made
// while the new file was written is kept: the rewrite starts again from the
// file as it is then, and gives up with errno ESTALE when it keeps
// changing.  0 or -1.
int rewrite_port_lines(const char *path, const char *lines, int length)
{
    for (int tries = 0; tries < REWRITE_TRIES; tries++) {
        std::string old;
        int found = read_whole_file(path, old);
        if (found < 0)
            return -1;
        std::string text;
        text.reserve(old.size() + static_cast<size_t>(length) + 1);
        size_t at = 0;
        while (at < old.size()) {
            size_t end = old.find('\n', at);
            size_t next = end == std::string::npos ? old.size() : end + 1;
            if (!names_port_node(old.data() + at, next - at)) {
                text.append(old, at, next - at);
                if (end == std::string::npos)
                    text += '\n';
            }
            at = next;
        }
        text.append(lines, static_cast<size_t>(length));
        FilePiece piece = {text.data(), text.size()};
        if (file_replace_unchanged(path, found == 0 ? &old : nullptr, &piece, 1) == 0)
            return 0;
        if (errno != ESTALE)
            return -1;
    }
    errno = ESTALE;
    return -1;
}

}  // namespace

// Rewrites the getty lines of /etc/inittab and /etc/conf/init.d/kernel.
int write_login_entries(const char **failed_path)
{
    static char lines[PORT_LINES_MAX];
    const char *failed = INITTAB_PATH;
    int length = format_port_lines(lines, sizeof lines);
    int result = -1;
    if (length >= 0 && rewrite_port_lines(INITTAB_PATH, lines, length) == 0) {
        failed = INIT_KERNEL_PATH;
        result = rewrite_port_lines(INIT_KERNEL_PATH, lines, length);
    }
    if (result < 0 && failed_path != nullptr)
        *failed_path = failed;
    return result;
}

namespace {

// True when text is a non-empty run of at most six decimal digits.
bool is_major_number(const char *text)
{
    size_t n = strlen(text);
    if (n == 0 || n > 6)
        return false;
    for (size_t i = 0; i < n; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

}  // namespace

// Replaces or deletes the driver's autopush entry.
int update_autopush_entry(AutopushMode mode, const char **failed_path)
{
    char path[64];
    snprintf(path, sizeof path, "%s/%s", MDEVICE_DIR, DRIVER_NAME);
    if (text_load(path) < 0)
        return 0;
    int index = text_find(0, DRIVER_NAME);
    char major[32] = "";
    if (index >= 0)
        text_get_field(index, 6, major, sizeof major);
    text_close(0);
    if (!is_major_number(major))
        return 0;

    // Begun again from a fresh load when another program changed the file
    // while it was written.
    for (int tries = 0; tries < REWRITE_TRIES; tries++) {
        if (text_load(CHAN_AP_PATH) < 0)
            return 0;
        for (int i = text_buffer.count - 1; i >= 0; i--) {
            char field[32] = "";
            text_get_field(i, 1, field, sizeof field);
            if (strcmp(field, major) == 0)
                text_delete_line(i);
        }
        if (mode == AUTOPUSH_INSTALL) {
            char line[64];
            snprintf(line, sizeof line, "  %s\t-1\t0\tldterm\tttcompat\n", major);
            if (text_append_line(line) < 0) {
                text_close(0);
                if (failed_path != nullptr)
                    *failed_path = CHAN_AP_PATH;
                errno = ENOSPC;
                return -1;
            }
        }
        if (text_close(1) == 0)
            return 0;
        if (errno != ESTALE)
            break;
    }
    if (failed_path != nullptr)
        *failed_path = CHAN_AP_PATH;
    return -1;
}
