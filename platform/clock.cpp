// The monotonic clock.
#include "platform/clock.h"

#include <ctime>

// Milliseconds of CLOCK_MONOTONIC.
int64_t clock_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
