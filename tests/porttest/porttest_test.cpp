// The pure parts of the port test: the patterns, the check of what arrives
// (sequence, losses, corruption, parity marking, the probe), the verdict and
// the report's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "porttest/porttest.h"

namespace {

// The bytes index from to to (exclusive) of the pattern of port.
std::vector<uint8_t> pattern(int port, int64_t from, int64_t to)
{
    // The range need not start at 0: a run from 77 stands for a port that begins to listen in the
    // middle of the pattern.
    std::vector<uint8_t> v;
    for (int64_t i = from; i < to; i++)
        v.push_back(pattern_byte(pattern_step(port), i));
    return v;
}

// Checks bytes from the start; returns the check finished and the probes seen.
PatternCheck check_all(const std::vector<uint8_t> &bytes, int *probes = nullptr, bool parity_on = false)
{
    // The calls must keep this order: check_start sets the state up, check_byte takes one byte at
    // a time and returns what it adds to the probe count, and check_finish ends the check before
    // the caller reads the figures.
    PatternCheck c;
    check_start(c, parity_on);
    int n = 0;
    for (uint8_t b : bytes)
        n += check_byte(c, b);
    check_finish(c);
    if (probes)
        *probes = n;
    return c;
}

TEST(PortTestPattern, EachPortCountsInItsOwnOddStepAndRepeatsAfter256)
{
    for (int p = 0; p < 8; p++) {
        // An odd step shares no factor with 256, so its multiples pass through all 256 byte values
        // before one repeats. An even step would repeat after 128 bytes or fewer.
        EXPECT_EQ(pattern_step(p) % 2, 1);
        std::vector<uint8_t> round = pattern(p, 0, 256);
        std::vector<bool> seen(256, false);
        for (uint8_t b : round)
            seen[b] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << p;  // every byte once
        EXPECT_EQ(pattern(p, 256, 512), round);
    }
    // pattern_byte takes the step, not the port number, so 3 here is a step.
    EXPECT_EQ(pattern_byte(3, 1), 3);
    EXPECT_EQ(pattern_byte(3, 86), 2);  // 258 mod 256
}

// One input stream and the figures expected of it. The rows below fill the fields by position, so
// a new field or another order changes the meaning of each row.
struct CheckCase {
    const char *name;
    int port;
    std::vector<uint8_t> bytes;
    // These count characters, not raw bytes: a marked character takes three bytes and a doubled
    // 0377 two, yet each adds one to received.
    int64_t received, corrupted, parity, framing;
    // -1 when the bytes do not tell which port sent them, as with no byte or a single one.
    int sender;
    // In 600 bytes of the pattern the byte 0 stands at 0, 256 and 512; the one at the very start
    // is not counted, which leaves 2.
    int probes;
};

// The pattern of port 2 (step 5) from byte 0 to 600, with changes.
std::vector<uint8_t> changed(void (*change)(std::vector<uint8_t> &))
{
    // 600 bytes are two full rounds of 256 and 88 more, so a change near the start still has
    // plenty of unchanged pattern after it.
    std::vector<uint8_t> v = pattern(2, 0, 600);
    change(v);
    return v;
}

TEST(PortTestCheck, FindsTheSenderAndCountsWhatWentWrong)
{
    const CheckCase cases[] = {
        {"clean", 2, pattern(2, 0, 600), 600, 0, 0, 0, 2, 2},
        {"nothing", 0, {}, 0, 0, 0, 0, -1, 0},
        {"one byte: no sender", 0, {7}, 1, 0, 0, 0, -1, 0},
        {"every tenth inverted, as the line noise does", 2, changed([](std::vector<uint8_t> &v) {
             // Positions 9, 19 and so on up to 599 are inverted: 60 bytes, the corrupted count
             // expected below.
             for (size_t i = 9; i < v.size(); i += 10)
                 v[i] = static_cast<uint8_t>(~v[i]);
         }),
         600, 60, 0, 0, 2, 2},
        {"the first byte corrupted", 2, changed([](std::vector<uint8_t> &v) { v[0] = static_cast<uint8_t>(~v[0]); }),
         600, 1, 0, 0, 2, 2},
        {"the last byte corrupted", 2, changed([](std::vector<uint8_t> &v) { v.back() = 0x77; }), 600, 1, 0, 0, 2, 2},
        {"a run of 40 lost is no corruption", 2,
         changed([](std::vector<uint8_t> &v) { v.erase(v.begin() + 100, v.begin() + 140); }), 560, 0, 0, 0, 2, 2},
        {"two corrupted in a row", 2, changed([](std::vector<uint8_t> &v) {
             // With step 5 these two bytes were 250 and 255, so both new values are wrong and the
             // count is 2.
             v[50] = 1;
             v[51] = 3;
         }),
         600, 2, 0, 0, 2, 2},
        {"a framing error marked 0377 0 c takes its place", 2, changed([](std::vector<uint8_t> &v) {
             // Byte 30 is 150 (30 times 5). It becomes 0377 0 150: two more bytes in the stream,
             // but still 600 characters, and none corrupted because the value itself is right.
             uint8_t c = v[30];
             v[30] = 0377;
             v.insert(v.begin() + 31, {0, c});
         }),
         600, 0, 0, 1, 2, 2},
        {"a 0377 of the data doubled", 2, changed([](std::vector<uint8_t> &v) {
             // The ++i places the copy after the original, and the loop's own i++ then steps past
             // the copy. With step 5 the first 0377 is at 51: the copy goes to 52 and the loop
             // continues at 53. Without the extra step each copy would be doubled again and the
             // loop would not end.
             for (size_t i = 0; i < v.size(); i++)
                 if (v[i] == 0377)
                     v.insert(v.begin() + static_cast<long>(++i), 0377);
         }),
         600, 0, 0, 0, 2, 2},
    };
    for (const CheckCase &k : cases) {
        int probes = 0;
        // Parity is off here, so a marked character is expected under framing and parity stays 0
        // in each row.
        PatternCheck c = check_all(k.bytes, &probes);
        EXPECT_EQ(c.received, k.received) << k.name;
        EXPECT_EQ(c.corrupted, k.corrupted) << k.name;
        EXPECT_EQ(c.parity, k.parity) << k.name;
        EXPECT_EQ(c.framing, k.framing) << k.name;
        EXPECT_EQ(check_sender(c), k.sender) << k.name;
        EXPECT_EQ(probes, k.probes) << k.name;
    }
}

// Line noise as the line gives it: of the characters that arrive, every
// k-th is bad, counted from phase characters that arrived before the run.
// Marked, a bad character comes as 0377 0 c (termio's parity marking);
// unmarked, it comes with its bits inverted.  A 0377 of the data comes
// doubled, as termio gives it under parity marking.
std::vector<uint8_t> noisy(int port, int64_t from, int64_t count, int k, int phase, bool marked, int64_t *bad)
{
    std::vector<uint8_t> v;
    *bad = 0;
    for (int64_t i = 0; i < count; i++) {
        uint8_t b = pattern_byte(pattern_step(port), from + i);
        // For k 10 and phase 3 the first bad character is i = 6, then 16, 26 and so on. Phase 0
        // makes i = 9 the first.
        bool good = (i + 1 + phase) % k != 0;
        if (!good) {
            ++*bad;
            b = static_cast<uint8_t>(~b);
        }
        // The marked case must be tested first. A bad 0 inverts to 0377, and behind the mark it
        // goes out single; only unmarked does it fall through to the doubling, so that it still
        // reads as one data character.
        if (!good && marked)
            v.insert(v.end(), {0377, 0, b});
        else if (b == 0377)
            v.insert(v.end(), {0377, 0377});  // termio doubles a 0377 of the data
        else
            v.push_back(b);
    }
    return v;
}

TEST(PortTestCheck, NoiseAtEveryPhaseCountsExactlyTheBadCharacters)
{
    // The values of k all divide 3000, so each phase has the same number of bad characters: 1500,
    // 1000, 600 or 300. At k 2 the sender must be found from the half that arrives intact.
    for (bool marked : {false, true})
        for (int k : {2, 3, 5, 10})
            for (int phase = 0; phase < k; phase++)
                for (int port : {0, 2, 7})
                    for (int64_t from : {0, 77}) {
                        int64_t bad = 0;
                        std::vector<uint8_t> v = noisy(port, from, 3000, k, phase, marked, &bad);
                        PatternCheck c = check_all(v);
                        // Names the combination in a failure message, since all of them share the
                        // same expectations.
                        std::string what = "noise " + std::to_string(k) + " phase " + std::to_string(phase) + " port " +
                                           std::to_string(port) + " from " + std::to_string(from) +
                                           (marked ? " marked" : "");
                        EXPECT_EQ(check_sender(c), port) << what;
                        EXPECT_EQ(c.received, 3000) << what;
                        // A marked character is the line's error, not the pattern's.
                        EXPECT_EQ(c.corrupted, marked ? 0 : bad) << what;
                        EXPECT_EQ(c.framing, marked ? bad : 0) << what;
                    }
}

TEST(PortTestCheck, MarkedCharactersAreParityErrorsWithParityOn)
{
    std::vector<uint8_t> v = pattern(0, 0, 20);
    // The two bytes go in front of byte 5, which becomes the third byte of the mark. Its value is
    // unchanged, so it counts as a parity error but not as corrupted, and the 22 bytes make 20
    // characters.
    v.insert(v.begin() + 5, {0377, 0});  // byte 5 arrives marked
    PatternCheck c = check_all(v, nullptr, true);
    EXPECT_EQ(c.parity, 1);
    EXPECT_EQ(c.framing, 0);
    EXPECT_EQ(c.corrupted, 0);
    EXPECT_EQ(c.received, 20);
}

TEST(PortTestCheck, EachPortOfTheMachineIsToldApart)
{
    // 300 bytes are little more than one round of the pattern, and that must be enough to tell 32
    // ports apart.
    for (int p = 0; p < 32; p++)
        EXPECT_EQ(check_sender(check_all(pattern(p, 0, 300))), p) << p;
    // Starting anywhere in the pattern.
    EXPECT_EQ(check_sender(check_all(pattern(5, 77, 300))), 5);
}

// Builds the figures of a port that opened and ran. Nothing is derived from sent and received but
// the sender: lost and the other counts are taken as given, even if they do not add up.
PortFigures figures(int64_t sent, int64_t received, int64_t lost, int64_t corrupted, int64_t parity, int64_t framing)
{
    // The braces set all other fields to zero, so a case states only what differs, such as ended,
    // holder or line_changes.
    PortFigures f{};
    f.opened = true;
    f.sent = sent;
    f.received = received;
    f.lost = lost;
    f.corrupted = corrupted;
    f.parity = parity;
    f.framing = framing;
    // Port 0 stands as the sender once anything arrived. A case for an unrecognised pattern must
    // set -1 afterwards.
    f.sender = received > 0 ? 0 : -1;
    return f;
}

TEST(PortTestVerdict, PassOrTheFirstReason)
{
    struct Case {
        PortFigures f;
        const char *text;
        bool pass;
    };
    // Not made by figures(), so opened stays false, which is what gives "open error".
    PortFigures closed{};
    closed.sender = -1;
    PortFigures unsynced = figures(100, 1, 0, 0, 0, 0);
    unsynced.sender = -1;
    // A driver that does not answer is the verdict, whatever the figures.
    PortFigures silent = figures(100, 10, 90, 0, 0, 0);
    silent.ended = PORT_END_DRIVER_SILENT;
    // Nothing was sent or received, yet the verdict must name the holder and not say "no data":
    // how the run ended comes before the counts.
    PortFigures held = figures(0, 0, 0, 0, 0, 0);
    held.ended = PORT_END_IN_USE;
    held.holder = {4242, "picocom"};
    PortFigures partner = held;
    partner.ended = PORT_END_PARTNER_IN_USE;
    // An index counted from 0: 1 is the second port, printed as ttye12.
    partner.held_partner = 1;
    // 40 characters are lost here, but the program that opened the port during the test is the
    // reason reported.
    PortFigures opened = figures(100, 60, 40, 0, 0, 0);
    opened.ended = PORT_END_OPENED;
    opened.holder = held.holder;
    PortFigures flapping = figures(100, 100, 0, 0, 0, 0);
    flapping.line_changes = 7;
    PortFigures steady = flapping;
    steady.line_changes = 0;
    // A far end that repeats: more arrived than was sent.
    PortFigures repeated = figures(100, 102, 0, 0, 0, 0);
    // Set by hand because figures() has no parameter for it; 102 received of 100 sent makes 2.
    repeated.extra = 2;
    // Rows with several faults fix the order of the reasons: 12 lost and 3 corrupted gives "lost
    // 12", 3 corrupted with parity and framing errors gives "corrupt 3", and parity comes before
    // framing.
    const Case cases[] = {
        {figures(100, 100, 0, 0, 0, 0), "PASS", true},
        {closed, "FAIL open error", false},
        {figures(100, 0, 0, 0, 0, 0), "FAIL no data", false},
        {unsynced, "FAIL no pattern", false},
        {figures(100, 88, 12, 3, 0, 0), "FAIL lost 12", false},
        {figures(100, 100, 0, 3, 1, 1), "FAIL corrupt 3", false},
        {figures(100, 100, 0, 0, 2, 1), "FAIL parity 2", false},
        {figures(100, 100, 0, 0, 0, 3), "FAIL framing 3", false},
        {silent, "FAIL driver not answering", false},
        {held, "FAIL in use (picocom, process 4242)", false},
        {partner, "FAIL partner ttye12 in use (picocom, process 4242)", false},
        {opened, "FAIL opened by picocom during the test", false},
        {flapping, "FAIL DSR/DCD flapping, 7 changes", false},
        {steady, "PASS", true},
        {repeated, "FAIL extra 2", false},
    };
    for (const Case &k : cases) {
        char text[PORT_VERDICT_MAX];
        EXPECT_EQ(port_verdict(k.f, text, sizeof text), k.pass) << k.text;
        EXPECT_STREQ(text, k.text);
    }
    // The loss is sent less received and does not go below 0 when more arrived than was sent.
    EXPECT_EQ(lost_characters(100, 88), 12);
    EXPECT_EQ(lost_characters(100, 120), 0);
}

TEST(PortTestVerdict, ACellTooNarrowKeepsTheReasonWholeAndItsNumber)
{
    PortFigures closed{};
    closed.sender = -1;
    PortFigures unsynced = figures(100, 1, 0, 0, 0, 0);
    unsynced.sender = -1;
    PortFigures gone = figures(100, 100, 0, 0, 0, 0);
    gone.ended = PORT_END_DRIVER_GONE;
    PortFigures hung = gone;
    hung.ended = PORT_END_HANGUP;
    // Port 1.3 heard nothing, port 2.1 (index 8) of a board not under test
    // heard it; port 1.4 heard port 3.8 (index 23).
    PortFigures away = figures(100, 0, 0, 0, 0, 0);
    // Ports are counted from 0, eight to a board: 8 is the first port of the second board, ttyf11,
    // and 23 (2 times 8 plus 7) is the eighth of the third, ttyg18.
    away.partner = 8;
    PortFigures stranger = figures(100, 100, 0, 0, 0, 0);
    // Characters arrived, but from no sender that counts for this port; the cell then names the
    // port it heard instead of saying "no pattern".
    stranger.sender = -1;
    stranger.heard = 23;
    PortFigures busy = figures(0, 0, 0, 0, 0, 0);
    busy.ended = PORT_END_IN_USE;
    PortFigures held = busy;
    held.holder = {4242, "picocom"};
    PortFigures partner = held;
    partner.ended = PORT_END_PARTNER_IN_USE;
    partner.held_partner = 1;
    PortFigures opened = held;
    opened.ended = PORT_END_OPENED;
    PortFigures flapping = figures(1, 1, 0, 0, 0, 0);
    flapping.line_changes = 7;
    PortFigures silent = figures(1, 1, 0, 0, 0, 0);
    silent.ended = PORT_END_DRIVER_SILENT;
    // What does not fit is dropped in steps. "FAIL corrupt 9" is exactly 14 characters and stays
    // whole; "FAIL corrupt 1554" has 17, so FAIL goes and "corrupt 1554" remains; at width 8 the
    // number goes too. A word or a number is not cut in the middle, since half a number would read
    // as a smaller count.
    const struct {
        PortFigures f;
        // Visible characters, without the terminating null.
        int width;
        const char *cell;
    } cases[] = {
        {figures(1, 1, 0, 9, 0, 0), 14, "FAIL corrupt 9"},
        {figures(1, 1, 0, 1554, 0, 0), 14, "corrupt 1554"},
        {figures(1, 1, 0, 1554, 0, 0), 8, "corrupt"},
        {figures(30000, 7623, 22377, 0, 0, 0), 14, "lost 22377"},
        {figures(1, 0, 0, 0, 0, 0), 14, "FAIL no data"},
        {figures(1, 1, 0, 0, 0, 31337), 14, "framing 31337"},
        {closed, 14, "open error"},
        {unsynced, 14, "no pattern"},
        {gone, 14, "driver gone"},
        {hung, 14, "FAIL hang-up"},
        {away, 14, "partner ttyf11"},
        {stranger, 14, "heard ttyg18"},
        {busy, 14, "FAIL in use"},
        {held, 14, "FAIL in use"},
        {partner, 14, "partner ttye12"},
        {opened, 14, "opened by"},
        {flapping, 14, "flapping 7"},
        {silent, 14, "not answering"},
        {figures(1, 1, 0, 0, 0, 0), 4, "PASS"},
    };
    for (const auto &k : cases) {
        char text[40];
        // One more than the width leaves room for the terminating null.
        verdict_cell(k.f, text, k.width + 1);
        EXPECT_STREQ(text, k.cell) << k.width;
    }
}

TEST(PortTestReport, HeaderAndOneLinePerPort)
{
    // The second port lost everything, but its lost column stays 0: the figure is printed as
    // given, and the result says "no data".
    PortFigures f[2] = {figures(34560, 34560, 0, 0, 0, 0), figures(34560, 0, 0, 0, 0, 0)};
    f[0].rtt_count = 2;
    f[0].rtt_min = 1;
    f[0].rtt_max = 5;
    // The report derives the middle figure of "1/3/5" from this: 6 over 2 probes is a mean of 3.
    // Median and p99 are given ready-made and appear only in the lower table.
    f[0].rtt_sum = 6;
    f[0].rtt_median = 1;
    f[0].rtt_p99 = 5;
    // 34560 characters in 10 seconds. Against the line rate of 3840 set below it gives the 90% in
    // the Share column.
    f[0].bytes_per_second = 3456;
    f[0].pins = 0x77;  // the loopback plug's lines at the three steps
    for (PortFigures &k : f)
        k.line_rate = 3840;
    // Names and figures are matched by index, so both arrays must keep the same order and length.
    const char *names[2] = {"ttye11/E11", "ttye12/E12"};
    ReportHeader h{"2026-12-18 19:40:00 UTC", 1, "Q7A8 ISA Series", "38400 baud", 10};
    std::string r = porttest_report(h, names, f, 2);
    // The whole text is compared, so a changed column width, heading or blank line fails here.
    EXPECT_EQ(r,
              "RUVA port test\n"
              "Date: 2026-12-18 19:40:00 UTC\n"
              "Board: #1 Type: Q7A8 ISA Series\n"
              "Settings: 38400 baud\n"
              "Time: 10 sec\n"
              "\n"
              "Port           Sent Received   Lost Corrupt Parity Framing RTT ms        Result\n"
              "ttye11/E11    34560    34560      0       0      0       0 1/3/5         PASS\n"
              "ttye12/E12    34560        0      0       0      0       0 -             FAIL no data\n"
              "\n"
              "1 of 2 ports passed\n"
              "\n"
              "Port       RTT ms median    p99    max  Bytes/s     Line Share  Pins\n"
              "ttye11/E11      1      1      5      5     3456     3840   90%  pins ok\n"
              "ttye12/E12      -      -      -      -        0     3840    0%  -\n");
}

TEST(PortTestReport, AHeldOrStoppedRunSaysSoAndAStoppedOneGivesNoVerdict)
{
    // The second port is 10 characters short, which in a full run would fail it; in a stopped run
    // its row must say "stopped".
    PortFigures f[3] = {figures(3000, 3000, 0, 0, 0, 0), figures(3000, 2990, 10, 0, 0, 0), figures(0, 0, 0, 0, 0, 0)};
    // A port that was in use never ran, so stopping the test does not replace its FAIL.
    f[2].ended = PORT_END_IN_USE;
    const char *names[3] = {"ttye11/E11", "ttye12/E12", "ttye13/E13"};
    ReportHeader h{"2026-12-18 19:40:00 UTC", 1, "Q7A8 ISA Series", "38400 baud", 10};
    // Seconds, both of them: 7 that did not count towards the run, and a stop after 3 of the
    // planned 10.
    h.held = 7;
    h.stopped = 3;
    std::string r = porttest_report(h, names, f, 3);
    EXPECT_NE(r.find("Time: 10 sec\nHeld: 7 sec while the program did not run (a notice, a stop), not counted\n"
                     "Stopped: after 3 of 10 sec; the figures are those of that time\n\n"),
              std::string::npos)
        << r;
    // What was on the way when it stopped is no loss of the line.
    EXPECT_NE(r.find("ttye11/E11     3000     3000      0       0      0       0 -             stopped\n"),
              std::string::npos)
        << r;
    // Ties the end of the second row to the start of the third, so the match cannot come from the
    // first port's row.
    EXPECT_NE(r.find("      0       0 -             stopped\nttye13"), std::string::npos) << r;
    EXPECT_NE(r.find("FAIL in use\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\nStopped before its time: no verdict\n"), std::string::npos) << r;
    // Here npos is the expected result: the summary line with the number of ports passed must be
    // absent.
    EXPECT_EQ(r.find("passed"), std::string::npos) << r;
}

TEST(PortTestVerdict, WhomAPortHeardAndThePartnerOfAnotherBoard)
{
    PortFigures f = figures(100, 100, 0, 0, 0, 0);
    // A port that heard itself gives "self" and -1 gives "-"; any other index becomes a name, as 4
    // becomes ttye15, the fifth port of the first board.
    const struct {
        int self, heard;
        const char *text;
    } cases[] = {{2, 2, "self"}, {0, 4, "ttye15"}, {3, 8, "ttyf11"}, {3, -1, "-"}};
    for (const auto &k : cases) {
        f.self = k.self;
        f.heard = k.heard;
        char text[8];
        format_heard(f, text, sizeof text);
        EXPECT_STREQ(text, k.text) << k.heard;
    }
    PortFigures away = figures(100, 0, 0, 0, 0, 0);
    away.partner = 8;
    char text[64];
    // SKIP also returns false, so a caller that counts passes does not count it. The text is what
    // sets it apart from a failure.
    EXPECT_FALSE(port_verdict(away, text, sizeof text));
    EXPECT_STREQ(text, "SKIP partner ttyf11 not under test");
    // A port that could not run says why, whoever else heard it.
    away.ended = PORT_END_IN_USE;
    port_verdict(away, text, sizeof text);
    EXPECT_STREQ(text, "FAIL in use");
}

}  // namespace
