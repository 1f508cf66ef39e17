// Waiting for the keyboard with select(): the keys themselves are read by the
// window kit afterwards.
#include "monitor/keywait.h"

#include <sys/select.h>

#include "screen/keyboard.h"
#include "screen/terminal.h"

// Waits for keyboard input or the end of the time.
int wait_key_input(int seconds)
{
    return wait_key_input_ms(seconds * 1000);
}

// Waits for keyboard input or the end of the time, in milliseconds.
int wait_key_input_ms(int ms)
{
    if (key_fd < 0 || key_fd >= FD_SETSIZE)
        return 0;
    if (ms < 0)
        ms = 0;
    fd_set read_set;
    FD_ZERO(&read_set);
    FD_SET(key_fd, &read_set);
    struct timeval limit;
    limit.tv_sec = ms / 1000;
    limit.tv_usec = (ms % 1000) * 1000;
    return select(key_fd + 1, &read_set, nullptr, nullptr, &limit) > 0 ? 1 : 0;
}
