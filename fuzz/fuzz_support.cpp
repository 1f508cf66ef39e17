// Fuzz support: the temporary host tree, the work buffer hooks, input parts
// and findings.
#include "fuzz/fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/workbuf.h"

namespace {

std::string root_dir;

// The work buffer's failure notice: nothing to show; the failing call reports.
int quiet_notice(const char *)
{
    return 0;
}

// The work buffer's exit: returns, so that the failing call reports.
void no_exit()
{}

// Removes one entry of the tree (nftw callback, depth first).
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// Removes the host tree at process exit, on a finding and on a sanitizer's report.
void remove_root()
{
    if (!root_dir.empty())
        nftw(root_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Makes a directory and its parents.
void make_dirs(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

}  // namespace

// Creates the tree once and takes the work buffer.
void fuzz_host_init(const char *const *dirs)
{
    if (!root_dir.empty())
        return;
    const char *tmp = getenv("TMPDIR");
    struct stat st;
    if (tmp == nullptr || tmp[0] == '\0')
        tmp = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(tmp) + "/ruva-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    root_dir = name.data();
    atexit(remove_root);
    __sanitizer_set_death_callback(remove_root);
    for (const char *const *d = dirs; d && *d; d++)
        make_dirs(root_dir + "/" + *d);
    setenv("RUVA_ROOT", root_dir.c_str(), 1);
    work_notice = quiet_notice;
    work_exit = no_exit;
    work_buffer_init();
}

// The host tree's directory.
const std::string &fuzz_root()
{
    return root_dir;
}

// The path of this machine of a host path.
std::string fuzz_path(const char *host_path)
{
    return root_dir + host_path;
}

// Writes a host file whole.
void fuzz_put(const char *host_path, std::string_view data)
{
    std::string path = fuzz_path(host_path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        fuzz_fail("cannot create %s", path.c_str());
    size_t at = 0;
    while (at < data.size()) {
        ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n <= 0)
            fuzz_fail("cannot write %s", path.c_str());
        at += static_cast<size_t>(n);
    }
    close(fd);
}

// Reads a host file whole.
bool fuzz_get(const char *host_path, std::string &out)
{
    out.clear();
    int fd = open(fuzz_path(host_path).c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

// Removes a host file.
void fuzz_drop(const char *host_path)
{
    unlink(fuzz_path(host_path).c_str());
}

// Splits the input at NUL bytes.
std::vector<std::string_view> fuzz_parts(const uint8_t *data, size_t size, size_t count)
{
    std::vector<std::string_view> parts;
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    while (parts.size() + 1 < count) {
        size_t nul = rest.find('\0');
        if (nul == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    parts.push_back(rest);
    while (parts.size() < count)
        parts.push_back(std::string_view());
    return parts;
}

// Splits a text into lines.
std::vector<std::string> fuzz_lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t nl = text.find('\n', begin);
        size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.emplace_back(text.substr(begin, end - begin));
        begin = end;
    }
    return lines;
}

// Reports a finding and aborts.
void fuzz_fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fprintf(stderr, "FUZZ FINDING: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    remove_root();
    abort();
}
