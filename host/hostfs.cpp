// Host files: whole-file reads and replacements, directories and small text
// helpers for the host stand-in.
#include "host/hostfs.h"
#include "platform/write_all.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Makes the directory and its parents (mode 0755).
int make_dirs(const std::string &path)
{
    if (path.empty())
        return -1;
    std::string cur;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        cur = path.substr(0, j);
        if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return -1;
        i = j + 1;
    }
    return is_dir(path) ? 0 : -1;
}

namespace {

// Reads a regular file whole; extra open flags (O_NOFOLLOW) as given.
int read_regular(const std::string &path, std::string &out, size_t limit, int extra)
{
    out.clear();
    // Never blocking: a FIFO or a terminal opens at once and is then refused.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
        close(fd);
        return -1;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > limit) {
            close(fd);
            return -1;
        }
    }
    close(fd);
    return 0;
}

}  // namespace

// Reads a whole file of at most limit bytes.
int read_file(const std::string &path, std::string &out, size_t limit)
{
    return read_regular(path, out, limit, 0);
}

// Reads a file of the tree the stand-in relies on: regular, no link.
int read_tree_file(const std::string &path, std::string &out, size_t limit)
{
    return read_regular(path, out, limit, O_NOFOLLOW);
}

namespace {

// Opens a fresh temporary file beside path; its name goes into tmp.
int open_temp_beside(const std::string &path, std::string &tmp)
{
    std::string dir = path.substr(0, path.rfind('/') + 1);
    std::string base = path.substr(path.rfind('/') + 1);
    tmp = dir + "." + base + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        tmp = name.data();
    return fd;
}

}  // namespace

// Replaces the file with content through a temporary file and a rename.
int write_file(const std::string &path, const std::string &content, int mode)
{
    std::string tmp;
    int fd = open_temp_beside(path, tmp);
    if (fd < 0)
        return -1;
    if (write_all(fd, content.data(), content.size()) != 0 || fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        close(fd);
        unlink(tmp.c_str());
        return -1;
    }
    if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

// Copies a regular file whole through a temporary file and a rename.
int copy_file(const std::string &from, const std::string &to, int mode)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return -1;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return -1;
    }
    std::string tmp;
    int out = open_temp_beside(to, tmp);
    if (out < 0) {
        close(in);
        return -1;
    }
    int rc = 0;
    off_t left = st.st_size;
    while (left > 0) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        left -= n;
    }
    if (left > 0) {
        // copy_file_range refused (another file system): plain copy.
        if (lseek(in, 0, SEEK_SET) < 0 || ftruncate(out, 0) != 0 || lseek(out, 0, SEEK_SET) < 0)
            rc = -1;
        char buf[65536];
        while (rc == 0) {
            ssize_t n = read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                rc = -1;
            if (n <= 0)
                break;
            rc = write_all(out, buf, static_cast<size_t>(n));
        }
    }
    close(in);
    if (rc == 0 && fchmod(out, static_cast<mode_t>(mode)) != 0)
        rc = -1;
    if (close(out) != 0)
        rc = -1;
    if (rc == 0 && rename(tmp.c_str(), to.c_str()) != 0)
        rc = -1;
    if (rc != 0)
        unlink(tmp.c_str());
    return rc;
}

// True when the path names an existing file of any kind.
bool path_exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// True when the path is a directory.
bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a file or an empty directory; a missing one is no failure.
int remove_path(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    int rc = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    return rc == 0 || errno == ENOENT ? 0 : -1;
}

// Removes a directory tree without following symbolic links.
int remove_tree(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode))
        return remove_path(path);
    int rc = 0;
    for (const std::string &name : list_dir(path))
        if (remove_tree(path_join(path, name)) != 0)
            rc = -1;
    if (remove_path(path) != 0)
        rc = -1;
    return rc;
}

// The names in a directory, sorted.
std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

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

// Splits a line into blank- or tab-separated fields.
std::vector<std::string> split_fields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            j++;
        if (j > i)
            fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

// Splits text into lines.
std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) {
            lines.push_back(text.substr(i));
            break;
        }
        lines.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return lines;
}

// Modification time of a file in nanoseconds, or -1 when it is missing.
long long file_mtime_ns(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
