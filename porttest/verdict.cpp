// The verdict of a port and the texts of its figures (pure).
#include "porttest/verdict.h"

#include <cstdio>
#include <cstring>

#include "config/boards.h"
#include "platform/device.h"
#include "porttest/pins.h"
#include "system/ports.h"

// Lost characters of a port.
int64_t lost_characters(int64_t sender_sent, int64_t received)
{
    // A surplus gives 0, never a negative count: 100 sent and 97 received make 3 lost, while 97
    // sent and 100 received make none. data_reason reports a surplus from the separate field
    // extra.
    return sender_sent > received ? sender_sent - received : 0;
}

namespace {

// The inputs of step s of a port's pin phase.
int pins_at(const PortFigures &f, int s)
{
    // The steps are packed side by side in f.pins, step 0 in the lowest bits. The shift brings
    // step s down and the mask removes its neighbours. f.pins must not be negative here, which
    // pin_verdict checks before it calls.
    return (f.pins >> (PIN_BITS_PER_STEP * s)) & (PIN_CTS | PIN_DSR | PIN_DCD);
}

// The holder of a port as a verdict names it: " (PROGRAM, process N)", or
// nothing when it is not known.
void holder_text(const PortHolder &h, char *text, int capacity)
{
    // The text starts with a space so that the caller can append it straight after "in use", and
    // an empty text leaves no gap behind.
    if (h.pid > 0)
        snprintf(text, static_cast<size_t>(capacity), " (%s, process %d)", h.name[0] ? h.name : "?", h.pid);
    else
        text[0] = '\0';
}

// The reason a port's data phase failed into text; false (text empty) when
// it passed.  A SKIP is a reason too (skip set).
bool data_reason(const PortFigures &f, char *text, int capacity, bool *skip)
{
    // reason points either to a literal or into named, so it has to be copied into text before
    // this function returns. n is appended only when it is above 0.
    const char *reason = nullptr;
    long long n = 0;
    char node[8], named[PORT_VERDICT_MAX], holder[48];
    *skip = false;
    text[0] = '\0';
    holder_text(f.holder, holder, sizeof holder);
    // Silence says nothing about this port when the far end of its cable was not sending. This has
    // to be tested before the chain below, which would call the same port "no data" and fail it.
    if (f.opened && f.ended == PORT_END_NONE && f.received == 0 && f.partner >= 0 && f.partner < MAX_PORTS) {
        port_node_name(2 * f.partner, node);
        snprintf(text, static_cast<size_t>(capacity), "partner %s not under test", node);
        *skip = true;
        return true;
    }
    // The first match wins, so the order puts causes before their symptoms. A port in use is
    // tested before !f.opened, or it could read "open error", and a hang-up before the received
    // count, or it could read "no data".
    if (f.ended == PORT_END_DRIVER_SILENT)
        reason = "driver not answering";
    else if (f.ended == PORT_END_IN_USE) {
        snprintf(named, sizeof named, "in use%s", holder);
        reason = named;
    } else if (f.ended == PORT_END_PARTNER_IN_USE && f.held_partner >= 0 && f.held_partner < MAX_PORTS) {
        // When held_partner is not a valid port index, this branch is not taken and the later
        // tests choose the reason.
        port_node_name(2 * f.held_partner, node);
        snprintf(named, sizeof named, "partner %s in use%s", node, holder);
        reason = named;
    } else if (f.ended == PORT_END_OPENED) {
        snprintf(named, sizeof named, "opened by %s during the test",
                 f.holder.name[0] ? f.holder.name : "another process");
        reason = named;
    } else if (!f.opened || f.ended == PORT_END_OPEN_ERROR)
        reason = "open error";
    else if (f.ended == PORT_END_DRIVER_GONE)
        reason = "driver gone";
    else if (f.ended == PORT_END_HANGUP)
        reason = "hang-up";
    else if (f.received == 0)
        reason = "no data";
    else if (f.sender < 0 && f.heard >= 0 && f.heard < MAX_PORTS) {
        // Without a sender the port fails before its counts are looked at. If heard is a valid
        // port index that port is named, otherwise the reason is "no pattern".
        port_node_name(2 * f.heard, node);
        snprintf(named, sizeof named, "heard %s", node);
        reason = named;
    } else if (f.sender < 0)
        reason = "no pattern";
    else if (f.lost > 0)
        reason = "lost", n = f.lost;
    else if (f.extra > 0)
        reason = "extra", n = f.extra;
    else if (f.corrupted > 0)
        reason = "corrupt", n = f.corrupted;
    else if (f.parity > 0)
        reason = "parity", n = f.parity;
    else if (f.framing > 0)
        reason = "framing", n = f.framing;
    else if (f.line_changes > 0) {
        // Flapping lines are reported only when the data itself had no error. verdict_cell
        // searches for the words "DSR/DCD flapping, ", so the two texts must change together.
        snprintf(named, sizeof named, "DSR/DCD flapping, %lld changes", static_cast<long long>(f.line_changes));
        reason = named;
    }
    if (!reason)
        return false;
    if (n > 0)
        snprintf(text, static_cast<size_t>(capacity), "%s %lld", reason, n);
    else
        snprintf(text, static_cast<size_t>(capacity), "%s", reason);
    return true;
}

}  // namespace

