// Reading the driver's figures: the control node's board-wide records and
// one port's node.
#include "monitor/port_figures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "platform/host.h"
#include "platform/termio.h"

namespace {

// The control node of the driver.
constexpr const char CONTROL_NODE[] = "/dev/q7a8";

// The speed codes of the termio layer and their rates.
struct SpeedRate {
    uint32_t code;
    int32_t rate;
};

const SpeedRate speed_rates[] = {
    {TIO_B0, 0},           {TIO_B50, 50},       {TIO_B75, 75},         {TIO_B110, 110},       {TIO_B134, 134},
    {TIO_B150, 150},       {TIO_B200, 200},     {TIO_B300, 300},       {TIO_B600, 600},       {TIO_B1200, 1200},
    {TIO_B1800, 1800},     {TIO_B2400, 2400},   {TIO_B4800, 4800},     {TIO_B9600, 9600},     {TIO_B19200, 19200},
    {TIO_B38400, 38400},   {TIO_B57600, 57600}, {TIO_B115200, 115200}, {TIO_B230400, 230400}, {TIO_B460800, 460800},
    {TIO_B921600, 921600},
};

// Issues a one-integer port request into value; false when it was refused
// or not answered (silent set for the latter).
bool port_value(int fd, int command, int32_t &value, bool &silent)
{
    value = 0;
    if (device_request(fd, command, 0, static_cast<int>(sizeof value), &value) >= 0)
        return true;
    if (errno == ETIME)
        silent = true;
    value = 0;
    return false;
}

// Closes a descriptor of device_open keeping errno.
void close_keeping_errno(int fd)
{
    int saved = errno;
    device_close(fd);
    errno = saved;
}

}  // namespace

// Reads the driver's port counters.
int read_port_counters(PortCounters &record)
{
    int fd = device_open(host_path(CONTROL_NODE).c_str(), O_RDWR);
    if (fd < 0)
        return -1;
    PortCounters reply = record;
    int rc = 0;
    if (device_request(fd, REQ_PORT_COUNTERS, 0, static_cast<int>(sizeof reply), &reply) >= 0)
        record = reply;
    else if (errno == ETIME)
        rc = -1;
    close_keeping_errno(fd);
    return rc;
}

// Reads the board-wide figures on one opening of the control node.
int read_driver_figures(DriverFigures &figures)
{
    figures = DriverFigures{};
    int fd = device_open(host_path(CONTROL_NODE).c_str(), O_RDWR);
    if (fd < 0)
        return -1;
    int rc = 0;
    figures.counters_known =
        device_request(fd, REQ_PORT_COUNTERS, 0, static_cast<int>(sizeof figures.counters), &figures.counters) >= 0;
    if (!figures.counters_known) {
        figures.counters = PortCounters{};
        if (errno == ETIME)
            rc = -1;
    }
    if (rc == 0) {
        figures.errors_known =
            device_request(fd, REQ_LINE_ERRORS, 0, static_cast<int>(sizeof figures.errors), &figures.errors) >= 0;
        if (!figures.errors_known) {
            figures.errors = LineErrorRecord{};
            if (errno == ETIME)
                rc = -1;
        }
    }
    if (rc == 0) {
        figures.states_known =
            device_request(fd, REQ_PORT_STATES, 0, static_cast<int>(sizeof figures.states), &figures.states) >= 0;
        if (!figures.states_known) {
            figures.states = PortStateRecord{};
            if (errno == ETIME)
                rc = -1;
        }
    }
    close_keeping_errno(fd);
    return rc;
}

// The reading of a port no program has open, from the driver's record.
void port_reading_of_state(const PortStateEntry &state, PortReading &reading)
{
    reading = PortReading{};
    reading.settings_known = true;
    reading.cflag = state.cflag;
    reading.lines_known = true;
    reading.lines = static_cast<int32_t>(state.lines);
    reading.input_known = true;
    reading.input = 0;
    reading.output_known = true;
    reading.output = static_cast<int32_t>(state.output_queue);
    reading.modem_known = true;
    reading.modem = static_cast<int32_t>(state.modem_out);
    reading.users_known = true;
    reading.in_use = state.open != 0;
}

