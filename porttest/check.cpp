// The pattern of the port test and its check (pure).
#include "porttest/check.h"

#include "config/boards.h"

// The step of port p's pattern.
int pattern_step(int port)
{
    return 2 * port + 1;
}

// Byte index of a pattern.
uint8_t pattern_byte(int step, int64_t index)
{
    return static_cast<uint8_t>(static_cast<uint64_t>(index) * static_cast<uint64_t>(step));
}

// Starts a check.
void check_start(PatternCheck &check, bool parity_on, int data_bits)
{
    check = PatternCheck{};
    check.parity_on = parity_on;
    check.mask = data_bits == 7 ? 0177 : 0377;
}

namespace {

// True when d is the step of one of the ports.
bool valid_step(int d)
{
    return d % 2 == 1 && d <= pattern_step(MAX_PORTS - 1);
}

// A data byte of a check in step with its sender.  Returns true for the
// probe.
bool step_data(PatternCheck &c, uint8_t b)
{
    if (c.pending) {
        uint8_t p = c.pending_byte;
        c.pending = false;
        if (b == static_cast<uint8_t>((c.expected + c.step) & c.mask)) {
            // The byte before took its place in the sequence but was wrong.
            c.corrupted++;
            c.expected = static_cast<uint8_t>((b + c.step) & c.mask);
            return b == 0;
        }
        if (b == static_cast<uint8_t>((p + c.step) & c.mask)) {
            // The sequence jumped: characters were lost before p.
            c.expected = static_cast<uint8_t>((b + c.step) & c.mask);
            return b == 0;
        }
        c.corrupted++;
        c.expected = static_cast<uint8_t>((c.expected + c.step) & c.mask);
    }
    if (b == c.expected) {
        c.expected = static_cast<uint8_t>((b + c.step) & c.mask);
        return b == 0;
    }
    c.pending = true;
    c.pending_byte = b;
    return false;
}

// A character marked bad by the line, in step: it takes its place in the
// sequence.
void step_marked(PatternCheck &c)
{
    if (c.pending) {
        c.pending = false;
        c.corrupted++;
        c.expected = static_cast<uint8_t>((c.expected + c.step) & c.mask);
    }
    c.expected = static_cast<uint8_t>((c.expected + c.step) & c.mask);
}

// The step and start (the pattern's byte at the window's first place) that
// most data characters of the window agree on; the number that agree.
int best_fit(const PatternCheck &c, int *step, uint8_t *start)
{
    int best = 0;
    for (int d = 1; valid_step(d); d += 2) {
        int votes[256] = {};
        for (int i = 0; i < c.window_length; i++) {
            if (c.window[i] < 0)
                continue;
            uint8_t s = static_cast<uint8_t>((c.window[i] - i * d) & c.mask);
            if (++votes[s] > best) {
                best = votes[s];
                *step = d;
                *start = s;
            }
        }
    }
    return best;
}

// Tries to find the sender in the window: at least two data characters, and
// at least half of what is there, on one pattern.  In step, the window is
// checked again in order; a probe in it came too long ago to time.  Returns
// true when the check is in step.
bool try_lock(PatternCheck &c)
{
    int step = 0;
    uint8_t start = 0;
    int agree = best_fit(c, &step, &start);
    if (agree < 2 || 2 * agree < c.window_length)
        return false;
    c.state = 2;
    c.step = step;
    c.expected = start;
    for (int i = 0; i < c.window_length; i++) {
        if (c.window[i] < 0)
            step_marked(c);
        else
            step_data(c, static_cast<uint8_t>(c.window[i]));
    }
    c.window_length = 0;
    return true;
}

// Puts a character (-1: marked) into the window of a check not yet in step;
// a full window that agrees on no pattern lets its oldest go.
bool window_add(PatternCheck &c, int16_t v)
{
    if (c.state == 0 && v >= 0)
        c.first = static_cast<uint8_t>(v);
    c.state = 1;
    c.window[c.window_length++] = v;
    if (c.window_length < CHECK_WINDOW)
        return false;
    if (try_lock(c))
        return false;
    // What went before the pattern arrived is out of sequence.
    if (c.window[0] >= 0)
        c.corrupted++;
    for (int i = 1; i < c.window_length; i++)
        c.window[i - 1] = c.window[i];
    c.window_length--;
    return false;
}

// A data byte (after the parity marking is taken off).  Returns true for the
// probe.
bool check_data(PatternCheck &c, uint8_t b)
{
    b &= c.mask;
    c.received++;
    if (c.state != 2)
        return window_add(c, b);
    return step_data(c, b);
}

// A character marked bad by the line.
void check_marked(PatternCheck &c)
{
    c.received++;
    if (c.parity_on)
        c.parity++;
    else
        c.framing++;
    if (c.state != 2)
        window_add(c, -1);
    else
        step_marked(c);
}

}  // namespace

// Takes one byte read from the port.
bool check_byte(PatternCheck &check, uint8_t byte)
{
    if (check.mark == 1) {
        if (byte == 0) {
            check.mark = 2;
            return false;
        }
        check.mark = 0;
        if (byte == 0377)
            return check_data(check, 0377);
        // A lone 0377 (no marking after all): both are data.
        check_data(check, 0377);
        return check_data(check, byte);
    }
    if (check.mark == 2) {
        check.mark = 0;
        check_marked(check);
        return false;
    }
    if (byte == 0377) {
        check.mark = 1;
        return false;
    }
    return check_data(check, byte);
}

// Ends a check.
void check_finish(PatternCheck &check)
{
    if (check.mark == 1)
        check_data(check, 0377);
    check.mark = 0;
    if (check.state == 1)
        try_lock(check);
    if (check.pending) {
        check.pending = false;
        check.corrupted++;
    }
}

// The sender a check is in step with.
int check_sender(const PatternCheck &check)
{
    if (check.state == 2 && check.step > pattern_step(MAX_PORTS - 1))
        return -1;
    return check.state == 2 ? (check.step - 1) / 2 : -1;
}
