// The JSON writer: levels, separators and the escaping of strings.
#include "diag/json.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at s[i], or 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF,
// cut short).
size_t utf8_length(std::string_view s, size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t code;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; k++) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (d & 0x3F);
    }
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

// Starts a value: the separator after an earlier item, the line break and
// indentation, and the key of a member.
void start_item(JsonWriter &w, const char *key)
{
    if (w.depth > 0) {
        if (w.has_items[w.depth - 1])
            w.out += ',';
        w.has_items[w.depth - 1] = true;
        w.out += '\n';
        w.out.append(static_cast<size_t>(w.depth) * 2, ' ');
    }
    if (key) {
        w.out += json_quote(key);
        w.out += ": ";
    }
}

// Opens a level with its bracket.
void open_level(JsonWriter &w, const char *key, char bracket)
{
    start_item(w, key);
    w.out += bracket;
    if (w.depth < JSON_MAX_DEPTH) {
        w.has_items[w.depth] = false;
        w.depth++;
    }
}

// Closes a level with its bracket, on a line of its own when it held items.
void close_level(JsonWriter &w, char bracket)
{
    if (w.depth <= 0)
        return;
    w.depth--;
    if (w.has_items[w.depth]) {
        w.out += '\n';
        w.out.append(static_cast<size_t>(w.depth) * 2, ' ');
    }
    w.out += bracket;
    if (w.depth == 0)
        w.out += '\n';
}

}  // namespace

// Opens an object.
void json_begin_object(JsonWriter &w, const char *key)
{
    open_level(w, key, '{');
}

// Closes an object.
void json_end_object(JsonWriter &w)
{
    close_level(w, '}');
}

// Opens an array.
void json_begin_array(JsonWriter &w, const char *key)
{
    open_level(w, key, '[');
}

// Closes an array.
void json_end_array(JsonWriter &w)
{
    close_level(w, ']');
}

// Writes a string.
void json_string(JsonWriter &w, const char *key, std::string_view value)
{
    start_item(w, key);
    w.out += json_quote(value);
}

// Writes an integer.
void json_int(JsonWriter &w, const char *key, int64_t value)
{
    start_item(w, key);
    w.out += std::to_string(value);
}

// Writes true or false.
void json_bool(JsonWriter &w, const char *key, bool value)
{
    start_item(w, key);
    w.out += value ? "true" : "false";
}

// Writes null.
void json_null(JsonWriter &w, const char *key)
{
    start_item(w, key);
    w.out += "null";
}

// Quotes and escapes a string.
std::string json_quote(std::string_view value)
{
    std::string q = "\"";
    for (size_t i = 0; i < value.size();) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        size_t n = utf8_length(value, i);
        if (n == 0) {
            q += "\\ufffd";
            i++;
            continue;
        }
        if (n > 1) {
            q.append(value.substr(i, n));
            i += n;
            continue;
        }
        i++;
        switch (c) {
        case '"':
            q += "\\\"";
            break;
        case '\\':
            q += "\\\\";
            break;
        case '\n':
            q += "\\n";
            break;
        case '\r':
            q += "\\r";
            break;
        case '\t':
            q += "\\t";
            break;
        case '\b':
            q += "\\b";
            break;
        case '\f':
            q += "\\f";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                snprintf(hex, sizeof hex, "\\u%04x", c);
                q += hex;
            } else {
                q += static_cast<char>(c);
            }
        }
    }
    q += '"';
    return q;
}
