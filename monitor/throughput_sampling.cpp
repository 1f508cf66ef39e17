// The port monitor's engine: the readings of the driver's counters and line
// error counts, the reset and the sampling of the figures, and the texts they
// put into the cells; nothing here draws.
#include "monitor/throughput_sampling.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "monitor/cell_text.h"
#include "monitor/throughput_figures.h"
#include "platform/clock.h"
#include "system/ports.h"

MonitorState throughput;

namespace {

// What a cell of a row beyond the board's ports shows, by cell width.
const char *dash_text(int width)
{
    return width == 10 ? " -------- " : " ------ ";
}

// Message when the control node cannot be opened.
constexpr const char CONTROL_FAILURE[] = "Open /dev/q7a8 failure!";

// Message when the driver does not answer within the bound of a request.
constexpr const char DRIVER_SILENT[] = "driver not answering";

// Reads the counters into record; false when the driver cannot be reached.
// The first reading that finds no driver (again after it answered once more)
// is to be told to the user.
bool read_counters(PortCounters &record)
{
    if (read_port_counters(record) == 0) {
        throughput.counters_failed = false;
        return true;
    }
    if (!throughput.counters_failed) {
        throughput.tell_failure = true;
        throughput.failure = errno == ETIME ? DRIVER_SILENT : CONTROL_FAILURE;
    }
    throughput.counters_failed = true;
    return false;
}

// Takes record as the new base: every figure back to 0, the clock started
// again at now.
void start_figures(const PortCounters &record, int64_t now)
{
    throughput.base = record;
    throughput.previous = record;
    throughput.current = record;
    memset(throughput.received, 0, sizeof throughput.received);
    memset(throughput.transmitted, 0, sizeof throughput.transmitted);
    throughput.reset_ms = now;
    throughput.previous_ms = now;
    throughput.schedule_ms = now;
}

// Writes a line error count into a cell: the count since the reset, and
// when it grew in the interval " +N" after it, right-aligned; the change
// is left out where both do not fit.
void set_error_cell(char *cell, int width, int64_t count, int64_t delta)
{
    char text[48];
    if (delta > 0)
        snprintf(text, sizeof text, "%lld +%lld", static_cast<long long>(count), static_cast<long long>(delta));
    if (delta <= 0 || static_cast<int>(strlen(text)) > width)
        snprintf(text, sizeof text, "%lld", static_cast<long long>(count));
    set_right(cell, width, text);
}

// Reads the line error counts of every port from the control node into
// readings of the shown board's ports; a port the driver gives none for, or
// every port when it cannot be asked or refuses, is not known.
void read_errors(ErrorReading readings[PORTS_PER_BOARD])
{
    LineErrorRecord record{};
    bool ok = read_line_errors(record) == 0;
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        int i = throughput.board * PORTS_PER_BOARD + p;
        readings[p] = ErrorReading{};
        readings[p].known = ok && p < throughput.ports && (record.known >> i & 1u);
        if (readings[p].known)
            memcpy(readings[p].count, record.counts[i], sizeof readings[p].count);
    }
}

// Takes the line error counts of the shown board's ports as the new base.
void reset_errors()
{
    read_errors(throughput.error_base);
    for (int p = 0; p < PORTS_PER_BOARD; p++)
        throughput.error_prev[p] = throughput.error_base[p];
}

// Reads the line error counts of the shown board's ports; fills the figure
// columns from them when they are shown.  A port whose driver refuses the
// request shows "n/a"; the first reading it gives after that, or one whose
// counts went back (the driver started again), is its new base.
void sample_errors()
{
    ErrorReading readings[PORTS_PER_BOARD];
    read_errors(readings);
    for (int p = 0; p < throughput.ports; p++) {
        ErrorReading cur = readings[p];
        ErrorReading &base = throughput.error_base[p];
        ErrorReading &prev = throughput.error_prev[p];
        bool back = false;
        for (int k = 0; k < LINE_ERROR_KINDS; k++)
            back = back || (cur.known && prev.known && counter_delta(cur.count[k], prev.count[k]) < 0);
        if (cur.known && (!base.known || back))
            base = prev = cur;
        if (cur.known && !prev.known)
            prev = cur;
        if (throughput.show_errors && !throughput.dark) {
            int64_t all = 0;
            for (int k = 0; k < LINE_ERROR_KINDS; k++) {
                char *cell = throughput.cell[k + 1][p];
                int width = column_widths[k + 1];
                if (!cur.known) {
                    set_cell(cell, width, width == 10 ? "       n/a" : "     n/a");
                    continue;
                }
                int64_t delta = counter_delta(cur.count[k], prev.count[k]);
                all += delta;
                set_error_cell(cell, width, static_cast<uint32_t>(cur.count[k] - base.count[k]), delta);
            }
            char *cell = throughput.cell[MONITOR_COLUMNS - 1][p];
            if (cur.known)
                set_number_cell(cell, column_widths[MONITOR_COLUMNS - 1], all);
            else
                set_cell(cell, column_widths[MONITOR_COLUMNS - 1], "     n/a");
        }
        prev = cur.known ? cur : prev;
        if (!cur.known)
            prev.known = false;
    }
}

