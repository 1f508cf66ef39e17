// Reading the line error and modem-line change counts on the control node.
#include "system/driver_counts.h"

#include <cerrno>
#include <cstdio>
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

// Reads the state record of every board slot.
int read_board_states(BoardStateRecord &record)
{
    int rc = read_record(REQ_BOARD_STATES, &record, static_cast<int>(sizeof record));
    for (BoardStateEntry &b : record.board)
        b.reason[BOARD_REASON_SIZE - 1] = '\0';
    return rc;
}

// Why a board is dark.
bool board_dark_reason(int board, char *reason, int capacity)
{
    if (capacity > 0)
        reason[0] = '\0';
    BoardStateRecord record;
    if (board < 0 || board >= DRIVER_BOARDS || read_board_states(record) != 0 ||
        record.board[board].state != BOARD_DARK)
        return false;
    if (capacity > 0)
        snprintf(reason, static_cast<size_t>(capacity), "%s", record.board[board].reason);
    return true;
}
