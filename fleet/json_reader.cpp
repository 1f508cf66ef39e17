// Reading a JSON text with nlohmann-json's event reader: the tree built as
// the events come, the place of each value kept so that a member given twice
// is named where it stands.
#include "fleet/json_reader.h"

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// One open object or array and where it stands.
struct Level {
    ordered_json *value;  // the object or array being filled
    std::string place;    // its place in the document
    std::string key;      // in an object: the member whose value comes next
};

// Builds the tree from the reader's events.
struct TreeBuilder {
    ordered_json *root;
    std::vector<Level> levels;
    std::string why;  // set when the document is refused

    // The place of the value that comes next.
    std::string next_place() const
    {
        if (levels.empty())
            return "";
        const Level &top = levels.back();
        if (top.value->is_array())
            return json_element_place(top.place, top.value->size());
        return json_member_place(top.place, top.key);
    }

    // Puts a value where the next one goes; the place of an open object or
    // array goes with it.  Returns the value in the tree.
    ordered_json *put(ordered_json value)
    {
        if (levels.empty()) {
            *root = std::move(value);
            return root;
        }
        Level &top = levels.back();
        if (top.value->is_array()) {
            top.value->push_back(std::move(value));
            return &top.value->back();
        }
        ordered_json &slot = (*top.value)[top.key];
        slot = std::move(value);
        return &slot;
    }

    // Opens an object or array at the next place.
    bool open(ordered_json empty)
    {
        if (levels.size() >= static_cast<size_t>(JSON_READ_MAX_DEPTH)) {
            std::string place = next_place();
            why = (place.empty() ? std::string("the document") : place) + ": nested more than " +
                  std::to_string(JSON_READ_MAX_DEPTH) + " levels deep";
            return false;
        }
        std::string place = next_place();
        ordered_json *value = put(std::move(empty));
        levels.push_back({value, place, ""});
        return true;
    }

    bool close()
    {
        levels.pop_back();
        return true;
    }

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool v) { return put(v) != nullptr; }
    bool number_integer(ordered_json::number_integer_t v) { return put(v) != nullptr; }
    bool number_unsigned(ordered_json::number_unsigned_t v) { return put(v) != nullptr; }
    bool number_float(ordered_json::number_float_t v, const std::string &) { return put(v) != nullptr; }
    bool string(std::string &v) { return put(v) != nullptr; }
    bool binary(ordered_json::binary_t &) { return false; }
    bool start_object(size_t) { return open(ordered_json::object()); }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(ordered_json::array()); }
    bool end_array() { return close(); }

    // A member's name: refused when the object has it already.
    bool key(std::string &name)
    {
        Level &top = levels.back();
        if (top.value->contains(name)) {
            why = (top.place.empty() ? std::string("the document") : top.place) + ": the member \"" + name +
                  "\" is given twice";
            return false;
        }
        top.key = name;
        return true;
    }

    // The reader's own message, without its "[json.exception...] " tag.
    bool parse_error(size_t, const std::string &, const ordered_json::exception &error)
    {
        std::string text = error.what();
        size_t tag = text.find("] ");
        if (text.compare(0, 1, "[") == 0 && tag != std::string::npos)
            text.erase(0, tag + 2);
        const std::string prefix = "parse error at ";
        if (text.compare(0, prefix.size(), prefix) == 0)
            text.erase(0, prefix.size());
        why = text;
        return false;
    }
};

}  // namespace

// Reads a document.
bool json_read(std::string_view text, ordered_json *document, std::string *why)
{
    *document = nullptr;
    if (text.size() > JSON_READ_MAX_BYTES) {
        *why = "the document is larger than " + std::to_string(JSON_READ_MAX_BYTES) + " bytes";
        return false;
    }
    ordered_json tree;
    TreeBuilder builder{&tree, {}, ""};
    bool ok = ordered_json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok || !builder.why.empty()) {
        *why = builder.why.empty() ? std::string("not a JSON document") : builder.why;
        return false;
    }
    *document = std::move(tree);
    return true;
}

// The place of a member.
std::string json_member_place(const std::string &place, const std::string &key)
{
    return place.empty() ? key : place + "." + key;
}

// The place of an element.
std::string json_element_place(const std::string &place, size_t index)
{
    return place + "[" + std::to_string(index) + "]";
}
