// How long a driver request waits for its answer: the bound of every
// request, and the short wait of a driver that left a request unanswered and
// has not answered one since.
#pragma once

// Milliseconds of the monotonic clock.
long long device_monotonic_ms();

// The longest wait for an answer of the driver of major, for a request of
// timeout seconds (0: the target's default of 15).
int device_answer_wait_ms(int major, int timeout);

// Notes whether the driver of major answered.
void device_note_answer(int major, bool answered);
