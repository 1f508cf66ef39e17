// The ports ruvadiag reports on: the configured boards, the port names and
// the reading of the figures.
#include "diag/port_status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "config/tunables.h"
#include "diag/exit_status.h"
#include "platform/host.h"
#include "system/ports.h"
#include "system/workbuf.h"

const char *const line_error_names[LINE_ERROR_KINDS] = {"framing", "parity", "overrun", "break", "buffer_overrun"};
const char *const line_change_names[LINE_CHANGE_KINDS] = {"cts", "dsr", "dcd", "ri"};

namespace {

// The work buffer's failure, told on standard error.
int tell_work_failure(const char *text)
{
    diag_fail("%s", text);
    return 0;
}

// The work buffer's exit: a usage-class failure, never status 0.
void work_failure_exit()
{
    exit(DIAG_USAGE);
}

// The index named by board letter (e to h, either case), "1" and port digit.
int node_index(const char *name)
{
    if (strncmp(name, "tty", 3) != 0 || name[3] == '\0' || !strchr("efghEFGH", name[3]) || name[4] != '1' ||
        name[5] < '1' || name[5] > '8')
        return -1;
    int board = (name[3] | 0x20) - 'e';
    return board * PORTS_PER_BOARD + (name[5] - '1');
}

// The number of ports of board b as configured (0 for no board).
int board_ports(int board)
{
    int type = BoardConfig.boardType[board];
    if (type == 0)
        return 0;
    int n = device_port_count(type);
    return n < PORTS_PER_BOARD ? n : PORTS_PER_BOARD;
}

}  // namespace

// Reads the boards.
void load_boards()
{
    work_notice = tell_work_failure;
    work_exit = work_failure_exit;
    work_buffer_init();
    set_config_defaults();
    read_driver_config();
}

// Why no board is configured.
std::string no_boards_reason()
{
    struct stat st;
    std::string root = host_root();
    if (stat(root.empty() ? "/" : root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "no such host " + (root.empty() ? std::string("/") : root);
    if (host_stat(DRIVER_CONFIG_PATH, &st) != 0)
        return std::string("driver not installed (no ") + DRIVER_CONFIG_PATH + ")";
    return "no board is configured";
}

// The port a name names.
int parse_port_name(const char *name)
{
    size_t n = strlen(name);
    // board.port
    if (n == 3 && name[0] >= '1' && name[0] <= '4' && name[1] == '.' && name[2] >= '1' && name[2] <= '8')
        return (name[0] - '1') * PORTS_PER_BOARD + (name[2] - '1');
    if (n == 6)
        return node_index(name);
    // The device pair: the plain node, a slash, the modem node without "tty".
    if (n == 10 && name[6] == '/') {
        int index = node_index(name);
        char modem[8];
        if (index < 0)
            return -1;
        snprintf(modem, sizeof modem, "%c1%c", 'E' + index / PORTS_PER_BOARD, '1' + index % PORTS_PER_BOARD);
        return name[3] >= 'e' && strcmp(name + 7, modem) == 0 ? index : -1;
    }
    return -1;
}

// Checks that the configured boards have the port.
bool port_configured(int index, std::string *why)
{
    int board = index / PORTS_PER_BOARD, port = index % PORTS_PER_BOARD;
    int ports = board_ports(board);
    char text[96];
    if (ports == 0)
        snprintf(text, sizeof text, "board %d is not configured", board + 1);
    else if (port >= ports)
        snprintf(text, sizeof text, "board %d has %d ports", board + 1, ports);
    else
        return true;
    *why = text;
    return false;
}

// Every port of the configured boards.
int configured_ports(int *indexes)
{
    int count = 0;
    for (int b = 0; b < MAX_BOARDS; b++)
        for (int p = 0; p < board_ports(b); p++)
            indexes[count++] = b * PORTS_PER_BOARD + p;
    return count;
}

// Reads the figures of the ports.
int read_diag_ports(const int *indexes, int count, bool users, DiagPort *ports, std::string *why)
{
    if (count > MAX_PORTS)
        count = MAX_PORTS;
    DriverFigures figures;
    if (read_driver_figures(figures) != 0) {
        *why = errno == ETIME ? "driver not answering"
                              : std::string("cannot open the driver's control node /dev/q7a8: ") + strerror(errno);
        return -1;
    }
    const char *pairs[MAX_PORTS];
    PortReading readings[MAX_PORTS];
    bool opened[MAX_PORTS];
    for (int i = 0; i < count; i++) {
        DiagPort &d = ports[i];
        d = DiagPort{};
        d.index = indexes[i];
        port_pair_name(d.index / PORTS_PER_BOARD, d.index % PORTS_PER_BOARD, d.pair, sizeof d.pair);
        pairs[i] = d.pair;
        // The counters record has no mark of the ports it gives: the state
        // record tells which are live (a dark board's are not, not 0).
        bool live = !figures.states_known || (figures.states.known >> d.index & 1u);
        d.counts_known = figures.counters_known && live;
        if (d.counts_known) {
            d.received = figures.counters.received[d.index];
            d.transmitted = figures.counters.transmitted[d.index];
        }
        d.errors_known = figures.errors_known && (figures.errors.known >> d.index & 1u);
        if (d.errors_known) {
            memcpy(d.errors, figures.errors.counts[d.index], sizeof d.errors);
            memcpy(d.changes, figures.errors.changes[d.index], sizeof d.changes);
        }
    }
    // A port no program has open is read from the driver's record: opening
    // it would raise its DTR and RTS, which its far end sees.  A port another
    // program has open is read on its node (its lines stay as they are: the
    // other program keeps them up); so is every port of a driver without the
    // record.
    const char *rest[MAX_PORTS];
    int at[MAX_PORTS], left = 0;
    for (int i = 0; i < count; i++) {
        int g = ports[i].index;
        bool given = figures.states_known && (figures.states.known >> g & 1u);
        if (given && figures.states.port[g].open == 0) {
            ports[i].opened = true;
            port_reading_of_state(figures.states.port[g], ports[i].reading);
            continue;
        }
        rest[left] = pairs[i];
        at[left++] = i;
    }
    read_ports(rest, left, users && !figures.states_known, readings, opened);
    for (int k = 0; k < left; k++) {
        DiagPort &d = ports[at[k]];
        d.opened = opened[k];
        d.reading = readings[k];
        if (figures.states_known && opened[k] && users) {
            d.reading.users_known = true;
            d.reading.in_use = true;
        }
    }
    return 0;
}

// True when every port was read.
bool all_ports_read(const DiagPort *ports, int count)
{
    for (int i = 0; i < count; i++)
        if (!ports[i].opened || ports[i].reading.driver_silent)
            return false;
    return true;
}