// The pin verdict of a port.
int pin_verdict(const PortFigures &f, char *text, int capacity)
{
    // A negative value means there are no pin readings. The result is NONE, which port_verdict
    // does not count as a failure.
    if (f.pins < 0) {
        snprintf(text, static_cast<size_t>(capacity), "-");
        return PIN_VERDICT_NONE;
    }
    // Each input is paired with the output that should drive it; DTR drives both DSR and DCD. The
    // order matters, as only the first failing pair is reported.
    const struct {
        int input, output;
        const char *in_name, *out_name;
    } pins[] = {
        {PIN_CTS, MODEM_RTS, "CTS", "RTS"},
        {PIN_DSR, MODEM_DTR, "DSR", "DTR"},
        {PIN_DCD, MODEM_DTR, "DCD", "DTR"},
    };
    bool any = false;
    for (int s = 0; s < PIN_STEPS; s++)
        any = any || pins_at(f, s) != 0;
    // Data arriving while no input ever came on points to a cable with no control lines, which is
    // not a fault. If nothing was received either, the loop below reports "CTS stuck off".
    if (!any && f.received > 0) {
        snprintf(text, static_cast<size_t>(capacity), "no lines driven");
        return PIN_VERDICT_NONE;
    }
    for (const auto &p : pins) {
        // on becomes true once the input was seen on at any step, while follows stays true only if
        // the input matched its output at every step.
        bool on = false, follows = true;
        for (int s = 0; s < PIN_STEPS; s++) {
            bool in = (pins_at(f, s) & p.input) != 0;
            on = on || in;
            follows = follows && in == ((pin_step_outputs[s] & p.output) != 0);
        }
        // This is tested first because an input that never comes on would mostly fail to follow as
        // well, and this text says more. An input stuck on is caught below, at a step where its
        // output is off.
        if (!on) {
            snprintf(text, static_cast<size_t>(capacity), "%s stuck off", p.in_name);
            return PIN_VERDICT_FAIL;
        }
        if (!follows) {
            snprintf(text, static_cast<size_t>(capacity), "%s does not follow %s", p.in_name, p.out_name);
            return PIN_VERDICT_FAIL;
        }
    }
    snprintf(text, static_cast<size_t>(capacity), "pins ok");
    return PIN_VERDICT_OK;
}

// The verdict of a port.
bool port_verdict(const PortFigures &f, char *text, int capacity)
{
    char reason[PORT_VERDICT_MAX];
    bool skip = false;
    // Both calls share the buffer, which works because pin_verdict runs only when data_reason
    // found nothing and left it empty. A pin verdict of NONE still passes.
    if (!data_reason(f, reason, sizeof reason, &skip) && pin_verdict(f, reason, sizeof reason) != PIN_VERDICT_FAIL) {
        snprintf(text, static_cast<size_t>(capacity), "PASS");
        return true;
    }
    // Both prefixes are five characters with the space; sweep_record and verdict_cell step over
    // them by that number.
    snprintf(text, static_cast<size_t>(capacity), "%s %s", skip ? "SKIP" : "FAIL", reason);
    return false;
}

