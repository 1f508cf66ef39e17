// Fuzz target: the transfer patterns.  Any 40 characters of the user pattern
// field are read as hexadecimal codes and as text and checked against the
// rules of the field; every pattern shown in a mode reads back as itself (the
// first 13 codes in hexadecimal, all of it in text where it fits).
//
// Input: the 40 characters of the field (a NUL ends it early), then the bytes
// of a pattern to show.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
// The pattern parsers; the one include to change should they move.
#include "terminal/pattern.h"

// Codes the hexadecimal field shows at most.
constexpr int HEX_CODES_SHOWN = 13;

namespace {

// Value of a hexadecimal digit, or -1.
int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The hexadecimal reading of the field by its rules: codes between commas,
// spaces skipped, a comma without digits a 0, a last code without a comma
// taken when it has digits.  -1 for a stray character or a code above ff.
int model_hex(const char *field, std::vector<uint8_t> &out)
{
    out.clear();
    std::string text(field, strnlen(field, PATTERN_MAX));
    std::string code;
    bool digits = false;
    for (size_t i = 0; i <= text.size(); i++) {
        char c = i < text.size() ? text[i] : ',';
        if (c == ' ')
            continue;
        if (digit_value(c) >= 0) {
            code += c;
            digits = true;
            continue;
        }
        if (c != ',')
            return -1;
        if (i == text.size() && !digits)
            break;
        unsigned long value = 0;
        for (char d : code) {
            value = value * 16 + static_cast<unsigned long>(digit_value(d));
            if (value > 0xFF)
                return -1;
        }
        out.push_back(static_cast<uint8_t>(value));
        code.clear();
        digits = false;
    }
    return static_cast<int>(out.size());
}

// Reads a shown field back in its mode and compares it with the pattern.
void check_shown(int mode, const uint8_t *pattern, int length)
{
    std::unique_ptr<char[]> field(new char[PATTERN_MAX + 1]);
    show_pattern(mode, pattern, length, field.get());
    FUZZ_CHECK(field[PATTERN_MAX] == '\0', "the shown field is not terminated");
    std::unique_ptr<uint8_t[]> back(new uint8_t[PATTERN_MAX]);
    int want = mode == PATTERN_HEX && length > HEX_CODES_SHOWN ? HEX_CODES_SHOWN : length;
    int got =
        mode == PATTERN_HEX ? parse_hex_pattern(field.get(), back.get()) : parse_text_pattern(field.get(), back.get());
    FUZZ_CHECK(got == want && (want == 0 || memcmp(back.get(), pattern, static_cast<size_t>(want)) == 0),
               "a pattern of %d bytes shown in mode %d reads back as %d bytes: \"%s\"", length, mode, got, field.get());
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The field exactly as long as the panel's, so that a read past it shows.
    std::unique_ptr<char[]> field(new char[PATTERN_MAX]);
    memset(field.get(), 0, PATTERN_MAX);
    size_t taken = size < PATTERN_MAX ? size : PATTERN_MAX;
    if (taken > 0)
        memcpy(field.get(), data, taken);
    std::unique_ptr<uint8_t[]> pattern(new uint8_t[PATTERN_MAX]);

    std::vector<uint8_t> want;
    int want_length = model_hex(field.get(), want);
    int length = parse_hex_pattern(field.get(), pattern.get());
    FUZZ_CHECK(length == want_length, "hexadecimal \"%.40s\" gave %d, not %d", field.get(), length, want_length);
    if (length >= 0) {
        FUZZ_CHECK(want.empty() || memcmp(pattern.get(), want.data(), want.size()) == 0,
                   "hexadecimal \"%.40s\" gave other bytes", field.get());
        for (int i = length; i < PATTERN_MAX; i++)
            FUZZ_CHECK(pattern[static_cast<size_t>(i)] == ' ', "byte %d after the pattern is not a space", i);
        check_shown(PATTERN_HEX, pattern.get(), length);
        if (pattern_fits_text(pattern.get(), length))
            check_shown(PATTERN_TEXT, pattern.get(), length);
    }

    length = parse_text_pattern(field.get(), pattern.get());
    std::string text(field.get(), strnlen(field.get(), PATTERN_MAX));
    std::string kept;
    for (char c : text)
        if (c != ' ')
            kept += c;
    FUZZ_CHECK(length == static_cast<int>(kept.size()) &&
                   (kept.empty() || memcmp(pattern.get(), kept.data(), kept.size()) == 0),
               "text \"%.40s\" gave %d bytes", field.get(), length);
    check_shown(PATTERN_HEX, pattern.get(), length);

    // Any pattern of the input's further bytes.
    if (size > PATTERN_MAX) {
        int n = static_cast<int>(size - PATTERN_MAX < PATTERN_MAX ? size - PATTERN_MAX : PATTERN_MAX);
        memcpy(pattern.get(), data + PATTERN_MAX, static_cast<size_t>(n));
        check_shown(PATTERN_HEX, pattern.get(), n);
        if (pattern_fits_text(pattern.get(), n))
            check_shown(PATTERN_TEXT, pattern.get(), n);
    }
    return 0;
}
