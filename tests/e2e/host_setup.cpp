// Tools the end-to-end tests share for preparing and reading a simulated
// host's files.
#include "tests/e2e/host_setup.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads a whole host file.
std::string host_text(const E2eHost &host, const char *path)
{
    std::ifstream in(host_file(host, path), std::ios::binary);
    if (!in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a whole host file.
void host_write(const E2eHost &host, const char *path, const std::string &text)
{
    std::ofstream(host_file(host, path), std::ios::binary) << text;
}

// Replaces the line of text starting with prefix by line.
bool replace_line(std::string &text, const std::string &prefix, const std::string &line)
{
    size_t at = text.find(prefix);
    if (at == std::string::npos)
        return false;
    size_t end = text.find('\n', at);
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, line);
    return true;
}

// Writes the address, interrupt and type arrays of the four boards into space.c text.
bool set_space_boards(std::string &space, const SpaceBoards &b)
{
    char line[160];
    snprintf(line, sizeof line, "unsigned short\tq7a8_baseAddr[MaxCard] = {%s, %s, %s, %s};", b.addresses[0].c_str(),
             b.addresses[1].c_str(), b.addresses[2].c_str(), b.addresses[3].c_str());
    bool ok = replace_line(space, "unsigned short\tq7a8_baseAddr", line);
    snprintf(line, sizeof line, "int\t\tq7a8_irq[MaxCard] = {%d, %d, %d, %d};", b.irqs[0], b.irqs[1], b.irqs[2],
             b.irqs[3]);
    ok = ok && replace_line(space, "int\t\tq7a8_irq", line);
    snprintf(line, sizeof line, "unsigned short\tq7a8_boardType[MaxCard]={%d,%d,%d,%d};", b.types[0], b.types[1],
             b.types[2], b.types[3]);
    ok = ok && replace_line(space, "unsigned short\tq7a8_boardType", line);
    return ok;
}

// Reads a whole file of the test's host.
std::string HostFileTest::read(const char *path)
{
    return host_text(host, path);
}

// Writes a whole file of the test's host.
void HostFileTest::write(const char *path, const std::string &text)
{
    host_write(host, path, text);
}

// True when something stands at a path of the host (a link is not followed).
bool host_exists(const E2eHost &host, const char *path)
{
    struct stat st;
    return lstat(host_file(host, path).c_str(), &st) == 0;
}

// True when something stands at a path of the test's host.
bool HostFileTest::exists(const char *path)
{
    return host_exists(host, path);
}

// Replaces one text in a file of the test's host.
bool HostFileTest::edit(const char *path, const std::string &from, const std::string &to)
{
    std::string text = read(path);
    size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    write(path, text.replace(at, from.size(), to));
    return true;
}
