// Code page 437: the character set of the AT386 console's display.
//
// A console cell holds one byte; the console shows it as the code page 437
// glyph of that byte (ASCII below 0x80, accented letters, shades, single and
// double box lines, blocks and mathematical signs above).  These tables give
// each byte's glyph as UTF-8, for showing console output on a modern terminal.
#pragma once

#include <cstdint>
#include <string_view>

// Returns the UTF-8 text of the glyph the console shows for byte b.
// Bytes 0x20-0x7E are their ASCII selves; 0x00 shows as a space.
std::string_view cp437_utf8(uint8_t b);
