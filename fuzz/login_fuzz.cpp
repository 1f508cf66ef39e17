// Fuzz target: the login entries and the autopush entry.  /etc/ttydefs,
// /etc/inittab, /etc/conf/init.d/kernel, the Master description and
// /etc/ap/chan.ap of any text (or missing) are read and rewritten for a
// configuration of any boards.  Checked: a rewrite replaces a file whole or
// leaves it alone; it ends with the boards' getty lines and keeps only lines
// of the old file, none naming a port device; the settings written read back
// the same; a second rewrite changes nothing; the autopush entry is there
// once after an installation and gone after a removal, the other entries
// kept in order.
//
// Input: ttydefs, inittab, init.d/kernel, Master and chan.ap, separated by
// NUL bytes, then (after a NUL) the configuration: which files are missing,
// how often inittab is doubled (a byte of 0xF8 + n: n times), the board types, the ports' settings and the
// autopush mode.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/boards.h"
#include "fuzz/fuzz_support.h"
#include "system/login.h"
#include "system/ports.h"
#include "system/registration.h"
#include "system/textbuf.h"
#include "system/workbuf.h"

namespace {

const char *const host_dirs[] = {"etc/conf/init.d", "etc/conf/mdevice.d", "etc/ap", nullptr};

const char TTYDEFS[] = "/etc/ttydefs";
const char INITTAB[] = "/etc/inittab";
const char INIT_KERNEL[] = "/etc/conf/init.d/kernel";
const char MASTER[] = "/etc/conf/mdevice.d/q7a8";
const char CHAN_AP[] = "/etc/ap/chan.ap";

// Largest inittab the doubling makes.
constexpr size_t INITTAB_LIMIT = 60000;

// The name of port p (0 to 7) of board b, with or without modem control.
std::string device_name(int b, int p, bool modem)
{
    char name[16];
    snprintf(name, sizeof name, "tty%c1%d", (modem ? "EFGH" : "efgh")[b], p + 1);
    return name;
}

// True when the line names one of the 64 port devices as a word of its own,
// as the rewrite and the readers of the settings take it.
bool names_port_device(const std::string &line)
{
    return names_port_node(line.data(), line.size());
}

// A line without its newline.
std::string bare(const std::string &line)
{
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

// True when every line of part is a line of whole, in the same order.
bool in_order_within(const std::vector<std::string> &part, const std::vector<std::string> &whole)
{
    size_t at = 0;
    for (const std::string &line : part) {
        while (at < whole.size() && bare(whole[at]) != bare(line))
            at++;
        if (at == whole.size())
            return false;
        at++;
    }
    return true;
}

// True for a label a getty line carries and gives back: not empty, printable,
// without blanks and without a device name's "tty".
bool plain_label(const char *label)
{
    if (label[0] == '\0' || strstr(label, "tty") != nullptr)
        return false;
    for (const char *c = label; *c; c++)
        if (*c <= ' ' || *c == 0x7F)
            return false;
    return true;
}

// The text of a label index of a port record.
const char *label_of(int index)
{
    return index >= 0 && index < getty_label_count ? getty_labels[index] : "";
}

// Checks one rewritten file against its old text and the getty lines.
void check_rewritten(const char *path, bool existed, const std::string &old, const std::string &lines)
{
    std::string now;
    FUZZ_CHECK(fuzz_get(path, now), "%s is gone after the rewrite", path);
    FUZZ_CHECK(now.size() >= lines.size() && now.compare(now.size() - lines.size(), lines.size(), lines) == 0,
               "%s does not end with the getty lines", path);
    std::vector<std::string> kept = fuzz_lines(std::string_view(now).substr(0, now.size() - lines.size()));
    FUZZ_CHECK(existed || kept.empty(), "%s was created with more than the getty lines", path);
    FUZZ_CHECK(in_order_within(kept, fuzz_lines(old)), "%s holds lines the old file did not have", path);
    for (const std::string &line : kept)
        FUZZ_CHECK(!names_port_device(line), "%s kept the port line \"%s\"", path, bare(line).c_str());
}

// The first field of a chan.ap line ("" for none).
std::string first_field(const std::string &line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos)
        return "";
    size_t j = line.find_first_of(" \t\n", i);
    return line.substr(i, j == std::string::npos ? std::string::npos : j - i);
}

// The major number update_autopush_entry takes from the Master text, or "".
std::string master_major(const std::string &master)
{
    std::vector<std::string> master_lines = fuzz_lines(master);
    if (master.size() > static_cast<size_t>(TEXT_MAX_FILE) || master_lines.size() > static_cast<size_t>(TEXT_MAX_LINES))
        return "";
    for (const std::string &line : master_lines) {
        if (line.find("q7a8") == std::string::npos)
            continue;
        std::vector<std::string> fields;
        size_t i = 0;
        while ((i = line.find_first_not_of(" \t", i)) != std::string::npos) {
            size_t j = line.find_first_of(" \t", i);
            std::string word = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
            size_t nl = word.find('\n');
            fields.push_back(word.substr(0, nl));
            i = j;
        }
        std::string major = fields.size() >= 6 ? fields[5] : "";
        if (major.empty() || major.size() > 6 || major.find_first_not_of("0123456789") != std::string::npos)
            return "";
        return major;
    }
    return "";
}

// Checks chan.ap after update_autopush_entry.
void check_autopush(const std::string &old, const std::string &major, bool install)
{
    std::string now;
    FUZZ_CHECK(fuzz_get(CHAN_AP, now), "chan.ap is gone");
    std::vector<std::string> before = fuzz_lines(old), after = fuzz_lines(now);
    std::vector<std::string> others_before, others_after;
    int entries = 0;
    for (const std::string &line : before)
        if (first_field(line) != major)
            others_before.push_back(bare(line));
    for (const std::string &line : after) {
        if (first_field(line) == major)
            entries++;
        else
            others_after.push_back(bare(line));
    }
    FUZZ_CHECK(others_before == others_after, "chan.ap lost or changed other entries");
    FUZZ_CHECK(entries == (install ? 1 : 0), "chan.ap holds %d entries of major %s", entries, major.c_str());
    if (install)
        FUZZ_CHECK(after.back() == "  " + major + "\t-1\t0\tldterm\tttcompat\n", "the new entry is not the last line");
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_host_init(host_dirs);
    std::vector<std::string_view> parts = fuzz_parts(data, size, 6);
    FuzzedDataProvider fdp(reinterpret_cast<const uint8_t *>(parts[5].data()), parts[5].size());

    const char *const paths[] = {TTYDEFS, INITTAB, INIT_KERNEL, MASTER, CHAN_AP};
    uint8_t missing = fdp.ConsumeIntegral<uint8_t>();
    // Doubling is rare: large files make a run slow.
    uint8_t doubling_byte = fdp.ConsumeIntegral<uint8_t>();
    int doublings = doubling_byte >= 0xF8 ? doubling_byte - 0xF8 : 0;
    std::string texts[5];
    for (int i = 0; i < 5; i++) {
        texts[i] = std::string(parts[static_cast<size_t>(i)]);
        if (i == 1)
            for (int d = 0; d < doublings && !texts[i].empty() && texts[i].size() <= INITTAB_LIMIT / 2; d++)
                texts[i] += texts[i];
        if (missing & (1 << i))
            fuzz_drop(paths[i]);
        else
            fuzz_put(paths[i], texts[i]);
    }
    bool inittab_there = !(missing & 2), kernel_there = !(missing & 4);

    uint32_t mark = work_mark();
    read_getty_labels();
    FUZZ_CHECK(getty_label_count >= 0 && getty_label_count <= MAX_GETTY_LABELS, "label count %d", getty_label_count);
    for (int i = 0; i < getty_label_count; i++)
        FUZZ_CHECK(strlen(getty_labels[i]) <= static_cast<size_t>(GETTY_LABEL_MAX), "label %d too long", i);

    set_config_defaults();
    for (int b = 0; b < MAX_BOARDS; b++)
        BoardConfig.boardType[b] = fdp.ConsumeIntegralInRange<uint16_t>(0, BOARD_TYPE_MAX);
    set_default_port_getty();
    read_port_getty();
    if (fdp.ConsumeBool()) {
        for (PortGetty &port : port_getty) {
            int top = getty_label_count > 0 ? getty_label_count - 1 : 0;
            port.nonmodem_label = fdp.ConsumeIntegralInRange<int>(0, top);
            port.modem_label = fdp.ConsumeIntegralInRange<int>(0, top);
            port.nonmodem_enabled = fdp.ConsumeBool();
            port.modem_enabled = fdp.ConsumeBool();
        }
    }
    bool install = fdp.ConsumeBool();
    FUZZ_CHECK(work_mark() == mark, "reading the login settings kept work-buffer space");

    static char lines_buffer[PORT_LINES_MAX];
    int length = format_port_lines(lines_buffer, sizeof lines_buffer);
    FUZZ_CHECK(length >= 0, "the getty lines do not fit");
    std::string lines(lines_buffer, static_cast<size_t>(length));

    int result = write_login_entries();
    FUZZ_CHECK(work_mark() == mark, "write_login_entries kept work-buffer space");
    std::string inittab_now, kernel_now;
    bool inittab_read = fuzz_get(INITTAB, inittab_now), kernel_read = fuzz_get(INIT_KERNEL, kernel_now);
    if (result != 0) {
        // Whole or not at all: each file is as it was or fully rewritten.
        if (inittab_read != inittab_there || (inittab_read && inittab_now != texts[1]))
            check_rewritten(INITTAB, inittab_there, texts[1], lines);
        if (kernel_read != kernel_there || (kernel_read && kernel_now != texts[2]))
            check_rewritten(INIT_KERNEL, kernel_there, texts[2], lines);
        return 0;
    }
    check_rewritten(INITTAB, inittab_there, texts[1], lines);
    check_rewritten(INIT_KERNEL, kernel_there, texts[2], lines);

    // What was written reads back.
    PortGetty written[MAX_PORTS];
    memcpy(written, port_getty, sizeof written);
    bool plain = true;
    for (const PortGetty &port : written)
        plain = plain && plain_label(label_of(port.nonmodem_label)) && plain_label(label_of(port.modem_label));
    set_default_port_getty();
    read_port_getty();
    for (int b = 0; b < MAX_BOARDS && plain; b++) {
        int type = BoardConfig.boardType[b];
        for (int p = 0; type != 0 && p < device_port_count(type); p++) {
            const PortGetty &want = written[b * PORTS_PER_BOARD + p], &got = port_getty[b * PORTS_PER_BOARD + p];
            FUZZ_CHECK(want.nonmodem_enabled == got.nonmodem_enabled && want.modem_enabled == got.modem_enabled,
                       "the login flags of %s do not read back", device_name(b, p, false).c_str());
            FUZZ_CHECK(strcmp(label_of(want.nonmodem_label), label_of(got.nonmodem_label)) == 0 &&
                           strcmp(label_of(want.modem_label), label_of(got.modem_label)) == 0,
                       "the labels of %s do not read back", device_name(b, p, false).c_str());
        }
    }
    memcpy(port_getty, written, sizeof written);

    // A second rewrite changes nothing.
    FUZZ_CHECK(write_login_entries() == 0, "the second rewrite failed");
    std::string again;
    FUZZ_CHECK(fuzz_get(INITTAB, again) && again == inittab_now, "a second rewrite changed /etc/inittab");
    FUZZ_CHECK(fuzz_get(INIT_KERNEL, again) && again == kernel_now, "a second rewrite changed init.d/kernel");

    // The autopush entry.
    std::string chan_old;
    bool chan_there = fuzz_get(CHAN_AP, chan_old);
    std::string major = (missing & 8) ? "" : master_major(texts[3]);
    update_autopush_entry(install ? AUTOPUSH_INSTALL : AUTOPUSH_REMOVE);
    FUZZ_CHECK(work_mark() == mark, "update_autopush_entry kept work-buffer space");
    std::string chan_now;
    bool chan_read = fuzz_get(CHAN_AP, chan_now);
    FUZZ_CHECK(chan_read == chan_there, "chan.ap appeared or vanished");
    if (!chan_there || major.empty()) {
        FUZZ_CHECK(chan_now == chan_old, "chan.ap changed without a major number in the Master description");
        return 0;
    }
    std::vector<std::string> chan_lines = fuzz_lines(chan_old);
    size_t others = 0;
    for (const std::string &line : chan_lines)
        others += first_field(line) != major;
    bool loadable = chan_old.size() <= static_cast<size_t>(TEXT_MAX_FILE) &&
                    chan_lines.size() <= static_cast<size_t>(TEXT_MAX_LINES);
    if (!loadable || (install && others >= static_cast<size_t>(TEXT_MAX_LINES))) {
        FUZZ_CHECK(chan_now == chan_old, "chan.ap changed although it could not take the update");
        return 0;
    }
    check_autopush(chan_old, major, install);
    std::string once = chan_now;
    update_autopush_entry(install ? AUTOPUSH_INSTALL : AUTOPUSH_REMOVE);
    FUZZ_CHECK(fuzz_get(CHAN_AP, chan_now) && chan_now == once, "a second autopush update changed chan.ap");
    return 0;
}
