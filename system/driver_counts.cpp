// Reading the line error and modem-line change counts on the control node.
#include "system/driver_counts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

#include "platform/host.h"
#include "system/ports.h"

namespace {

// Issues a control request of every port into record (size bytes, zeroed
// when it fails).
int read_record(int command, void *record, int size)
{
    memset(record, 0, static_cast<size_t>(size));
    int fd = device_open(host_path(std::string("/dev/") + DRIVER_NAME).c_str(), O_RDWR);
    if (fd < 0)
        return -1;
    int rc = device_request(fd, command, 0, size, record) >= 0 ? 0 : -1;
    int saved = errno;
    if (rc != 0)
        memset(record, 0, static_cast<size_t>(size));
    device_close(fd);
    errno = saved;
    return rc;
}

}  // namespace

// Reads the line error record of every port.
int read_line_errors(LineErrorRecord &record)
{
    return read_record(REQ_LINE_ERRORS, &record, static_cast<int>(sizeof record));
}

// Reads the state record of every port.
int read_port_states(PortStateRecord &record)
{
    return read_record(REQ_PORT_STATES, &record, static_cast<int>(sizeof record));
}
