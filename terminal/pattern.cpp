// The test patterns: the hexadecimal and text readers of the user pattern
// field and the display of a pattern in either mode.
#include "terminal/pattern.h"

#include <cstdio>
#include <cstring>

namespace {

// Text length after which the hexadecimal display takes no further code.
constexpr int HEX_SHOWN_MAX = 36;

// Value of a hexadecimal digit, -1 for any other character.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads the field as hexadecimal codes separated by commas.
int parse_hex_pattern(const char *field, uint8_t *pattern)
{
    memset(pattern, ' ', PATTERN_MAX);
    int value = 0, length = 0;
    bool pending = false;
    for (int i = 0; i <= PATTERN_MAX; i++) {
        char c = i < PATTERN_MAX ? field[i] : '\0';
        if (c == ' ')
            continue;
        int digit = hex_digit(c);
        if (digit >= 0) {
            // Kept from growing past 256: any such value is refused anyway.
            value = value >= 256 ? 256 : value * 16 + digit;
            pending = true;
            continue;
        }
        if (c != ',' && c != '\0')
            return -1;
        if (c == '\0' && !pending)
            break;
        if (value >= 256 || length >= PATTERN_MAX)
            return -1;
        pattern[length++] = static_cast<uint8_t>(value);
        value = 0;
        pending = false;
        if (c == '\0')
            break;
    }
    return length;
}

// Takes the field's characters other than spaces as the pattern.
int parse_text_pattern(const char *field, uint8_t *pattern)
{
    int length = 0;
    for (int i = 0; i < PATTERN_MAX && field[i] != '\0'; i++)
        if (field[i] != ' ')
            pattern[length++] = static_cast<uint8_t>(field[i]);
    return length;
}

// Writes the pattern into the field in the given mode.
void show_pattern(int mode, const uint8_t *pattern, int length, char *field)
{
    memset(field, ' ', PATTERN_MAX);
    field[PATTERN_MAX] = '\0';
    if (mode == PATTERN_TEXT) {
        for (int i = 0; i < length && i < PATTERN_MAX; i++)
            field[i] = static_cast<char>(pattern[i]);
        return;
    }
    int at = 0;
    for (int i = 0; i < length; i++) {
        char code[3];
        snprintf(code, sizeof code, "%02x", pattern[i]);
        if (i > 0)
            field[at++] = ',';
        field[at++] = code[0];
        field[at++] = code[1];
        if (at >= HEX_SHOWN_MAX)
            break;
    }
}

// True when text mode can hold every byte of the pattern.
int pattern_fits_text(const uint8_t *pattern, int length)
{
    for (int i = 0; i < length; i++)
        if (pattern[i] <= 0x20 || pattern[i] == 0x7F)
            return 0;
    return 1;
}
