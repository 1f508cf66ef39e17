// Fuzz support: what the fuzz targets share.  A temporary host tree made
// once per process (RUVA_ROOT names it; it is removed at exit), the work
// buffer taken once with hooks that report a failure instead of ending the
// process, the parts of an input and the check that ends a run with a
// finding.
//
// Inputs that stand for several files are the files' texts one after the
// other, separated by NUL bytes (a text file holds none), so that a seed is
// the real files joined and the fuzzer can grow or cut each one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Makes the host tree with the directories (host paths without the leading
// slash, the list ending in nullptr), points RUVA_ROOT at it and takes the
// work buffer.  Only the first call does anything.
void fuzz_host_init(const char *const *dirs);

// The host tree's directory.
const std::string &fuzz_root();

// The path of this machine of a host path ("/etc/inittab").
std::string fuzz_path(const char *host_path);

// Writes a host file whole (created or truncated).
void fuzz_put(const char *host_path, std::string_view data);

// Reads a host file whole; false when it cannot be read.
bool fuzz_get(const char *host_path, std::string &out);

// Removes a host file; a missing one is no failure.
void fuzz_drop(const char *host_path);

// Splits the input at its first count - 1 NUL bytes into count parts; the
// parts the input lacks are empty.
std::vector<std::string_view> fuzz_parts(const uint8_t *data, size_t size, size_t count);

// The lines of a text, each with its newline (a last line without one kept).
std::vector<std::string> fuzz_lines(std::string_view text);

// Reports a finding (printf-style) and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Aborts with the message when the condition does not hold.
#define FUZZ_CHECK(cond, ...)                                                                                          \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            fuzz_fail(__VA_ARGS__);                                                                                    \
    } while (0)
