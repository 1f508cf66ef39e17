// ruvadiag's JSON documents, built and written with nlohmann-json.
//
// A document is a JsonDocument (nlohmann::ordered_json): its members keep
// the order they were set in, so a document reads in the order the text
// report does.  json_text writes it two spaces a level with a newline at the
// end; a string that is not UTF-8 has each bad byte replaced by U+FFFD, so
// that the text is always valid JSON and valid UTF-8 and the writing never
// fails.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

using JsonDocument = nlohmann::ordered_json;

// The document as text.
std::string json_text(const JsonDocument &document);

// A number, or null when it is not known.
JsonDocument json_known(bool known, int64_t value);

// A true or false, or null when it is not known.
JsonDocument json_known_bool(bool known, bool value);
