// UTF-8 text of characters, for what at386term gives libvterm and what it
// draws on the user's terminal.
#pragma once

#include <cstdint>
#include <string>

// Appends the UTF-8 text of ch to out; a value beyond U+10FFFF or a surrogate
// is written as U+FFFD.
void append_utf8(uint32_t ch, std::string *out);
