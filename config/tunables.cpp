// The driver's tunables file: generated whole from BoardConfig, read back by
// marker strings through the text buffer.
#include "config/tunables.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/boards.h"
#include "platform/file_replace.h"
#include "platform/host.h"
#include "system/textbuf.h"

const char *const DRIVER_CONFIG_PATH = "/etc/conf/pack.d/q7a8/space.c";

namespace {

// Longest line the reader looks at; the rest of a longer line is not read.
const int LINE_MAX_READ = 512;

}  // namespace

// The text being formatted.
struct Formatter {
    char *buffer;
    size_t capacity;
    size_t length;
    bool overflow;
};

namespace {

// Appends formatted text, noting when it does not fit.
void put(Formatter &f, const char *format, ...)
{
    if (f.overflow)
        return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(f.buffer + f.length, f.capacity - f.length, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= f.capacity - f.length) {
        f.overflow = true;
        return;
    }
    f.length += static_cast<size_t>(n);
}

const char *const define_lines[] = {
    "#define MaxCard\t\t4\n",       "#define MaxPort\t\t32\n",       "#define ON\t\t1\n",
    "#define OFF\t\t0\n",           "#define Q7A8_BOARD\t\t1\n",     "#define Q7A4_BOARD\t\t2\n",
    "#define QJ7A4K_BOARD\t\t6\n",  "#define Q7A8PCI_BOARD\t\t7\n",  "#define Q7A4PCI_BOARD\t\t8\n",
    "#define QN7A2_BOARD\t\t9\n",   "#define QN7A4V_BOARD\t\t13\n",  "#define QN7A8V_BOARD\t\t14\n",
    "#define QN7C2V_BOARD\t\t15\n", "#define QN7C4V_BOARD\t\t16\n",  "#define QN7A4KV_BOARD\t\t17\n",
    "#define QN7E8V_BOARD\t\t18\n", "#define QN7A2VL_BOARD\t\t19\n", "#define QN7A2V_BOARD\t\t20\n",
};

// Writes one per-port array: its header, four rows of eight values and "};".
void put_port_array(Formatter &f, const char *header, const uint8_t *values, bool flow_words)
{
    put(f, "%s\n", header);
    for (int b = 0; b < MAX_BOARDS; b++) {
        put(f, "\t\t\t");
        for (int p = 0; p < PORTS_PER_BOARD; p++) {
            int v = values[b * PORTS_PER_BOARD + p];
            bool last = b == MAX_BOARDS - 1 && p == PORTS_PER_BOARD - 1;
            if (flow_words)
                put(f, "%s", v ? "ON" : "OFF");
            else
                put(f, "%d", v);
            if (!last)
                put(f, ", ");
        }
        put(f, "\n");
    }
    put(f, "};\n");
}

}  // namespace

// Formats the whole tunables file from BoardConfig.
int format_driver_config(char *buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return -1;
    Formatter f = {buffer, capacity, 0, false};
    const BoardConfigRecord &c = BoardConfig;
    for (const char *line : define_lines)
        put(f, "%s", line);
    put(f, "unsigned short\tq7a8_baseAddr[MaxCard] = {0x%X, 0x%X, 0x%X, 0x%X};\n", c.baseAddr[0], c.baseAddr[1],
        c.baseAddr[2], c.baseAddr[3]);
    put(f, "int\t\tq7a8_irq[MaxCard] = {%d, %d, %d, %d};\n", c.irq[0], c.irq[1], c.irq[2], c.irq[3]);
    put_port_array(f, "char\t\tq7a8_RTSCTSflow[MaxPort] = {", c.RTSCTSflow, true);
    put(f, "typedef struct q7a8_pci_devinfo {\n");
    put(f, "\tunsigned short BusNum;\n");
    put(f, "\tunsigned short DevNum;\n");
    put(f, "}Q7A8_PCI_DevInfo;\n");
    put(f, "Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{%d,%d},{%d,%d},{%d,%d},{%d,%d}};\n", c.PciInfo[0].BusNum,
        c.PciInfo[0].DevNum, c.PciInfo[1].BusNum, c.PciInfo[1].DevNum, c.PciInfo[2].BusNum, c.PciInfo[2].DevNum,
        c.PciInfo[3].BusNum, c.PciInfo[3].DevNum);
    put(f, "unsigned short\tq7a8_boardType[MaxCard]={%d,%d,%d,%d};\n", c.boardType[0], c.boardType[1], c.boardType[2],
        c.boardType[3]);
    put(f, "unsigned char\tq7a8_HighBaudrate[MaxCard]={%d,%d,%d,%d};\n", c.HighBaudrate[0], c.HighBaudrate[1],
        c.HighBaudrate[2], c.HighBaudrate[3]);
    put_port_array(f, "unsigned char\t\tq7a8_RxFifo[MaxPort] = {", c.RxFifo, false);
    put_port_array(f, "unsigned char\t\tq7a8_TxFifo[MaxPort] = {", c.TxFifo, false);
    if (f.overflow)
        return -1;
    return static_cast<int>(f.length);
}

// Writes the tunables file whole.
int write_driver_config()
{
    static char text[DRIVER_CONFIG_MAX];
    int length = format_driver_config(text, sizeof text);
    if (length < 0)
        return -1;
    return file_replace_data(DRIVER_CONFIG_PATH, text, static_cast<size_t>(length));
}

