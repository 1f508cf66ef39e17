// Port login entries: getty labels, the ports' login settings, the getty
// lines of /etc/inittab and /etc/conf/init.d/kernel and the driver's
// autopush entry.  Boards are 0 to 3 and ports 0 to 7 inside the tables;
// the device names and identifiers carry the port number 1 to 8.
#include "system/login.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_replace.h"
#include "platform/host.h"
#include "system/registration.h"
#include "system/textbuf.h"

char getty_labels[MAX_GETTY_LABELS][16];
int32_t getty_label_count = 0;
PortGetty port_getty[MAX_PORTS];

static const char TTYDEFS_PATH[] = "/etc/ttydefs";
static const char INITTAB_PATH[] = "/etc/inittab";
static const char INIT_KERNEL_PATH[] = "/etc/conf/init.d/kernel";
static const char CHAN_AP_PATH[] = "/etc/ap/chan.ap";
static const char MDEVICE_DIR[] = "/etc/conf/mdevice.d";

// Lower-case letter of each board.
static const char board_letters[MAX_BOARDS + 1] = "efgh";

// Upper-case letter of a lower-case board letter.
static char upper_letter(char c)
{
    return static_cast<char>(c - 'a' + 'A');
}

// Reads the labels of /etc/ttydefs.
void read_getty_labels()
{
    getty_label_count = 0;
    int fd = open(host_path(TTYDEFS_PATH).c_str(), O_RDONLY);
    if (fd < 0)
        return;
    static char data[TTYDEFS_READ_MAX];
    ssize_t size = read(fd, data, sizeof data);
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
static int find_label(const char *name)
{
    for (int i = 0; i < getty_label_count; i++)
        if (strcmp(getty_labels[i], name) == 0)
            return i;
    return -1;
}

// Gives every port the default labels, logins off.
void set_default_port_getty()
{
    int nonmodem = find_label("9600");
    int modem = find_label("2400NP");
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

// Position of the first occurrence of word in the bytes, or -1.
static int find_word(const char *bytes, int length, const char *word)
{
    int n = static_cast<int>(strlen(word));
    for (int i = 0; i + n <= length; i++)
        if (memcmp(bytes + i, word, static_cast<size_t>(n)) == 0)
            return i;
    return -1;
}

// Whether the device's line in the loaded inittab says respawn.
int port_login_state(const char *device)
{
    int index = text_find(0, device);
    if (index < 0)
        return 0;
    const TextLine &line = text_buffer.lines[index];
    int off = find_word(line.start, line.length, "off");
    int respawn = find_word(line.start, line.length, "respawn");
    return respawn >= 0 && (off < 0 || respawn < off) ? 1 : 0;
}

// Takes the labels of one board's lines for one kind of device (letter is
// the board letter in the case of that kind).
static void read_board_labels(int board, char letter, bool modem)
{
    char pattern[16];
    snprintf(pattern, sizeof pattern, "tty%c%d?", letter, 1);
    for (int i = text_find(0, pattern); i >= 0; i = text_find(i + 1, pattern)) {
        const TextLine &line = text_buffer.lines[i];
        if (line.length < 4 || line.start[3] < '1' || line.start[3] > '8')
            continue;
        char field[64];
        if (text_get_field(i, 3, field, sizeof field) <= 0)
            continue;
        int label = find_label(field);
        if (label < 0)
            continue;
        PortGetty &port = port_getty[board * PORTS_PER_BOARD + (line.start[3] - '1')];
        if (modem)
            port.modem_label = label;
        else
            port.nonmodem_label = label;
    }
}

// Reads the ports' settings from /etc/inittab, board by board.
void read_port_getty()
{
    for (int board = 0; board < MAX_BOARDS; board++) {
        if (text_load(INITTAB_PATH) < 0)
            return;
        char lower = board_letters[board];
        char upper = upper_letter(lower);
        for (int p = 1; p <= PORTS_PER_BOARD; p++) {
            PortGetty &port = port_getty[board * PORTS_PER_BOARD + p - 1];
            char device[16];
            snprintf(device, sizeof device, "tty%c%d%d", lower, 1, p);
            port.nonmodem_enabled = static_cast<uint8_t>(port_login_state(device));
            snprintf(device, sizeof device, "tty%c%d%d", upper, 1, p);
            port.modem_enabled = static_cast<uint8_t>(port_login_state(device));
        }
        read_board_labels(board, lower, false);
        read_board_labels(board, upper, true);
        text_close(0);
    }
}

// The text of a label index; "" for an index the table does not hold.
static const char *label_text(int index)
{
    if (index < 0 || index >= getty_label_count)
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
        char lower = board_letters[board];
        char upper = upper_letter(lower);
        for (int p = 1; p <= device_port_count(type); p++) {
            const PortGetty &port = port_getty[board * PORTS_PER_BOARD + p - 1];
            for (int modem = 0; modem < 2; modem++) {
                char letter = modem ? upper : lower;
                int enabled = modem ? port.modem_enabled : port.nonmodem_enabled;
                int label = modem ? port.modem_label : port.nonmodem_label;
                int n = snprintf(buffer + length, static_cast<size_t>(capacity - length),
                                 "m%c1%d:23:%s:/etc/getty tty%c1%d %s\n", letter, p,
                                 enabled ? "respawn" : "off", letter, p, label_text(label));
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

// True when the bytes hold "tty" followed by a board letter of either case:
// the lines of the boards' devices.
static bool names_board_device(const char *bytes, int length)
{
    for (int i = 0; i + 3 < length; i++) {
        if (bytes[i] != 't' || bytes[i + 1] != 't' || bytes[i + 2] != 'y')
            continue;
        if (bytes[i + 3] != '\0' && strchr("efghEFGH", bytes[i + 3]) != nullptr)
            return true;
    }
    return false;
}

// True when the host path names nothing at all (as opposed to a file that
// exists but cannot be read or loaded).
static bool file_missing(const char *path)
{
    int fd = open(host_path(path).c_str(), O_RDONLY);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == ENOENT;
}

// Replaces the file's board device lines by the port lines.  0 or -1.
static int rewrite_port_lines(const char *path, const char *lines, int length)
{
    if (text_load(path) < 0) {
        if (file_missing(path))
            return file_replace_data(host_path(path), lines, static_cast<size_t>(length));
        return -1;
    }
    for (int i = text_buffer.count - 1; i >= 0; i--) {
        const TextLine &line = text_buffer.lines[i];
        if (names_board_device(line.start, line.length))
            text_delete_line(i);
    }
    // Every kept line ends with a newline, also an unended last one: an
    // empty entry after it makes the write-back end it.
    if (text_buffer.count > 0 && length == 0) {
        const TextLine &last = text_buffer.lines[text_buffer.count - 1];
        if (last.length > 0 && last.start[last.length - 1] != '\n' && text_append_line("") < 0) {
            text_close(0);
            return -1;
        }
    }
    char one[128];
    int at = 0;
    while (at < length) {
        const char *end = static_cast<const char *>(memchr(lines + at, '\n', static_cast<size_t>(length - at)));
        int n = end ? static_cast<int>(end - (lines + at)) + 1 : length - at;
        if (n >= static_cast<int>(sizeof one)) {
            text_close(0);
            return -1;
        }
        memcpy(one, lines + at, static_cast<size_t>(n));
        one[n] = '\0';
        if (text_append_line(one) < 0) {
            text_close(0);
            return -1;
        }
        at += n;
    }
    return text_close(1);
}

// Rewrites the getty lines of /etc/inittab and /etc/conf/init.d/kernel.
int write_login_entries()
{
    static char lines[PORT_LINES_MAX];
    int length = format_port_lines(lines, sizeof lines);
    if (length < 0)
        return -1;
    if (rewrite_port_lines(INITTAB_PATH, lines, length) < 0)
        return -1;
    return rewrite_port_lines(INIT_KERNEL_PATH, lines, length);
}

// True when text is a non-empty run of at most six decimal digits.
static bool is_major_number(const char *text)
{
    size_t n = strlen(text);
    if (n == 0 || n > 6)
        return false;
    for (size_t i = 0; i < n; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Replaces or deletes the driver's autopush entry.
void update_autopush_entry(AutopushMode mode)
{
    char path[64];
    snprintf(path, sizeof path, "%s/%s", MDEVICE_DIR, DRIVER_NAME);
    if (text_load(path) < 0)
        return;
    int index = text_find(0, DRIVER_NAME);
    char major[32] = "";
    if (index >= 0)
        text_get_field(index, 6, major, sizeof major);
    text_close(0);
    if (!is_major_number(major))
        return;

    if (text_load(CHAN_AP_PATH) < 0)
        return;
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
            return;
        }
    }
    text_close(1);
}
