// Serial line model: what a line at a port's speed and frame carries.
//
// A port's settings are its terminal control modes (cflag: the speed code,
// CSIZE, PARENB, PARODD, CMSPAR, CSTOPB; with CMSPAR the parity bit is
// always 1 (mark, with PARODD) or always 0 (space)).  A character on the line takes one start
// bit, its data bits, a parity bit when parity is on, and one or two stop
// bits: 9600 bits per second at 8N1 (10 bits) carry 960 characters a second.
//
// What crosses a line is cut to the sending port's character size, and cut
// to the receiving port's size where it arrives.  Between two ports joined by
// a null-modem cable whose speed, character size or parity differ, every
// character arrives garbled by one fixed rule: it arrives with each of the
// receiver's data bits inverted (the complement of the character as sent,
// cut to the receiver's size), e.g. "A" (0x41) sent at 9600 arrives at a port
// set to 1200 8N1 as 0xBE.
#pragma once

#include <cstddef>
#include <cstdint>

// Bits per second of a speed code (cflag & CBAUD); 0 for B0 (hang up).
unsigned line_speed_bps(uint32_t cflag);

// Bits one character takes on the line: start + data + parity + stop.
int line_char_bits(uint32_t cflag);

// Nanoseconds one character takes on the line; 0 when the line is hung up
// (speed 0), so nothing passes.
long long line_char_ns(uint32_t cflag);

// Data bits of a character (5 to 8).
int line_data_bits(uint32_t cflag);

// True when two ports' settings agree in speed, character size and parity,
// so that what one sends the other receives as sent.
bool line_frames_match(uint32_t sender, uint32_t receiver);

// What a receiver makes of characters sent in another frame, as a UART
// finds it: a framing error when the speeds differ, when the sizes differ or
// when it wants more stop bits than the sender gives; otherwise a parity
// error when parity is on at one end only or of another kind at each (odd,
// even, mark, space); none when the frames agree.
enum LineFault { LINE_OK, LINE_FRAMING, LINE_PARITY };
LineFault line_mismatch(uint32_t sender, uint32_t receiver);

// Carries n characters in place from a port set as sender to one set as
// receiver: cut to the sender's size, garbled when the line crosses between
// ports whose frames do not match (cross), cut to the receiver's size.
// Returns the number of characters garbled.
size_t line_carry(unsigned char *data, size_t n, uint32_t sender, uint32_t receiver, bool cross);
