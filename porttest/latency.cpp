// The distribution of a port's round trips (pure).
#include "porttest/latency.h"

#include <cstring>

#include "porttest/check.h"

// Empties a distribution.
void rtt_clear(RttDistribution &d)
{
    memset(&d, 0, sizeof d);
}

// Adds a round trip.
void rtt_add(RttDistribution &d, int64_t ms)
{
    if (ms < 0)
        ms = 0;
    if (d.count == 0 || ms < d.min)
        d.min = ms;
    if (ms > d.max)
        d.max = ms;
    d.sum += ms;
    d.count++;
    d.bucket[ms < RTT_BUCKETS - 1 ? ms : RTT_BUCKETS - 1]++;
}

// A quantile of the round trips.
int64_t rtt_quantile(const RttDistribution &d, int permille)
{
    if (d.count <= 0)
        return -1;
    // The rank of the probe wanted, 1 to count, rounded up.
    int64_t rank = (d.count * permille + 999) / 1000;
    if (rank < 1)
        rank = 1;
    int64_t seen = 0;
    for (int i = 0; i < RTT_BUCKETS - 1; i++) {
        seen += d.bucket[i];
        if (seen >= rank)
            return i < d.min ? d.min : i;
    }
    return d.max;
}

// Characters between two probes.
int probe_period(int data_bits)
{
    return data_bits == 7 ? 128 : 256;
}

// Characters before the first timed probe.
int64_t characters_for_a_probe(int data_bits)
{
    return probe_period(data_bits) + 2 * CHECK_WINDOW;
}
