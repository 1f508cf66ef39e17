// Tools of the installation and packaging tests.
#include "tests/packaging/run_tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads a whole file and removes it.
std::string take_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path.c_str());
    return text.str();
}

// Makes an empty temporary file; "" when it cannot.
std::string temp_file()
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The pattern is copied into a NUL-terminated vector because
    // mkstemp writes the chosen name over the X's in place.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ruva-run-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return "";
    // Only the name is kept. The file stays behind to hold that name, and the child in run() opens
    // it again without O_CREAT.
    close(fd);
    return name.data();
}

}  // namespace

// Runs a command and keeps its output and errors.
RunResult run(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    // The status stays -1 unless waitpid below reaps the child, so a failed fork or an empty argv
    // also gives -1.
    RunResult r{-1, "", ""};
    std::string out = temp_file(), err = temp_file();
    if (out.empty() || err.empty() || argv.empty())
        return r;
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Output goes to files, not pipes, so the parent can wait first and read afterwards; a child
    // that writes a lot to both streams cannot block on a full pipe.
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_TRUNC);
        int e = open(err.c_str(), O_WRONLY | O_TRUNC);
        // _exit skips the exit handlers and stdio buffers copied from the test process. The caller
        // sees 126 when a redirection cannot be opened and 127 when execvp fails.
        if (in < 0 || o < 0 || e < 0)
            _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // A make started by ctest from make must not join the outer one.
        unsetenv("MAKEFLAGS");
        unsetenv("MFLAGS");
        unsetenv("MAKELEVEL");
        // putenv keeps the pointer it is given, hence the copy, which lasts until exec replaces
        // the process. Being set after the fork, these leave the test's own environment unchanged.
        for (const std::string &setting : env)
            putenv(strdup(setting.c_str()));
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    // A child killed by SIGKILL (9) gives 137.
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = take_file(out);
    r.err = take_file(err);
    return r;
}

// Runs make in the source tree on this build tree, nothing rebuilt.
RunResult run_make(const std::vector<std::string> &args)
{
    // "-o programs" makes make treat that target as up to date, so it is not remade.
    std::vector<std::string> argv{"make",
                                  "--no-print-directory",
                                  "-C",
                                  RUVA_SOURCE_DIR,
                                  "-o",
                                  "programs",
                                  std::string("BUILD=") + RUVA_BUILD_DIR};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

// True when the program is in PATH.
bool have_program(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // Empty PATH entries are skipped, not taken as the current directory.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Makes a new temporary directory.
std::string make_temp_dir(const char *tag)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ruva-" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return "";
    // mkdtemp creates the directory with mode 0700; this lets other users enter and read it.
    chmod(name.data(), 0755);
    return name.data();
}

// Removes a directory tree.
void remove_temp_dir(const std::string &dir)
{
    // With an error_code a failed removal does not throw, so it cannot break a test's teardown.
    std::error_code ec;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

// Every file under dir that is not a directory.
std::set<std::string> files_under(const std::string &dir)
{
    std::set<std::string> out;
    std::error_code ec;
    // A missing dir gives an empty set, and an error while stepping ends the walk with what was
    // found so far. is_directory follows links, so the is_symlink test is what lets in a link to a
    // directory.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory(ec) || it->is_symlink(ec))
            out.insert(std::filesystem::relative(it->path(), dir, ec).string());
    return out;
}

// The lines that begin with prefix, without it.
std::set<std::string> lines_after(const std::string &text, const std::string &prefix)
{
    // The set sorts the lines and drops duplicates. With prefix "/", the line "/usr/bin/x" becomes
    // "usr/bin/x".
    std::set<std::string> out;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.insert(line.substr(prefix.size()));
    return out;
}

// Entries have no leading slash, as callers put a prefix such as "/usr/" before them. The size
// must match the header's declaration, and a missing entry would be a null pointer.
const char *const INSTALLED_PROGRAMS[8] = {"sbin/ruvaadm", "sbin/ruvainst", "sbin/ruvadiag",   "sbin/ruvaconf",
                                           "bin/ruvahost", "bin/at386term", "lib/ruva/idtool", "lib/ruva/q7a8d"};

// What the program lacks of a hardened, stripped one.
std::string hardening_faults(const std::string &path)
{
    // An unreadable file, or no readelf at all (status 127), returns here; otherwise the empty
    // outputs would be reported as a list of lacks.
    RunResult header = run({"readelf", "-hW", path});
    if (header.status != 0)
        return "readelf cannot read " + path + ": " + header.err + "\n";
    RunResult segments = run({"readelf", "-lW", path});
    RunResult dynamic = run({"readelf", "-dW", path});
    RunResult symbols = run({"readelf", "--dyn-syms", "-W", path});
    RunResult sections = run({"readelf", "-SW", path});
    std::string faults;
    if (header.out.find("DYN (Position-Independent Executable") == std::string::npos)
        faults += "not a position-independent executable\n";
    if (segments.out.find("GNU_RELRO") == std::string::npos)
        faults += "no read-only relocations (GNU_RELRO)\n";
    if (dynamic.out.find("BIND_NOW") == std::string::npos)
        faults += "relocations not bound at start (BIND_NOW)\n";
    if (symbols.out.find("__stack_chk_fail") == std::string::npos)
        faults += "no stack protector (__stack_chk_fail)\n";
    // "__stack_chk_fail" itself contains "_chk", so it is excluded; otherwise the stack protector
    // alone would pass as FORTIFY. A name such as __printf_chk counts.
    bool fortified = false;
    std::istringstream lines(symbols.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("_chk") != std::string::npos && line.find("__stack_chk_fail") == std::string::npos)
            fortified = true;
    if (!fortified)
        faults += "no FORTIFY (no __*_chk function)\n";
    // Stripping removes .symtab but keeps .dynsym, which is why the symbol checks above read the
    // dynamic symbols.
    if (sections.out.find(".symtab") != std::string::npos || sections.out.find(".debug_") != std::string::npos)
        faults += "not stripped (a symbol table or debugging sections)\n";
    return faults;
}
