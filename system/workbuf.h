// The work buffer: the one block of memory the programs take at start-up and
// hand out from for the rest of the run.
//
// Principles of operation: work_buffer_init takes WORK_BUFFER_SIZE bytes
// once.  work_alloc hands out zero-filled space at the current fill offset and
// moves the offset on; work_mark reads the offset and work_release sets it
// back, so space is given back strictly last-in, first-out: every user takes a
// mark before its first allocation and releases to that mark when done,
// which also releases everything allocated after the mark.
//
// Failures are fatal and go through two hooks, so that this file needs no
// screen: work_notice shows a message to the user and waits for a key,
// work_exit is the program's orderly exit.  The programs point work_notice at
// the screen library's notice (once the screen is up) and work_exit at
// program_exit; the defaults print the message on standard output and end the
// process with status 0.  A hook that returns (the unit tests' hooks do)
// makes the failing operation report the failure instead.
#pragma once

#include <cstdint>

// Size of the work buffer in bytes.
constexpr uint32_t WORK_BUFFER_SIZE = 65535;

// Shows a failure message and waits for a key; the result (the key) is not
// used.  Has the shape of the screen library's notice, so that the programs
// can point it there directly.  Default: prints the message on standard output.
extern int (*work_notice)(const char *text);
// Ends the program in order.  Default: exit status 0.  Must not return in the
// programs.
extern void (*work_exit)();

// Takes the block from the system allocator.  When the allocator refuses,
// prints "Cannot malloc memory !\n" on standard output and calls work_exit.
// Calling it again while the block is held only resets the fill to 0.
void work_buffer_init();

// Gives the block back; the fill returns to 0.  Harmless when nothing is held.
void work_buffer_free();

// The current fill: the offset of the first free byte, to be given to
// work_release later.
uint32_t work_mark();

// Returns n zero bytes at the current fill and moves the fill on by n; n = 0
// returns the current position and changes nothing.  A request that would
// take the fill past WORK_BUFFER_SIZE (or a negative n, or any request while
// no block is held) shows the notice "Not Enough Memory !" through
// work_notice and calls work_exit; should that return, the result is null and
// the fill is unchanged.
void *work_alloc(int32_t n);

// work_alloc for a record that needs its alignment: the fill is first padded
// to the next multiple of align (the buffer itself starts aligned for any
// record).  Null, with the fill unchanged, when the padding or the record
// cannot be had.
void *work_alloc_aligned(int32_t n, uint32_t align);

// Sets the fill back to mark, releasing everything allocated since the mark
// was taken.  A mark beyond the present fill is ignored.
void work_release(uint32_t mark);
