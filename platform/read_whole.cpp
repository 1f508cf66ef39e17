// Reading a regular file whole.
#include "platform/read_whole.h"

#include <cerrno>
#include <unistd.h>

// Reads up to size bytes, retrying interrupted reads.
long read_up_to(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

// Reads a regular file to its end, refusing one larger than limit.
int read_whole(int fd, std::string &out, size_t limit, struct stat *status)
{
    out.clear();
    struct stat own;
    struct stat &st = status ? *status : own;
    if (fstat(fd, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    if (static_cast<size_t>(st.st_size) > limit) {
        errno = EFBIG;
        return -1;
    }
    // The file may change size while it is read: its end decides, the limit
    // refuses one grown past it.
    char buf[65536];
    for (;;) {
        long n = read_up_to(fd, buf, sizeof buf);
        if (n < 0) {
            int saved = errno;
            out.clear();
            errno = saved;
            return -1;
        }
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > limit) {
            out.clear();
            errno = EFBIG;
            return -1;
        }
        if (static_cast<size_t>(n) < sizeof buf)
            return 0;
    }
}
