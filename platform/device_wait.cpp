// How long a driver request waits for its answer: the bound of every
// request, and which drivers are known to be silent.
#include "platform/device_wait.h"

#include "platform/device_requests.h"

#include <time.h>

namespace {

// Drivers (by major) that left a request unanswered and have not answered
// one since: they are given only a short wait until they answer again, so
// that a screen asking several things of a stopped driver waits its bound
// once, not once for each.
bool silent_driver[4096];

// The wait for a driver known to be silent.
constexpr int SILENT_WAIT_MS = 200;

}  // namespace

// Milliseconds of the monotonic clock.
long long device_monotonic_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The longest wait for an answer of the driver of major.
int device_answer_wait_ms(int major, int timeout)
{
    // A time-out of 0 means the default of the target's streams (15 s).
    int ms = (timeout > 0 ? timeout : 15) * 1000;
    if (ms > DEVICE_ANSWER_BOUND_MS)
        ms = DEVICE_ANSWER_BOUND_MS;
    if (major >= 0 && major < 4096 && silent_driver[major] && ms > SILENT_WAIT_MS)
        ms = SILENT_WAIT_MS;
    return ms;
}

// Notes whether the driver of major answered.
void device_note_answer(int major, bool answered)
{
    if (major >= 0 && major < 4096)
        silent_driver[major] = !answered;
}
