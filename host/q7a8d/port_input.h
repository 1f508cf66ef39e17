// What a port's program reads of the characters that arrive at the port, as
// a tty driver's input rules (termio) make it: a character the line garbled
// (a framing or parity error) is dropped under IGNPAR, arrives marked as
// 0377 0 c under INPCK with PARMRK, as NUL under INPCK alone, and as it came
// otherwise; a break is nothing under IGNBRK or BRKINT (which interrupts the
// program instead), 0377 0 0 under PARMRK, one NUL otherwise; a data 0377
// under PARMRK arrives as 0377 0377.
//
// A pseudo-terminal carries no error flags, and its own input processing
// doubles every 0377 written into it under PARMRK, so a mark written as
// bytes would arrive as 0377 0377 0 c.  For a port whose program reads raw
// (no canonical input, signals, echo, stripping, mapping or XON/XOFF) with
// PARMRK, the stand-in turns on the pseudo-terminal's external processing
// (EXTPROC), under which it passes bytes as written, and does the marking
// and the doubling itself; a port with PARMRK and other input processing
// gets a bad character as NUL.
#pragma once

#include <cstddef>
#include <termios.h>

// The error of one arriving character.
enum RxFlag : unsigned char { RX_NONE = 0, RX_FRAMING, RX_PARITY, RX_BREAK };

// How a port takes its input: its input modes, and whether the stand-in
// marks (and doubles 0377) itself.
struct PortInput {
    tcflag_t iflag;
    tcflag_t lflag;
    bool marks;    // EXTPROC is on: the stand-in marks and doubles
    bool changed;  // the modes given were not the port's present ones (EXTPROC was turned on or off)
};

// The input modes of a port's pseudo-terminal (master side) whose modes
// were t, with EXTPROC turned on or off as its present modes ask.
PortInput port_input(int master, const struct termios &t);

// Writes into out (room for 3 n bytes) what the reader gets of n arriving
// characters, flag[i] the error of each (null: none), and into starts (as
// long) 1 at the first byte of each character given, 0 at the bytes its
// marking adds.  Returns the length.
size_t mark_input(const PortInput &in, const unsigned char *data, const unsigned char *flag, size_t n,
                  unsigned char *out, unsigned char *starts);

// True when what arrives needs no change at all for this reader.
bool input_passes(const PortInput &in, const unsigned char *data, const unsigned char *flag, size_t n);
