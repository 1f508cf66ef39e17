// Reading a JSON document that a person wrote: the text into a tree of
// values (nlohmann-json's ordered_json, members in the order written), or
// one line that says where and why it is not a document ruvaconf takes.
//
// Beyond the JSON grammar (which the library's reader checks, UTF-8
// included), a member given twice in one object is refused, since a reader
// would silently take one of the two, and so is a document nested deeper
// than JSON_READ_MAX_DEPTH or larger than JSON_READ_MAX_BYTES: no document
// of ruvaconf comes near either.  Nothing here throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The deepest nesting taken (the document's own objects count 1).
constexpr int JSON_READ_MAX_DEPTH = 16;
// The largest text taken, in bytes.
constexpr size_t JSON_READ_MAX_BYTES = 1 << 20;

// Reads text into *document.  Returns true, or false with *why set to a
// line such as "line 3, column 12: syntax error while parsing object key" or
// "boards[0]: the member \"irq\" is given twice" (*document is then null).
bool json_read(std::string_view text, nlohmann::ordered_json *document, std::string *why);

// The place of a member in a document: place "boards[0]" and key "irq"
// give "boards[0].irq"; an empty place gives the key alone.
std::string json_member_place(const std::string &place, const std::string &key);

// The place of an element: place "boards" and index 2 give "boards[2]".
std::string json_element_place(const std::string &place, size_t index);
