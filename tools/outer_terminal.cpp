// What the user's terminal can do: colours from TERM's compiled terminfo
// entry, UTF-8 from the locale.
#include "tools/outer_terminal.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The place of `colors` among an entry's numbers.
constexpr size_t COLORS_INDEX = 13;
// Magic numbers of a compiled entry: numbers of 16 bits, of 32 bits.
constexpr unsigned MAGIC_16 = 0432;
constexpr unsigned MAGIC_32 = 01036;
// Largest entry file read (ncurses limits an entry to 32 KiB).
constexpr size_t MAX_ENTRY = 65536;

// Returns the little-endian 16-bit value at p.
unsigned le16(const unsigned char *p)
{
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}

// Reads up to MAX_ENTRY bytes of the file at path; false when it cannot.
bool read_file(const std::string &path, std::vector<unsigned char> *data)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    data->resize(MAX_ENTRY);
    size_t n = std::fread(data->data(), 1, data->size(), f);
    std::fclose(f);
    data->resize(n);
    return true;
}

// Returns the folders searched for entries, in order.
std::vector<std::string> terminfo_dirs()
{
    const char *system_dirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    std::vector<std::string> dirs;
    if (const char *t = std::getenv("TERMINFO"); t && *t)
        dirs.emplace_back(t);
    if (const char *home = std::getenv("HOME"); home && *home)
        dirs.push_back(std::string(home) + "/.terminfo");
    if (const char *list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string all(list);
        size_t from = 0;
        for (;;) {
            size_t colon = all.find(':', from);
            std::string one = all.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            if (one.empty())
                dirs.insert(dirs.end(), std::begin(system_dirs), std::end(system_dirs));
            else
                dirs.push_back(one);
            if (colon == std::string::npos)
                break;
            from = colon + 1;
        }
    }
    dirs.insert(dirs.end(), std::begin(system_dirs), std::end(system_dirs));
    return dirs;
}

// Returns true when text names the UTF-8 character set ("UTF-8", "utf8",
// "en_GB.UTF-8").
bool names_utf8(const char *text)
{
    for (const char *p = text; *p; ++p) {
        if (strncasecmp(p, "utf-8", 5) == 0 || strncasecmp(p, "utf8", 4) == 0)
            return true;
    }
    return false;
}

}  // namespace

// Returns the number `colors` of the compiled entry in the file at path.
int terminfo_file_colours(const std::string &path)
{
    std::vector<unsigned char> d;
    if (!read_file(path, &d) || d.size() < 12)
        return -2;
    unsigned magic = le16(&d[0]);
    if (magic != MAGIC_16 && magic != MAGIC_32)
        return -2;
    size_t number_size = magic == MAGIC_32 ? 4 : 2;
    size_t names = le16(&d[2]);
    size_t bools = le16(&d[4]);
    size_t numbers = le16(&d[6]);
    if (names >= 0x8000 || bools >= 0x8000 || numbers >= 0x8000)
        return -2;
    size_t at = 12 + names + bools;
    if (at % 2)
        at++;  // the numbers start on an even byte
    if (at + numbers * number_size > d.size())
        return -2;
    if (numbers <= COLORS_INDEX)
        return -1;
    const unsigned char *p = &d[at + COLORS_INDEX * number_size];
    int32_t value;
    if (number_size == 2)
        value = static_cast<int16_t>(le16(p));
    else
        value = static_cast<int32_t>(le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16);
    return value < 0 ? -1 : static_cast<int>(value);
}

// Returns the number `colors` of the entry of term.
int terminfo_colours(const std::string &term)
{
    if (term.empty() || term[0] == '.' || term.find('/') != std::string::npos)
        return -2;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string &dir : terminfo_dirs()) {
        for (const std::string &sub : {std::string(1, term[0]), std::string(hex)}) {
            int n = terminfo_file_colours(dir + "/" + sub + "/" + term);
            if (n != -2)
                return n;
        }
    }
    return -2;
}

// Returns true when a terminal of type term shows colours.
bool terminal_has_colour(const char *term)
{
    if (!term || !*term || std::strcmp(term, "dumb") == 0)
        return false;
    int n = terminfo_colours(term);
    if (n == -2)
        return std::strstr(term, "color") != nullptr;
    return n >= 8;
}

// Returns true when the locale of the environment takes UTF-8.
bool locale_is_utf8()
{
    if (std::setlocale(LC_CTYPE, "")) {
        const char *codeset = nl_langinfo(CODESET);
        return codeset && names_utf8(codeset);
    }
    // A locale this machine lacks: its name still tells the character set.
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *v = std::getenv(name);
        if (v && *v)
            return names_utf8(v);
    }
    return false;
}

// Returns what the user's terminal can do.
OuterAbilities outer_abilities()
{
    return OuterAbilities{terminal_has_colour(std::getenv("TERM")), locale_is_utf8()};
}
