// ruvadiag's JSON documents as text.
#include "diag/json.h"

// Writes the document, bad UTF-8 replaced.
std::string json_text(const JsonDocument &document)
{
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// A number or null.
JsonDocument json_known(bool known, int64_t value)
{
    return known ? JsonDocument(value) : JsonDocument(nullptr);
}

// A boolean or null.
JsonDocument json_known_bool(bool known, bool value)
{
    return known ? JsonDocument(value) : JsonDocument(nullptr);
}
