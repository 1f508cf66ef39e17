// A small JSON writer: one document built into a string, members and
// elements written in order, indented two spaces a level.
//
// A JsonWriter is plain data.  json_begin_object and json_begin_array open
// a level (at most JSON_MAX_DEPTH), the json_end_ calls close it; each value
// call writes a member of the open object (key given) or an element of the
// open array (key null).  Strings are escaped as JSON requires: the quote,
// the backslash and every control character; bytes that are not UTF-8 become
// U+FFFD, so that the document is always valid UTF-8.  The writer checks
// nothing of the caller's order beyond the depth: a caller closes what it
// opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int JSON_MAX_DEPTH = 16;

struct JsonWriter {
    std::string out;                 // the document so far
    int depth;                       // levels open
    bool has_items[JSON_MAX_DEPTH];  // the level already holds a member or element
};

// Opens an object as a member (key) or an element or the document (null).
void json_begin_object(JsonWriter &w, const char *key);
void json_end_object(JsonWriter &w);

// Opens an array as a member (key) or an element or the document (null).
void json_begin_array(JsonWriter &w, const char *key);
void json_end_array(JsonWriter &w);

// Values, as a member (key) or an element (null).
void json_string(JsonWriter &w, const char *key, std::string_view value);
void json_int(JsonWriter &w, const char *key, int64_t value);
void json_bool(JsonWriter &w, const char *key, bool value);
void json_null(JsonWriter &w, const char *key);

// value as a JSON string, quotes included.
std::string json_quote(std::string_view value);
