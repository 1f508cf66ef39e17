// The text of the port test's report (pure).
#include "porttest/report.h"

#include <cstdio>

// The text of a report.
std::string porttest_report(const ReportHeader &h, const char *const names[], const PortFigures figures[], int ports)
{
    std::string out;
    char line[256];
    if (h.board > 0)
        snprintf(line, sizeof line, "RUVA port test\nDate: %s\nBoard: #%d Type: %s\nSettings: %s\nTime: %d sec\n",
                 h.date.c_str(), h.board, h.type.c_str(), h.settings.c_str(), h.seconds);
    else
        snprintf(line, sizeof line, "RUVA port test\nDate: %s\nBoards: %s\nSettings: %s\nTime: %d sec\n",
                 h.date.c_str(), h.type.c_str(), h.settings.c_str(), h.seconds);
    out += line;
    // Each optional header line is appended only when its field is set, so a run that was never
    // held, stopped or cut short shows none of the three.
    if (h.held > 0) {
        snprintf(line, sizeof line, "Held: %d sec while the program did not run (a notice, a stop), not counted\n",
                 h.held);
        out += line;
    }
    // The test is for 0 or more because 0 is a real stop time: a run stopped within its first
    // second is still a stopped run. Only a negative value means the run had its full time.
    if (h.stopped >= 0) {
        snprintf(line, sizeof line, "Stopped: after %d of %d sec; the figures are those of that time\n", h.stopped,
                 h.seconds);
        out += line;
    }
    if (!h.ended.empty()) {
        snprintf(line, sizeof line, "Ended: %s; every port put back\n", h.ended.c_str());
        out += line;
    }
    out += "\n";
    // The widths here repeat those of the row format in the loop below, so a column changed in one
    // has to be changed in the other. The result comes last and unpadded because its length
    // varies.
    snprintf(line, sizeof line, "%-10s %8s %8s %6s %7s %6s %7s %-13s %s\n", "Port", "Sent", "Received", "Lost",
             "Corrupt", "Parity", "Framing", "RTT ms", "Result");
    out += line;
    int passed = 0;
    for (int p = 0; p < ports; p++) {
        const PortFigures &f = figures[p];
        char rtt[40], verdict[PORT_VERDICT_MAX];
        format_rtt(f, rtt, sizeof rtt);
        bool pass = port_verdict(f, verdict, sizeof verdict);
        // A stopped run has no verdict, unless the port never got to run.
        if (h.stopped >= 0 && f.opened && f.ended == PORT_END_NONE) {
            // This replaces whatever port_verdict wrote, a failure included, since the figures of
            // a shortened run decide nothing. A port that was not opened, or that ended early for
            // a reason of its own, keeps that reason.
            snprintf(verdict, sizeof verdict, "stopped");
            pass = false;
        }
        passed += pass;
        snprintf(line, sizeof line, "%-10s %8lld %8lld %6lld %7lld %6lld %7lld %-13s %s\n", names[p],
                 static_cast<long long>(f.sent), static_cast<long long>(f.received), static_cast<long long>(f.lost),
                 static_cast<long long>(f.corrupted), static_cast<long long>(f.parity),
                 static_cast<long long>(f.framing), rtt, verdict);
        out += line;
    }
    if (h.stopped >= 0)
        snprintf(line, sizeof line, "\nStopped before its time: no verdict\n");
    else
        snprintf(line, sizeof line, "\n%d of %d ports passed\n", passed, ports);
    out += line;
    out += "\n";
    snprintf(line, sizeof line, "%-10s %6s %6s %6s %6s %8s %8s %5s  %s\n", "Port", "RTT ms", "median", "p99", "max",
             "Bytes/s", "Line", "Share", "Pins");
    out += line;
    for (int p = 0; p < ports; p++) {
        const PortFigures &f = figures[p];
        char lo[24], med[24], p99[24], hi[24], pins[40];
        // The minimum and maximum mean something only once a probe was timed, so without one -1 is
        // passed and format_ms prints "-". The median and p99 go in as they are and show "-" when
        // negative.
        format_ms(f.rtt_count > 0 ? f.rtt_min : -1, lo, sizeof lo);
        format_ms(f.rtt_median, med, sizeof med);
        format_ms(f.rtt_p99, p99, sizeof p99);
        format_ms(f.rtt_count > 0 ? f.rtt_max : -1, hi, sizeof hi);
        // Only the text is used here; a pin failure has already counted against the port through
        // port_verdict in the first table.
        pin_verdict(f, pins, sizeof pins);
        snprintf(line, sizeof line, "%-10s %6s %6s %6s %6s %8lld %8d %4d%%  %s\n", names[p], lo, med, p99, hi,
                 static_cast<long long>(f.bytes_per_second), f.line_rate, line_share(f), pins);
        out += line;
    }
    return out;
}
