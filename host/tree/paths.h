// Host paths as text: joined and made absolute by their text alone, no file
// looked at.
#pragma once

#include <string>

// Joins a directory and a relative or host-absolute path with one slash.
std::string path_join(const std::string &dir, const std::string &rel);

// Makes a path absolute against the current directory and folds "." and ".."
// lexically.  "" when the current directory cannot be read.
std::string absolute_path(const std::string &path);
