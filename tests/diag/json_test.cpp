// The JSON writer: escaping of every kind of string, and the shape of a
// nested document.
#include <gtest/gtest.h>

#include <string>

#include "diag/json.h"

namespace {

struct QuoteCase {
    const char *name;
    std::string in;
    const char *out;
};

TEST(Json, StringsAreEscaped)
{
    const QuoteCase cases[] = {
        {"plain", "ttye11", "\"ttye11\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"named controls", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {"other controls", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"slash stays", "/dev/q7a8", "\"/dev/q7a8\""},
        {"UTF-8 passes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"stray continuation", "a\x80z", "\"a\\ufffdz\""},
        {"Latin-1 byte", "caf\xe9", "\"caf\\ufffd\""},
        {"cut sequence at end", "x\xe2\x82", "\"x\\ufffd\\ufffd\""},
        {"overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"overlong three bytes", "\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
        {"surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const QuoteCase &c : cases)
        EXPECT_EQ(json_quote(c.in), c.out) << c.name;
}

TEST(Json, NestedDocumentHasItsSeparatorsAndIndentation)
{
    JsonWriter w{};
    json_begin_object(w, nullptr);
    json_string(w, "program", "ruvadiag");
    json_begin_array(w, "ports");
    json_begin_object(w, nullptr);
    json_int(w, "received", 4294967296LL);
    json_int(w, "delta", -3);
    json_bool(w, "open", true);
    json_null(w, "framing");
    json_end_object(w);
    json_begin_object(w, nullptr);
    json_end_object(w);
    json_end_array(w);
    json_begin_array(w, "empty");
    json_end_array(w);
    json_bool(w, "last", false);
    json_end_object(w);
    EXPECT_EQ(w.out,
              "{\n"
              "  \"program\": \"ruvadiag\",\n"
              "  \"ports\": [\n"
              "    {\n"
              "      \"received\": 4294967296,\n"
              "      \"delta\": -3,\n"
              "      \"open\": true,\n"
              "      \"framing\": null\n"
              "    },\n"
              "    {}\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"last\": false\n"
              "}\n");
    EXPECT_EQ(w.depth, 0);
}

TEST(Json, KeysAreEscapedAndDeepNestingStopsAtTheLimit)
{
    JsonWriter w{};
    json_begin_object(w, nullptr);
    json_int(w, "a\"b", 1);
    json_end_object(w);
    EXPECT_EQ(w.out, "{\n  \"a\\\"b\": 1\n}\n");

    // Levels past the limit are not counted; the writer never reads past
    // its record and closing as many as were opened empties it.
    JsonWriter deep{};
    for (int i = 0; i < JSON_MAX_DEPTH + 4; i++)
        json_begin_array(deep, nullptr);
    EXPECT_EQ(deep.depth, JSON_MAX_DEPTH);
    for (int i = 0; i < JSON_MAX_DEPTH + 4; i++)
        json_end_array(deep);
    EXPECT_EQ(deep.depth, 0);
}

}  // namespace
