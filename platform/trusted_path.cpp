// Trusted programs: the walk from "/" to a program, links followed, each
// step checked for an owner other than root or a write bit for others.
#include "platform/trusted_path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

TrustFailure last_untrusted_program;

namespace {

// Links followed at most on the way, as the kernel does.
constexpr int MAX_LINKS = 40;

// Sets the failure (when asked for) and returns -1.
int fail(TrustFailure *failure, const std::string &path, const std::string &reason)
{
    if (failure != nullptr) {
        failure->path = path;
        failure->reason = reason;
    }
    return -1;
}

// Puts the components of path in front of todo, in order.
void push_components(std::deque<std::string> &todo, const std::string &path)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

// The path of name in the directory dir.
std::string join(const std::string &dir, const std::string &name)
{
    std::string path = dir;
    if (path != "/")
        path += '/';
    path += name;
    return path;
}

// The directory that holds dir ("/" for "/").
std::string parent(const std::string &dir)
{
    size_t slash = dir.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// Checks the owner and the write bits of one file on the way: a directory
// looked in (a sticky one may be writable by others), the program, or a link
// (whose own mode means nothing).
int check_entry(const std::string &path, const struct stat &st, TrustFailure *failure)
{
    if (st.st_uid != 0)
        return fail(failure, path, "owned by user " + std::to_string(st.st_uid));
    if (S_ISLNK(st.st_mode))
        return 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return 0;
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0)
        return 0;
    return fail(failure, path, (st.st_mode & S_IWOTH) != 0 ? "writable by others" : "writable by its group");
}

}  // namespace

// Walks from "/" to the program, following its links, checking each step.
int check_trusted_program_always(const std::string &path, TrustFailure *failure)
{
    if (path.empty())
        return fail(failure, path, "no program named");
    std::string start = path;
    if (start[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return fail(failure, path, std::string("current directory unknown: ") + strerror(errno));
        start = join(cwd, start);
    }
    struct stat st;
    if (lstat("/", &st) != 0)
        return fail(failure, "/", strerror(errno));
    if (check_entry("/", st, failure) != 0)
        return -1;
    std::deque<std::string> todo;
    push_components(todo, start);
    std::string dir = "/";
    int links = 0;
    bool program_found = false;  // the walk ended at a regular file, not at a directory
    while (!todo.empty()) {
        program_found = false;
        std::string name = todo.front();
        todo.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            dir = parent(dir);
            continue;
        }
        std::string next = join(dir, name);
        if (lstat(next.c_str(), &st) != 0) {
            // A program missing from a trusted directory is no danger: only
            // root could put one there, and starting it fails as it would.
            if (errno == ENOENT && todo.empty())
                return 0;
            return fail(failure, next, strerror(errno));
        }
        if (check_entry(next, st, failure) != 0)
            return -1;
        if (S_ISLNK(st.st_mode)) {
            if (++links > MAX_LINKS)
                return fail(failure, next, strerror(ELOOP));
            char target[PATH_MAX];
            ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
            if (n <= 0)
                return fail(failure, next, n < 0 ? strerror(errno) : "empty link");
            target[n] = '\0';
            if (target[0] == '/')
                dir.assign(1, '/');
            push_components(todo, target);
            continue;
        }
        if (!todo.empty()) {
            if (!S_ISDIR(st.st_mode))
                return fail(failure, next, "not a directory");
            dir = next;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return fail(failure, next, "not a regular file");
        program_found = true;
    }
    return program_found ? 0 : fail(failure, dir, "not a regular file");
}

// The check, made only for a run as root.
int check_trusted_program(const std::string &path, TrustFailure *failure)
{
    if (geteuid() != 0)
        return 0;
    return check_trusted_program_always(path, failure);
}