// The host path of one of the port's nodes.
bool port_node_path(const char *device_pair, bool modem, char *path, int capacity)
{
    char node[7];
    int n = 0;
    while (n < 6 && device_pair[n] != '\0' && device_pair[n] != ' ')
        n++;
    if (n != 6 || strncmp(device_pair, "tty", 3) != 0)
        return false;
    memcpy(node, device_pair, 6);
    node[6] = '\0';
    for (int i = 3; i < 6; i++)
        if (node[i] == '/' || node[i] == '.')
            return false;
    if (modem && node[3] >= 'a' && node[3] <= 'z')
        node[3] = static_cast<char>(node[3] - 'a' + 'A');
    int written = snprintf(path, static_cast<size_t>(capacity), "/dev/%s", node);
    return written > 0 && written < capacity;
}

// Opens the port's node without modem control, or its modem node.
int open_port_node(const char *device_pair)
{
    char path[32];
    int fd = -1;
    for (bool modem : {false, true}) {
        if (port_node_path(device_pair, modem, path, sizeof path))
            fd = device_open(host_path(path).c_str(), O_RDWR | TIO_O_NDELAY);
        if (fd >= 0)
            break;
    }
    return fd;
}

namespace {

// Reads the node fd of a port.
void read_open_port(int fd, PortReading &reading)
{
    TermModes modes{};
    if (term_get(fd, modes) == 0) {
        reading.settings_known = true;
        reading.cflag = modes.cflag;
    }
    bool &silent = reading.driver_silent;
    reading.lines_known = port_value(fd, REQ_LINE_STATUS, reading.lines, silent);
    reading.input_known = port_value(fd, REQ_INPUT_QUEUE, reading.input, silent);
    reading.output_known = port_value(fd, REQ_OUTPUT_QUEUE, reading.output, silent);
    reading.modem_known = port_value(fd, REQ_MODEM_OUT, reading.modem, silent);
}

}  // namespace

// Reads one port's node.
int read_port(const char *device_pair, bool users, PortReading &reading)
{
    bool opened = false;
    return read_ports(&device_pair, 1, users, &reading, &opened) == 1 ? 0 : -1;
}

// Reads the nodes of several ports.
int read_ports(const char *const *device_pairs, int count, bool users, PortReading *readings, bool *opened)
{
    if (count > MAX_PORTS)
        count = MAX_PORTS;
    uint64_t ids[MAX_PORTS] = {};
    int read = 0;
    for (int i = 0; i < count; i++) {
        readings[i] = PortReading{};
        int fd = open_port_node(device_pairs[i]);
        opened[i] = fd >= 0;
        if (fd < 0)
            continue;
        read++;
        read_open_port(fd, readings[i]);
        ids[i] = device_identity(fd);
        device_close(fd);
    }
    if (users && read > 0) {
        bool in_use[MAX_PORTS] = {};
        device_users_by_identity(ids, count, in_use);
        for (int i = 0; i < count; i++) {
            readings[i].users_known = opened[i];
            readings[i].in_use = opened[i] && in_use[i];
        }
    }
    return read;
}

// The rate of the speed code in cflag.
int32_t line_rate(uint32_t cflag)
{
    for (const SpeedRate &s : speed_rates)
        if ((cflag & TIO_CBAUD) == s.code)
            return s.rate;
    return -1;
}

// The frame of cflag as "8N1".
void line_frame(uint32_t cflag, char *frame)
{
    uint32_t size = cflag & TIO_CSIZE;
    frame[0] = size == TIO_CS5 ? '5' : size == TIO_CS6 ? '6' : size == TIO_CS7 ? '7' : '8';
    frame[1] = !(cflag & TIO_PARENB) ? 'N' : (cflag & TIO_PARODD) ? 'O' : 'E';
    frame[2] = (cflag & TIO_CSTOPB) ? '2' : '1';
    frame[3] = '\0';
}
