// The round trips of a port's probes in a run of the port test, kept as a
// distribution: how many took each whole millisecond up to
// RTT_BUCKETS - 1, and how many took longer, so that a run of any length
// keeps them in the same room.  The minimum and maximum are exact; the
// median and the 99th percentile are exact to the millisecond below
// RTT_BUCKETS - 1 milliseconds, and the maximum beyond.
#pragma once

#include <cstdint>

constexpr int RTT_BUCKETS = 2048;

struct RttDistribution {
    int64_t count;  // probes that came back
    int64_t min, max, sum;
    int32_t bucket[RTT_BUCKETS];  // probes of i milliseconds; the last: of that or more
};

// Empties a distribution.
void rtt_clear(RttDistribution &d);

// Adds a round trip of ms milliseconds (a negative one counts as 0).
void rtt_add(RttDistribution &d, int64_t ms);

// The smallest round trip that at least permille / 1000 of the probes did
// not exceed (500: the median, 990: the 99th percentile); -1 without probes.
int64_t rtt_quantile(const RttDistribution &d, int permille);