// The verdict cut to a cell.
void verdict_cell(const PortFigures &f, char *text, int capacity)
{
    char full[PORT_VERDICT_MAX + 8];  // a reason after "FAIL "
    bool skip = false;
    if (!data_reason(f, full, sizeof full, &skip) && pin_verdict(f, full, sizeof full) == PIN_VERDICT_FAIL) {
        // The first three characters of a pin failure are the input's name, so "DSR does not
        // follow DTR" becomes "FAIL pins DSR".
        snprintf(text, static_cast<size_t>(capacity), "FAIL pins %.3s", full);
        return;
    }
    port_verdict(f, full, sizeof full);
    // A holder in brackets goes first (the report names it); a flapping
    // line is "flapping N", a driver that does not answer "not answering".
    char *bracket = strstr(full, " (");
    // The steps from here on each act only while the text is still too long; a length equal to
    // capacity is too long because of the closing zero. The holder ends the reason, so cutting at
    // the bracket loses nothing else.
    if (bracket != nullptr && static_cast<int>(strlen(full)) >= capacity)
        *bracket = '\0';
    const char *flap = strstr(full, "DSR/DCD flapping, ");
    // Writing from position 5 keeps "FAIL " in front, as in "FAIL flapping 12".
    if (flap != nullptr && static_cast<int>(strlen(full)) >= capacity)
        snprintf(full + 5, sizeof full - 5, "flapping %lld", static_cast<long long>(f.line_changes));
    if (f.ended == PORT_END_DRIVER_SILENT && static_cast<int>(strlen(full)) >= capacity)
        snprintf(full, sizeof full, "not answering");
    const char *shown = full;
    // The prefix is given up before any word of the reason: with a capacity of 14, "FAIL driver
    // gone" is shown as "driver gone".
    if (static_cast<int>(strlen(shown)) >= capacity &&
        (strncmp(shown, "FAIL ", 5) == 0 || strncmp(shown, "SKIP ", 5) == 0))
        shown += 5;
    char words[sizeof full];
    snprintf(words, sizeof words, "%s", shown);
    // Whole words from the end go until the rest fits.
    while (static_cast<int>(strlen(words)) >= capacity) {
        // With a capacity of 16, "partner ttye12 not under test" loses three words and ends as
        // "partner ttye12". A single word that is still too long leaves the loop and is cut by the
        // last snprintf.
        char *space = strrchr(words, ' ');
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
    // The middle figure is the mean, rounded down: probes of 4, 5 and 8 ms give "4/5/8". The test
    // also keeps the division from a count of zero.
    if (f.rtt_count <= 0)
        snprintf(text, static_cast<size_t>(capacity), "-");
    else
        snprintf(text, static_cast<size_t>(capacity), "%lld/%lld/%lld", static_cast<long long>(f.rtt_min),
                 static_cast<long long>(f.rtt_sum / f.rtt_count), static_cast<long long>(f.rtt_max));
}

// A round trip for a cell.
void format_ms(int64_t ms, char *text, int capacity)
{
    if (ms < 0)
        snprintf(text, static_cast<size_t>(capacity), "-");
    else
        snprintf(text, static_cast<size_t>(capacity), "%lld", static_cast<long long>(ms));
}

// The share of the line's rate that arrived.
int line_share(const PortFigures &f)
{
    if (f.line_rate <= 0)
        return 0;
    // Adding half the line rate rounds to the nearest per cent: 3440 of 3840 is 89.6 and gives 90.
    // The result is not limited to 100.
    return static_cast<int>((f.bytes_per_second * 100 + f.line_rate / 2) / f.line_rate);
}