// True when a count of the latest reading is below the previous one: the
// driver counts from 0 again.
bool counts_went_back()
{
    for (int i = 0; i < MAX_PORTS; i++)
        if (counter_delta(throughput.current.received[i], throughput.previous.received[i]) < 0 ||
            counter_delta(throughput.current.transmitted[i], throughput.previous.transmitted[i]) < 0)
            return true;
    return false;
}

}  // namespace

// Puts the device pairs of the shown board into column 1.
void fill_board_cells()
{
    throughput.ports = device_port_count(BoardConfig.boardType[throughput.board]);
    if (throughput.ports > PORTS_PER_BOARD)
        throughput.ports = PORTS_PER_BOARD;
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p < throughput.ports) {
            char pair[16];
            port_pair_name(throughput.board, p, pair, sizeof pair);
            char text[16];
            snprintf(text, sizeof text, "%10s", pair);
            set_cell(throughput.cell[0][p], column_widths[0], text);
        } else {
            set_cell(throughput.cell[0][p], column_widths[0], dash_text(column_widths[0]));
        }
    }
}

// Takes a new base reading.
void monitor_reset()
{
    throughput.dark = board_dark_reason(throughput.board, throughput.dark_reason, sizeof throughput.dark_reason);
    PortCounters record = throughput.base;
    throughput.restart_due = !read_counters(record);
    start_figures(record, clock_ms());
    reset_errors();
}

// Takes a reading and fills the figure columns.
void monitor_sample()
{
    int64_t now = clock_ms();
    if (!read_counters(throughput.current)) {
        throughput.current = throughput.previous;
        throughput.restart_due = true;
    } else if (throughput.restart_due || counts_went_back()) {
        throughput.restart_due = false;
        start_figures(throughput.current, now);
    }
    RefreshTiming timing = refresh_timing(now, throughput.previous_ms, throughput.schedule_ms, throughput.interval);
    throughput.schedule_ms = timing.schedule_ms;
    int64_t elapsed = now - throughput.reset_ms;
    int64_t rx_delta[MAX_PORTS], tx_delta[MAX_PORTS];
    for (int i = 0; i < MAX_PORTS; i++) {
        int64_t rx = throughput.received[i], tx = throughput.transmitted[i];
        counter_advance(throughput.received[i], throughput.previous.received[i], throughput.current.received[i]);
        counter_advance(throughput.transmitted[i], throughput.previous.transmitted[i],
                        throughput.current.transmitted[i]);
        rx_delta[i] = throughput.received[i] - rx;
        tx_delta[i] = throughput.transmitted[i] - tx;
    }
    int first = throughput.board * PORTS_PER_BOARD;
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p >= throughput.ports) {
            for (int c = 1; c < MONITOR_COLUMNS; c++)
                set_cell(throughput.cell[c][p], column_widths[c], dash_text(column_widths[c]));
            continue;
        }
        if (throughput.dark) {
            for (int c = 1; c < MONITOR_COLUMNS; c++)
                set_cell(throughput.cell[c][p], column_widths[c], "");
            continue;
        }
        int i = first + p;
        PortRates rx = port_rates(throughput.received[i], rx_delta[i], timing.divisor_ms, elapsed);
        PortRates tx = port_rates(throughput.transmitted[i], tx_delta[i], timing.divisor_ms, elapsed);
        const int64_t values[MONITOR_COLUMNS - 1] = {rx.count, rx.interval, rx.average,
                                                     tx.count, tx.interval, tx.average};
        if (!throughput.show_errors)
            for (int c = 1; c < MONITOR_COLUMNS; c++)
                set_number_cell(throughput.cell[c][p], column_widths[c], values[c - 1]);
    }
    throughput.previous = throughput.current;
    throughput.previous_ms = now;
    sample_errors();
}

// When the next refresh falls due.
int64_t monitor_next_due_ms()
{
    return throughput.schedule_ms + throughput.interval * 1000LL;
}
