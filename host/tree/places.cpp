// Where the stand-in's programs are: installed, or in a build tree.
#include "host/tree/places.h"

#include <climits>
#include <unistd.h>

#include "host/tree/entries.h"
#include "host/tree/paths.h"

// The directory of the running program's executable.
std::string program_dir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    buf[n] = '\0';
    std::string p = buf;
    size_t slash = p.rfind('/');
    return slash == 0 ? "/" : p.substr(0, slash);
}

// Where the stand-in's programs are: installed or in a build tree.
ProgramPlaces program_places(const std::string &helpers)
{
    ProgramPlaces p;
    std::string self = program_dir();
    std::string lib = absolute_path(path_join(self, "../lib/ruva"));
    if (helpers.empty() && !self.empty() && path_exists(path_join(lib, "q7a8d"))) {
        p.helpers = lib;
        p.apps = absolute_path(path_join(self, "../sbin"));
        p.tools = self;
        return p;
    }
    p.helpers = helpers.empty() ? self : helpers;
    p.apps = absolute_path(path_join(p.helpers, "../app"));
    p.tools = absolute_path(path_join(p.helpers, "../tools"));
    return p;
}
