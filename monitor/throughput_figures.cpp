// The arithmetic of the port monitor's figures and the text of its time line.
#include "monitor/throughput_figures.h"

#include <cstdio>

#include "config/boards.h"

// The signed 32-bit difference of two counts.
int32_t counter_delta(uint32_t now, uint32_t then)
{
    return static_cast<int32_t>(now - then);
}

// Adds what was counted between two readings to the total.
bool counter_advance(int64_t &total, uint32_t previous, uint32_t current)
{
    int32_t delta = counter_delta(current, previous);
    if (delta < 0)
        return false;
    total += delta;
    return true;
}

// The count and throughputs of one direction of one port.
PortRates port_rates(int64_t total, int64_t delta, int64_t span_ms, int64_t elapsed_ms)
{
    // Within the first second after a reset both divide by one second: the
    // figures of the refresh that comes with the reset are its counts.
    if (elapsed_ms < 1000)
        elapsed_ms = 1000;
    if (span_ms < 1000 && elapsed_ms == 1000)
        span_ms = 1000;
    if (span_ms < 1)
        span_ms = 1;
    PortRates r;
    r.count = total;
    r.interval = delta * 1000 / span_ms;
    r.average = total * 1000 / elapsed_ms;
    return r;
}

// Formats the time line.
int format_time_line(char *buffer, int capacity, long elapsed, int board, int type, int interval)
{
    if (elapsed < 0)
        elapsed = 0;
    const char *name = type >= 0 && type <= BOARD_TYPE_MAX ? board_type_names[type] : board_type_names[0];
    char board_text[48];
    snprintf(board_text, sizeof board_text, " Board #%d Type: %s", board + 1, name);
    int n = snprintf(buffer, static_cast<size_t>(capacity), "Time[%02ld:%02ld:%02ld] %-30s Interval %d sec <+/->",
                     elapsed / 3600, (elapsed / 60) % 60, elapsed % 60, board_text, interval);
    if (n < 0)
        n = 0;
    return n < capacity ? n : capacity - 1;
}
