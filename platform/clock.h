// The monotonic clock: elapsed time that no change of the date moves.
#pragma once

#include <cstdint>

// Milliseconds of the monotonic clock since an arbitrary start.
int64_t clock_ms();
