// Host paths under RUVA_ROOT.
#include "platform/host.h"

#include <cstdlib>
#include <vector>

std::string host_root()
{
    const char *root = std::getenv("RUVA_ROOT");
    std::string r = root ? root : "";
    while (!r.empty() && r.back() == '/')
        r.pop_back();
    return r;
}

std::string host_path(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return std::string(path);

    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            i++;
        size_t j = i;
        while (j < path.size() && path[j] != '/')
            j++;
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j;
    }

    std::string out = host_root();
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    if (parts.empty() || path.back() == '/')
        out += '/';
    return out;
}
