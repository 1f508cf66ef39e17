// Tool output: what the idtools print besides their own messages.
#pragma once

#include <cstdio>
#include <string>

// Prints an idtool's error message on standard error, in the tools' form
// "UX:TOOL: ERROR: MESSAGE".
void tool_error(const char *tool, const std::string &msg);

// Prints a file to a stream (nothing when it cannot be read).
void print_file(const std::string &path, FILE *to);
