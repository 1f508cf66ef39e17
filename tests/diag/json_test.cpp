// ruvadiag's JSON text: bytes that are not UTF-8 replaced so that the
// document is always valid, members in the order set, the layout of a
// nested document, and the values that may be unknown.
#include <gtest/gtest.h>

#include <string>

#include "diag/json.h"

namespace {

struct TextCase {
    const char *name;
    std::string in;
    const char *out;
};

TEST(Json, StringsAreEscapedAndBadUtf8Replaced)
{
    // EF BF BD is U+FFFD, the replacement character. It stands once for each bad byte here: the
    // overlong slash C0 AF gives two and the surrogate ED A0 80 three, because A0 cannot follow
    // ED.
    const TextCase cases[] = {
        {"plain", "ttye11", "\"ttye11\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"named controls", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {"other controls", std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"slash stays", "/dev/q7a8", "\"/dev/q7a8\""},
        {"UTF-8 passes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"stray continuation", "a\x80z", "\"a\xef\xbf\xbdz\""},
        {"Latin-1 byte", "caf\xe9", "\"caf\xef\xbf\xbd\""},
        {"overlong slash", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const TextCase &c : cases) {
        // json_text ends the document with a newline, which the table leaves out.
        EXPECT_EQ(json_text(JsonDocument(c.in)), std::string(c.out) + "\n") << c.name;
        // Whatever went in, the text reads back as JSON.
        EXPECT_FALSE(JsonDocument::parse(json_text(JsonDocument(c.in)), nullptr, false).is_discarded()) << c.name;
    }
}

TEST(Json, NestedDocumentKeepsItsOrderSeparatorsAndIndentation)
{
    JsonDocument port = JsonDocument::object();
    // 2 to the power 32, one more than 32 bits hold. The member names are out of alphabetical
    // order, so sorted output would fail the comparison.
    port["received"] = 4294967296LL;
    port["delta"] = -3;
    port["open"] = true;
    // An unknown value becomes null and its 7 is dropped, while a known false in the next member
    // stays false.
    port["framing"] = json_known(false, 7);
    port["cts"] = json_known_bool(true, false);
    JsonDocument d = JsonDocument::object();
    d["program"] = "ruvadiag";
    d["ports"] = JsonDocument::array({port, JsonDocument::object()});
    d["empty"] = JsonDocument::array();
    d["a\"b"] = json_known(true, 1);
    EXPECT_EQ(json_text(d),
              "{\n"
              "  \"program\": \"ruvadiag\",\n"
              "  \"ports\": [\n"
              "    {\n"
              "      \"received\": 4294967296,\n"
              "      \"delta\": -3,\n"
              "      \"open\": true,\n"
              "      \"framing\": null,\n"
              "      \"cts\": false\n"
              "    },\n"
              "    {}\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"a\\\"b\": 1\n"
              "}\n");
}

}  // namespace
