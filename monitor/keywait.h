// Waiting for the keyboard: how the live screens of the port monitor pace
// themselves between refreshes without missing a key.
#pragma once

// Waits at most seconds for input on the keyboard descriptor (select on
// key_fd).  Returns 1 when input is waiting, 0 when the time passed or a
// signal ended the wait.
int wait_key_input(int seconds);

// Waits at most ms milliseconds for input on the keyboard descriptor.
// Returns 1 when input is waiting, 0 when the time passed or a signal ended
// the wait.
int wait_key_input_ms(int ms);
