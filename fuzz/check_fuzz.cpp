// Fuzz target: the port test's check of what arrives from a line, which
// takes any bytes the far end (or the noise on the cable) sends.  Whatever
// arrives, the counts stay within what was received and a check in step
// names the sender whose step it follows; once in step, the sender's own
// pattern from the expected byte on is taken without an error and every
// probe in it is seen; and a fresh check finds any sender from its clean
// pattern.
//
// Input: one byte of the frame (bit 0: parity on; bit 1: 7 data bits), one
// byte of a sender (its value mod 32) and of where its clean pattern starts
// (the same byte), then the bytes read from the port.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "porttest/check.h"

namespace {

// Bytes of the sender's pattern that follow what arrived.
constexpr int TAIL = 512;

// Feeds a byte of the pattern as the line delivers it under parity
// marking (a 0377 of the data doubled); returns the probes it completed.
int feed_data(PatternCheck &c, uint8_t b)
{
    int probes = 0;
    if (b == 0377)
        probes += check_byte(c, 0377);
    probes += check_byte(c, b);
    return probes;
}

// The counts of a check stay within what it was given.
void check_counts(const PatternCheck &c, int64_t fed, bool parity_on)
{
    FUZZ_CHECK(c.state >= 0 && c.state <= 2, "state %d", c.state);
    FUZZ_CHECK(c.received >= 0 && c.received <= fed, "%lld received of %lld bytes", static_cast<long long>(c.received),
               static_cast<long long>(fed));
    FUZZ_CHECK(c.corrupted >= 0 && c.corrupted <= c.received, "%lld corrupted of %lld received",
               static_cast<long long>(c.corrupted), static_cast<long long>(c.received));
    FUZZ_CHECK(c.parity + c.framing <= c.received, "%lld marked of %lld received",
               static_cast<long long>(c.parity + c.framing), static_cast<long long>(c.received));
    FUZZ_CHECK(parity_on ? c.framing == 0 : c.parity == 0, "a marked character counted as the frame's other error");
    FUZZ_CHECK(c.window_length >= 0 && c.window_length < CHECK_WINDOW, "a window of %d", c.window_length);
    int sender = check_sender(c);
    if (c.state == 2) {
        FUZZ_CHECK(sender >= 0 && sender < 32 && pattern_step(sender) == c.step, "step %d taken for sender %d", c.step,
                   sender);
        FUZZ_CHECK((c.expected & ~c.mask) == 0, "expects 0%o of a frame of mask 0%o", c.expected, c.mask);
    } else {
        FUZZ_CHECK(sender == -1, "sender %d named out of step", sender);
    }
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    bool parity_on = data[0] & 1;
    int bits = data[0] & 2 ? 7 : 8;
    int sender = data[1] % 32;
    int start = data[1];

    // What arrived.
    PatternCheck c;
    check_start(c, parity_on, bits);
    for (size_t i = 2; i < size; i++)
        check_byte(c, data[i]);
    int64_t fed = static_cast<int64_t>(size - 2);
    check_counts(c, fed, parity_on);

    // In step, with nothing half-read: the sender's pattern goes on cleanly.
    if (c.state == 2 && c.mark == 0 && !c.pending) {
        PatternCheck before = c;
        int probes = 0, zeros = 0;
        uint8_t b = c.expected;
        for (int i = 0; i < TAIL; i++) {
            zeros += b == 0;
            probes += feed_data(c, b);
            b = static_cast<uint8_t>((b + c.step) & c.mask);
        }
        FUZZ_CHECK(c.state == 2 && c.step == before.step, "the check left its sender's clean pattern");
        FUZZ_CHECK(c.corrupted == before.corrupted && c.parity == before.parity && c.framing == before.framing,
                   "the sender's clean pattern counted errors");
        FUZZ_CHECK(c.received == before.received + TAIL, "%lld of %d clean characters received",
                   static_cast<long long>(c.received - before.received), TAIL);
        FUZZ_CHECK(probes == zeros, "%d probes seen of %d", probes, zeros);
        fed += TAIL;
    }
    check_finish(c);
    check_counts(c, fed, parity_on);

    // A fresh check finds the sender from its clean pattern.
    PatternCheck fresh;
    check_start(fresh, parity_on, bits);
    int step = pattern_step(sender);
    for (int i = 0; i < 4 * CHECK_WINDOW; i++)
        feed_data(fresh, static_cast<uint8_t>(pattern_byte(step, start + i) & fresh.mask));
    FUZZ_CHECK(check_sender(fresh) == sender, "sender %d taken for %d", check_sender(fresh), sender);
    FUZZ_CHECK(fresh.corrupted == 0 && fresh.parity == 0 && fresh.framing == 0, "a clean pattern counted errors");
    return 0;
}
