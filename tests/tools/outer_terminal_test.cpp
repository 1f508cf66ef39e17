// Tests of what the console adapter takes the user's terminal to do: the
// colours of TERM's compiled terminfo entry (fixtures written here in both
// formats, and this machine's own entries) and UTF-8 from the locale.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/outer_terminal.h"

namespace {

// Returns a compiled terminfo entry named name whose numbers are numbers,
// in the 16-bit format or the 32-bit one.
std::string entry(const std::string &name, const std::vector<int32_t> &numbers, bool wide)
{
    std::string names = name + "|a test terminal";
    names.push_back('\0');
    std::string bools(3, '\1');  // odd: the numbers start after a pad byte
    auto le16 = [](std::string *out, unsigned v) {
        out->push_back(static_cast<char>(v & 0xFF));
        out->push_back(static_cast<char>(v >> 8 & 0xFF));
    };
    std::string d;
    le16(&d, wide ? 01036 : 0432);
    le16(&d, static_cast<unsigned>(names.size()));
    le16(&d, static_cast<unsigned>(bools.size()));
    le16(&d, static_cast<unsigned>(numbers.size()));
    le16(&d, 0);  // strings
    le16(&d, 0);  // string table
    d += names + bools;
    if (d.size() % 2)
        d.push_back('\0');
    for (int32_t n : numbers) {
        le16(&d, static_cast<unsigned>(n) & 0xFFFF);
        if (wide)
            le16(&d, static_cast<unsigned>(n) >> 16 & 0xFFFF);
    }
    return d;
}

// Returns 14 numbers, the last (colors) n; -1 elsewhere, as absent ones are.
std::vector<int32_t> with_colours(int32_t n)
{
    std::vector<int32_t> v(14, -1);
    v[0] = 80;
    v[2] = 24;
    v[13] = n;
    return v;
}

// A terminfo folder of fixtures named by $TERMINFO, and the environment put
// back after the test.
class OuterTerminal : public ::testing::Test {
protected:
    std::string dir;
    std::vector<std::pair<std::string, std::string>> saved;

    void SetUp() override
    {
        for (const char *name : {"TERMINFO", "TERMINFO_DIRS", "LC_ALL", "LC_CTYPE", "LANG"}) {
            const char *v = getenv(name);
            saved.emplace_back(name, v ? v : std::string("\x01"));
        }
        dir = std::filesystem::temp_directory_path().string() + "/at386-terminfo-" + std::to_string(getpid());
        std::filesystem::create_directories(dir + "/f");
        std::filesystem::create_directories(dir + "/66");
        write("f/fix-8", entry("fix-8", with_colours(8), false));
        write("66/fix-hex", entry("fix-hex", with_colours(16), false));
        write("f/fix-wide", entry("fix-wide", with_colours(0x1000000), true));
        write("f/fix-mono", entry("fix-mono", with_colours(-1), false));
        write("f/fix-short", entry("fix-short", {80, -1, 24}, false));
        write("f/fix-cut", entry("fix-cut", with_colours(8), false).substr(0, 30));
        write("f/fix-text", "fix-text|not compiled,\n\tcolors#8,\n");
        setenv("TERMINFO", dir.c_str(), 1);
        unsetenv("TERMINFO_DIRS");
    }

    void TearDown() override
    {
        for (const auto &[name, value] : saved) {
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::setlocale(LC_CTYPE, "C");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Writes a fixture file.
    void write(const std::string &name, const std::string &bytes)
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
};

TEST_F(OuterTerminal, ColoursComeFromTheCompiledEntry)
{
    struct Case {
        const char *term;
        int colours;
    };
    const Case cases[] = {
        {"fix-8", 8},    {"fix-hex", 16},  {"fix-wide", 0x1000000},  {"fix-mono", -1},   {"fix-short", -1},
        {"fix-cut", -2}, {"fix-text", -2}, {"no-such-terminal", -2}, {"../f/fix-8", -2}, {"f/../fix-8", -2},
        {"", -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminfo_colours(c.term), c.colours) << c.term;
}

TEST_F(OuterTerminal, TerminalHasColourWhenItsEntrySaysSo)
{
    struct Case {
        const char *term;  // null: TERM unset
        bool colour;
    };
    const Case cases[] = {
        {"fix-8", true},          {"fix-wide", true}, {"fix-mono", false}, {"fix-cut", false},
        {nullptr, false},         {"", false},        {"dumb", false},     {"unknown", false},
        {"no-such-color", true},  // no entry: the name says colour
        {"xterm-256color", true}, {"vt100", false},   {"linux", true},     {"ansi", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminal_has_colour(c.term), c.colour) << (c.term ? c.term : "(unset)");
    // TERMINFO_DIRS is searched, an empty entry standing for the system's.
    unsetenv("TERMINFO");
    EXPECT_FALSE(terminal_has_colour("fix-8"));
    setenv("TERMINFO_DIRS", ("/nonexistent::" + dir).c_str(), 1);
    EXPECT_TRUE(terminal_has_colour("fix-8"));
    EXPECT_TRUE(terminal_has_colour("xterm-256color"));
}

TEST_F(OuterTerminal, Utf8FollowsTheLocale)
{
    struct Case {
        const char *lc_all;
        const char *lang;
        bool utf8;
    };
    const Case cases[] = {
        {"C.UTF-8", nullptr, true},  {"C", "C.UTF-8", false},       {nullptr, "C.UTF-8", true},
        {"POSIX", nullptr, false},   {nullptr, nullptr, false},     {"xx_YY.UTF-8", nullptr, true},
        {"xx_YY", "C.UTF-8", false}, {nullptr, "xx_YY.utf8", true},
    };
    unsetenv("LC_CTYPE");
    for (const Case &c : cases) {
        if (c.lc_all)
            setenv("LC_ALL", c.lc_all, 1);
        else
            unsetenv("LC_ALL");
        if (c.lang)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        EXPECT_EQ(locale_is_utf8(), c.utf8) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
