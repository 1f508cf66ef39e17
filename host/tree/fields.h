// Text fields: the host files' text split into lines and lines into fields.
#pragma once

#include <string>
#include <vector>

// Splits a line into fields separated by blanks or tabs.
std::vector<std::string> split_fields(const std::string &line);

// Splits text into lines (the line feeds removed; a last line without one kept).
std::vector<std::string> split_lines(const std::string &text);
