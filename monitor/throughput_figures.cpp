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

// When a refresh falls and what it divides by.
RefreshTiming refresh_timing(int64_t now, int64_t previous_ms, int64_t schedule_ms, int interval)
{
    int64_t due = schedule_ms + interval * 1000LL;
    if (now >= due && now - due < REFRESH_LATE_MS)
        return {interval * 1000LL, due};
    return {now - previous_ms, now};
}

// The count and throughputs of one direction of one port.
PortRates port_rates(int64_t total, int64_t delta, int64_t divisor_ms, int64_t elapsed_ms)
{
    // Within the first second after a reset both divide by one second: the
    // figures of the refresh that comes with the reset are its counts.
    int64_t seconds = elapsed_ms / 1000;
    if (seconds < 1)
        seconds = 1;
    if (divisor_ms < 1000 && elapsed_ms < 1000)
        divisor_ms = 1000;
    if (divisor_ms < 1)
        divisor_ms = 1;
    PortRates r;
    r.count = total;
    r.interval = delta * 1000 / divisor_ms;
    r.average = total / seconds;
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
