// The probes of a run of the port test, and their round trips.
//
// A port's probe is the byte 0 of its pattern, sent once every
// probe_period characters; the first of them arrives before its receiver
// has found the pattern's step (porttest/check.h) and is not timed, so a
// port times its first probe once it has sent a period and the receiver's
// window more.
//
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

// Characters between two probes of a pattern of data_bits (7 or 8): 128 or 256.
int probe_period(int data_bits);

// Characters a port sends before its first timed probe has gone.
int64_t characters_for_a_probe(int data_bits);
