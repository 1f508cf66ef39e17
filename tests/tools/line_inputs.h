// Bytes a line can carry to the console that the console adapter once did
// not survive or drew wrongly: the six bytes that crashed libvterm (insert
// mode, the C1 character U+0094, a printable one) and every input the fuzz
// targets have found (fuzz/corpus/at386_screen keeps them too, after the
// two bytes that choose the cuts and the abilities).
#pragma once

#include <cstddef>
#include <string_view>

// Returns the bytes of a literal, NUL bytes inside included.
template <size_t N> constexpr std::string_view bytes_of(const char (&s)[N])
{
    return std::string_view(s, N - 1);
}

// One input, named as in the corpus.
struct LineInput {
    const char *name;
    std::string_view bytes;
};

// The inputs.
inline constexpr LineInput LINE_INPUTS[] = {
    {"insert-c1", bytes_of("\x1b[4h\xc2\x94h")},
    {"c1-control", bytes_of("s2HEt\xbf\x07\x94\x94\x1b[201HEt\xc2\xc2\xc2\x94"
                            "2\x94\x94\x1b[201HEt\xc2\xc2\xc2\x94"
                            "2")},
    {"esc-high-csi", bytes_of("\x1b\x8d[::::::::::::::::6\x1e")},
    {"esc-nul-csi", bytes_of("\x1b\x00[::::::::::::::;;2\xbd\xcf")},
    {"many-parameters", bytes_of("\x1b[::::::::::::::::1t")},
    {"narrow-over-wide", bytes_of("\x1b[201HEsc:Esc:E\xdb\x00\xe7\x94\x94\x1b[201HEs !\x8f\x89\xff\x00\x00\xfft")},
    {"repeat-first", bytes_of("\x03\x11\x1b[\x3f"
                              "25l\x1b[38;5;12m\x1b[48;2;1;2\x01\x00"
                              "b\x00\x00%\xa0\x80;3m\x1b]0;title\x07\x1b(B\x1b"
                              "c\x1b[12m0123\x1b\x1b[m")},
    {"repeat-wide", bytes_of("\xe7\xa7\x8b\x08\x1b[338b")},
    {"reset-after-text", bytes_of("\x11\x1b[\x3f"
                                  "25l\x1b[38;5;12m\x1b[4\x18;2;1;2;3m\x1b]0;title\x07\x1b(B\x1b"
                                  "c\x1b[12m0123\x1b\x1b[m")},
    {"wide-cut-ascii", bytes_of("\xe7\xff\xff\xa7\x8b\x08\xcb\xd1")},
    {"wide-over-wide",
     bytes_of("[21E\xdb\xe7\xff\xff\xff\x1b[21:E\xdb;\x94\x1b[21E;\xe7\x94\x94\x94\x1b[21E\x94\xe7\x94\x94")},
    {"wide-overwritten", bytes_of("t\x8b\xe7\xff\xff\xa7\x8b\x08\xcb\xd1")},
    {"insert-wide-backspace", bytes_of("\x1b[4h\xe7\x94\x94\bs\xd1"
                                       "E")},
};
