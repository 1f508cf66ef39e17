// The verdict of a port and the texts of its figures (pure).
#include "monitor/porttest_verdict.h"

#include <cstdio>
#include <cstring>

#include "config/boards.h"
#include "system/ports.h"

// Lost characters of a port.
int64_t lost_characters(int64_t sender_sent, int64_t received)
{
    // A receiver that got more than was sent counts as no loss: 1000 sent and 990 received gives
    // 10, 990 sent and 1000 received gives 0, not -10.
    return sender_sent > received ? sender_sent - received : 0;
}

// The verdict of a port.
bool port_verdict(const PortFigures &f, char *text, int capacity)
{
    // A null reason at the end means PASS; n stays 0 unless the reason carries a count.
    const char *reason = nullptr;
    long long n = 0;
    char node[8], heard[24];
    // Tested before the chain below, which would call the same silent port "no data".
    if (f.opened && f.ended == PORT_END_NONE && f.received == 0 && f.partner >= 0 && f.partner < MAX_PORTS) {
        port_node_name(2 * f.partner, node);
        snprintf(text, static_cast<size_t>(capacity), "SKIP partner %s not under test", node);
        // The result is false for SKIP as for FAIL, so only the text tells them apart.
        return false;
    }
    // The first match wins, so the order ranks the reasons: 3 lost and 2 corrupted characters give
    // "FAIL lost 3", and the corruption goes unmentioned.
    if (!f.opened || f.ended == PORT_END_OPEN_ERROR)
        reason = "open error";
    else if (f.ended == PORT_END_IN_USE)
        reason = "in use";
    else if (f.ended == PORT_END_DRIVER_GONE)
        reason = "driver gone";
    else if (f.ended == PORT_END_HANGUP)
        reason = "hang-up";
    else if (f.received == 0)
        reason = "no data";
    else if (f.sender < 0 && f.heard >= 0 && f.heard < MAX_PORTS) {
        port_node_name(2 * f.heard, node);
        snprintf(heard, sizeof heard, "heard %s", node);
        // The reason points into heard, which therefore has to live as long as the function, not
        // just this branch.
        reason = heard;
    } else if (f.sender < 0)
        reason = "no pattern";
    else if (f.lost > 0)
        reason = "lost", n = f.lost;
    else if (f.corrupted > 0)
        reason = "corrupt", n = f.corrupted;
    else if (f.parity > 0)
        reason = "parity", n = f.parity;
    else if (f.framing > 0)
        reason = "framing", n = f.framing;
    if (!reason) {
        snprintf(text, static_cast<size_t>(capacity), "PASS");
        return true;
    }
    if (n > 0)
        snprintf(text, static_cast<size_t>(capacity), "FAIL %s %lld", reason, n);
    else
        snprintf(text, static_cast<size_t>(capacity), "FAIL %s", reason);
    return false;
}

// The verdict cut to a cell.
void verdict_cell(const PortFigures &f, char *text, int capacity)
{
    char full[64];
    port_verdict(f, full, sizeof full);
    const char *shown = full;
    // The capacity includes the closing NUL, so a length equal to it is already too long. With
    // capacity 7, "FAIL lost 12" loses its prefix, then "lost 12" (7 characters) loses its last
    // word and "lost" remains.
    if (static_cast<int>(strlen(shown)) >= capacity &&
        (strncmp(shown, "FAIL ", 5) == 0 || strncmp(shown, "SKIP ", 5) == 0))
        shown += 5;
    char words[64];
    snprintf(words, sizeof words, "%s", shown);
    // Whole words from the end go until the rest fits.
    while (static_cast<int>(strlen(words)) >= capacity) {
        char *space = strrchr(words, ' ');
        // A single word that is still too long is cut by the final snprintf.
        if (space == nullptr)
            break;
        *space = '\0';
    }
    snprintf(text, static_cast<size_t>(capacity), "%s", words);
}

// Whom a port heard.
void format_heard(const PortFigures &f, char *text, int capacity)
{
    char node[8];
    if (f.heard < 0 || f.heard >= MAX_PORTS) {
        snprintf(text, static_cast<size_t>(capacity), "-");
    } else if (f.heard == f.self) {
        snprintf(text, static_cast<size_t>(capacity), "self");
    } else {
        port_node_name(2 * f.heard, node);
        snprintf(text, static_cast<size_t>(capacity), "%s", node);
    }
}

// The round-trip cell.
void format_rtt(const PortFigures &f, char *text, int capacity)
{
    // Without a round trip there is no average, and the division below would be by zero. The
    // average drops its fraction: a sum of 10 over 4 trips shows 2.
    if (f.rtt_count <= 0)
        snprintf(text, static_cast<size_t>(capacity), "-");
    else
        snprintf(text, static_cast<size_t>(capacity), "%lld/%lld/%lld", static_cast<long long>(f.rtt_min),
                 static_cast<long long>(f.rtt_sum / f.rtt_count), static_cast<long long>(f.rtt_max));
}
