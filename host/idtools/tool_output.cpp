// What the idtools print: an error in the tools' own form, a file's text.
#include "host/idtools/tool_output.h"

#include "host/tree/hostfs.h"

// Prints an idtool error message.
void tool_error(const char *tool, const std::string &msg)
{
    fprintf(stderr, "UX:%s: ERROR: %s\n", tool, msg.c_str());
}

// Prints a file to a stream.
void print_file(const std::string &path, FILE *to)
{
    std::string text;
    if (read_file(path, text) == 0)
        fputs(text.c_str(), to);
}
