// Reading the line error and modem-line change counts on the control node.
#include "system/driver_counts.h"

#include <cerrno>
#include <fcntl.h>
#include <string>

#include "platform/host.h"
#include "system/ports.h"

// Reads the line error record of every port.
int read_line_errors(LineErrorRecord &record)
{
    record = LineErrorRecord{};
    int fd = device_open(host_path(std::string("/dev/") + DRIVER_NAME).c_str(), O_RDWR);
    if (fd < 0)
        return -1;
    int rc = device_request(fd, REQ_LINE_ERRORS, 0, static_cast<int>(sizeof record), &record) >= 0 ? 0 : -1;
    int saved = errno;
    if (rc != 0)
        record = LineErrorRecord{};
    device_close(fd);
    errno = saved;
    return rc;
}