namespace {

// Reads up to max integers separated by exactly one character each (plus any
// blanks before a number), as scanf's "%i%*c%i..." or "%d%*c%d..." would;
// c_notation accepts 0x and 0 prefixes.  Returns how many were read.
int scan_values(const char *text, bool c_notation, long *values, int max)
{
    const char *p = text;
    int n = 0;
    while (n < max) {
        if (n > 0) {
            if (*p == '\0')
                break;
            p++;
        }
        char *end = nullptr;
        long v = strtol(p, &end, c_notation ? 0 : 10);
        if (end == p)
            break;
        values[n++] = v;
        p = end;
    }
    return n;
}

// Copies the text between the first "{" of line and the next "}" (or the
// line's end) into inner; false when the line has no "{".
bool brace_contents(const char *line, char *inner, size_t capacity)
{
    const char *open = strchr(line, '{');
    if (open == nullptr)
        return false;
    open++;
    size_t length = strcspn(open, "}");
    if (length >= capacity)
        length = capacity - 1;
    memcpy(inner, open, length);
    inner[length] = '\0';
    return true;
}

// Reads the brace contents of a line as up to four numbers; returns how many.
int read_four(int line, bool c_notation, long values[4])
{
    char text[LINE_MAX_READ];
    char inner[LINE_MAX_READ];
    if (text_get_line(line, text, sizeof text) < 0 || !brace_contents(text, inner, sizeof inner))
        return 0;
    return scan_values(inner, c_notation, values, 4);
}

// Reads the PCI pairs of the q7a8_PciInfo line into BoardConfig.
void read_pci_line(int line)
{
    char text[LINE_MAX_READ];
    if (text_get_line(line, text, sizeof text) < 0)
        return;
    const char *p = strstr(text, "{{");
    if (p == nullptr)
        return;
    p++;
    for (int b = 0; b < MAX_BOARDS; b++) {
        p = strchr(p, '{');
        if (p == nullptr)
            return;
        p++;
        size_t length = strcspn(p, "}");
        char group[LINE_MAX_READ];
        memcpy(group, p, length);
        group[length] = '\0';
        p += length;
        long pair[2];
        int n = scan_values(group, false, pair, 2);
        if (n > 0)
            BoardConfig.PciInfo[b].BusNum = static_cast<uint16_t>(pair[0]);
        if (n > 1)
            BoardConfig.PciInfo[b].DevNum = static_cast<uint16_t>(pair[1]);
    }
}

// Reads the four rows after a per-port array header into values.
void read_port_rows(int header, uint8_t *values)
{
    for (int b = 0; b < MAX_BOARDS; b++) {
        char text[LINE_MAX_READ];
        if (text_get_line(header + 1 + b, text, sizeof text) < 0)
            return;
        long row[PORTS_PER_BOARD];
        int n = scan_values(text, false, row, PORTS_PER_BOARD);
        for (int p = 0; p < n; p++)
            values[b * PORTS_PER_BOARD + p] = static_cast<uint8_t>(row[p]);
    }
}

}  // namespace

// Reads one board's flow-control words from a line of the text buffer.
void read_rtscts_row(int line, int board)
{
    if (board < 0 || board >= MAX_BOARDS)
        return;
    for (int field = 1; field <= PORTS_PER_BOARD; field++) {
        char word[LINE_MAX_READ];
        word[0] = '\0';
        int length = text_get_field(line, field, word, sizeof word);
        if (length < 0)
            return;
        if (length > 0 && word[length - 1] == ',')
            word[--length] = '\0';
        if (length == 0)
            continue;
        uint8_t value = 0;
        if (length != 3)
            value = strncmp(word, "ON", static_cast<size_t>(length)) == 0 && length <= 2 ? 1 : 0;
        BoardConfig.RTSCTSflow[board * PORTS_PER_BOARD + field - 1] = value;
    }
}

namespace {

// Reads the tunables file into BoardConfig as far as it can be read.
void read_loaded_config()
{
    char text[LINE_MAX_READ];
    long v[4];

    int line = text_find(0, "MaxCard");
    if (line < 0 || text_get_line(line, text, sizeof text) < 0)
        return;
    const char *digit = strpbrk(text, "0123456789");
    if (digit == nullptr || *digit == '2')
        return;

    line = text_find(0, "unsigned short");
    if (line < 0)
        return;
    int n = read_four(line, true, v);
    for (int b = 0; b < n; b++)
        BoardConfig.baseAddr[b] = static_cast<uint16_t>(v[b]);

    line = text_find(0, "irq");
    if (line < 0)
        return;
    n = read_four(line, false, v);
    for (int b = 0; b < n; b++)
        BoardConfig.irq[b] = static_cast<int32_t>(v[b]);

    for (int b = 0; b < MAX_BOARDS; b++) {
        line = text_find(line + 1, "O");
        if (line < 0)
            break;
        read_rtscts_row(line, b);
    }

    line = text_find(0, "q7a8_PciInfo");
    if (line < 0)
        return;
    read_pci_line(line);

    line = text_find(0, "q7a8_boardType");
    if (line < 0)
        return;
    n = read_four(line, false, v);
    for (int b = 0; b < n; b++)
        BoardConfig.boardType[b] = static_cast<uint16_t>(v[b]);

    line = text_find(0, "q7a8_HighBaudrate");
    if (line < 0)
        return;
    n = read_four(line, false, v);
    for (int b = 0; b < n; b++)
        BoardConfig.HighBaudrate[b] = static_cast<uint8_t>(v[b]);

    line = text_find(0, "q7a8_RxFifo");
    if (line < 0)
        return;
    read_port_rows(line, BoardConfig.RxFifo);

    line = text_find(0, "q7a8_TxFifo");
    if (line < 0)
        return;
    read_port_rows(line, BoardConfig.TxFifo);
}

}  // namespace

// Loads the tunables file, reads it into BoardConfig and drops the buffer.
void read_driver_config()
{
    if (text_load(DRIVER_CONFIG_PATH) < 0)
        return;
    read_loaded_config();
    text_close(0);
}
