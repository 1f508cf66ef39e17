// The pattern of the port test and its check: what each port sends and how
// a receiver finds out whose pattern arrives and what went wrong on the way.
//
// Principles of operation: port index g (0 to 31: board * 8 + port) counts
// in steps of 2g + 1: byte i of its pattern is i * (2g + 1) mod 256.  The step is odd, so
// the pattern repeats only after 256 bytes and the byte 0 comes once in each
// round; the receiver learns the step, and so the sender, from the first
// CHECK_WINDOW characters that arrive: the step and start that most of them
// agree on, whichever of them are bad (with line noise on every second
// character, half of them).  A byte out of sequence followed by one in
// sequence is corrupted; a jump after which the sequence goes on is a loss (the lost
// characters themselves are counted as the sender's sent minus the
// receiver's received).  Errors of the line come through termio's parity
// marking (PARMRK with INPCK): a bad character arrives as 0377 0 c, a 0377
// of the data as 0377 0377; a marked character counts as a parity error when
// the test's frame has parity, a framing error otherwise.  The byte 0 is the
// probe.
#pragma once

#include <cstdint>

// The step of the pattern sent by a port: index 0 to 31 (board * 8 +
// port), so that every port of the machine sends a pattern of its own.
int pattern_step(int port);

// Byte index of the pattern with step.  A frame of 7 data bits carries
// the pattern's bytes cut to 7 bits (a pattern of 128 bytes, with its byte
// 0 once in each); the check then looks at 7 bits.
uint8_t pattern_byte(int step, int64_t index);

// Characters a check looks at before it decides whose pattern arrives.
constexpr int CHECK_WINDOW = 16;

// What a port learned from what arrived at it.
struct PatternCheck {
    int state;         // 0 nothing yet, 1 characters seen, 2 in step with a sender
    int step;          // the sender's step (state 2)
    uint8_t first;     // the first character seen (states 1 and 2)
    uint8_t expected;  // the next byte of the sender's pattern (state 2)
    bool pending;      // a byte out of sequence waits for the next one
    uint8_t pending_byte;
    int mark;                      // parity marking: 0 plain, 1 after 0377, 2 after 0377 0
    bool parity_on;                // marked characters are parity errors, not framing
    uint8_t mask;                  // the data bits of the frame: 0377, or 0177 for 7 bits
    int64_t received;              // characters received (a marked one counts once)
    int64_t corrupted;             // characters out of sequence
    int64_t parity;                // parity errors
    int64_t framing;               // framing errors (and breaks)
    int16_t window[CHECK_WINDOW];  // state 1: what arrived, -1 for a marked character
    int window_length;
};

// Starts a check; parity_on as PatternCheck::parity_on, for characters of
// data_bits (7 or 8) bits.
void check_start(PatternCheck &check, bool parity_on, int data_bits = 8);

// Takes one byte read from the port.  Returns true when it completed the
// probe (the byte 0 of the sender's pattern, in sequence).
bool check_byte(PatternCheck &check, uint8_t byte);

// Ends a check: a byte still waiting counts as corrupted.
void check_finish(PatternCheck &check);

// The sender (port index 0 to 31, as pattern_step) a check is in step
// with, or -1.
int check_sender(const PatternCheck &check);
