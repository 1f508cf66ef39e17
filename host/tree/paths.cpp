// Host paths as text: joining a directory and a path, making a path absolute.
#include "host/tree/paths.h"

#include <climits>
#include <unistd.h>
#include <vector>

// Joins a directory and a relative or host-absolute path with one slash.
std::string path_join(const std::string &dir, const std::string &rel)
{
    if (dir.empty())
        return rel;
    std::string out = dir;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    size_t i = 0;
    while (i < rel.size() && rel[i] == '/')
        i++;
    if (i == rel.size())
        return out;
    if (out != "/")
        out += '/';
    out += rel.substr(i);
    return out;
}

// Makes a path absolute and folds "." and ".." lexically.
std::string absolute_path(const std::string &path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return "";
        full = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}
