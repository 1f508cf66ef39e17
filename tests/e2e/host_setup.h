// Tools the end-to-end tests share for preparing and reading a simulated
// host's files: a whole host file as text, writing one, replacing a line of
// a text, setting the boards of a host's space.c, and a test fixture that
// reads and writes its host's files by their path on the host.
#pragma once

#include <array>
#include <string>

#include "tests/e2e/harness.h"

// The whole host file at path (a path on the host), "<missing>" when it
// cannot be opened.
std::string host_text(const E2eHost &host, const char *path);

// Replaces the host file at path by text.
void host_write(const E2eHost &host, const char *path, const std::string &text);

// True when something (a file, a link, a directory) stands at path on the host.
bool host_exists(const E2eHost &host, const char *path);

// Replaces the line of text that begins with prefix (up to its newline, or
// to the end) by line; false when prefix is not in text.
bool replace_line(std::string &text, const std::string &prefix, const std::string &line);

// The board arrays of a space.c: per slot, the board type code, the I/O
// address as written in C ("0x180") and the interrupt.
struct SpaceBoards {
    std::array<int, 4> types;
    std::array<std::string, 4> addresses;
    std::array<int, 4> irqs;
};

// Sets the q7a8_baseAddr, q7a8_irq and q7a8_boardType lines of space.c text
// to the boards; false when one of them is not there.
bool set_space_boards(std::string &space, const SpaceBoards &boards);

// An end-to-end test that reads and writes its host's files.
class HostFileTest : public E2eTest {
protected:
    // The whole host file at path, "<missing>" when it cannot be opened.
    std::string read(const char *path);

    // Replaces the host file at path by text.
    void write(const char *path, const std::string &text);

    // True when something stands at path on the host.
    bool exists(const char *path);

    // Replaces the first occurrence of from in the host file at path by to;
    // false when it is not there.
    bool edit(const char *path, const std::string &from, const std::string &to);
};
