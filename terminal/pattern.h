// The test patterns of the advanced transfer modes: reading the user pattern
// field in hexadecimal or as text, and showing a pattern in either mode.
//
// A field is PATTERN_MAX characters (a NUL may end it early); a pattern is
// at most PATTERN_MAX bytes.  Nothing here touches the screen or the port.
#pragma once

#include <cstdint>

// Bytes a pattern holds at most; also the width of the pattern and file
// name fields.
constexpr int PATTERN_MAX = 40;

// Input modes of the user pattern field.
constexpr int PATTERN_HEX = 0;
constexpr int PATTERN_TEXT = 1;

// Reads the PATTERN_MAX characters of field (up to a NUL) as hexadecimal
// codes separated by commas, spaces ignored, into pattern (first filled with
// spaces).  Returns the number of bytes, or -1 for a character that is no
// hexadecimal digit, space or comma, or for a code above ff.
int parse_hex_pattern(const char *field, uint8_t *pattern);
// Takes every character of field (up to PATTERN_MAX, or a NUL) that is not a
// space as a byte of pattern.  Returns the number of bytes.
int parse_text_pattern(const char *field, uint8_t *pattern);
// Writes length bytes of pattern into the PATTERN_MAX characters of field
// (NUL after them) in mode: hexadecimal as "%02x" codes separated by commas,
// ending once the text reaches 36 characters (13 codes at most); text as the
// bytes themselves.
void show_pattern(int mode, const uint8_t *pattern, int length, char *field);
// 1 when every byte can stand in the text field as itself: no space (text
// mode drops spaces) and no control character.
int pattern_fits_text(const uint8_t *pattern, int length);
