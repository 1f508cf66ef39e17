// The end-to-end harness: temporary hosts, programs in pseudo-terminals,
// paced typing and waits on the decoded 80 by 25 console (rows 0-24,
// columns 0-79).
#include "tests/e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/console_modes.h"

extern char **environ;

#ifndef RUVA_E2E_RUVAADM
#define RUVA_E2E_RUVAADM ""
#endif
#ifndef RUVA_E2E_RUVAINST
#define RUVA_E2E_RUVAINST ""
#endif
#ifndef RUVA_E2E_RUVAHOST
#define RUVA_E2E_RUVAHOST ""
#endif
#ifndef RUVA_E2E_AT386TERM
#define RUVA_E2E_AT386TERM ""
#endif
#ifndef RUVA_E2E_RUVADIAG
#define RUVA_E2E_RUVADIAG ""
#endif
#ifndef RUVA_E2E_RUVACONF
#define RUVA_E2E_RUVACONF ""
#endif

namespace {

// Limit of one ruvahost command, in seconds.
constexpr double HOST_COMMAND_SECONDS = 120.0;

// Returns a monotonic time in seconds.
double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Writes all of data to fd, retrying on interruption; false on failure.
bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Turns a wait status into the exit status and signal flag of a session.
void record_status(Session &s, int status)
{
    s.exited = true;
    if (WIFEXITED(status)) {
        s.exit_status = WEXITSTATUS(status);
        s.signalled = false;
    } else if (WIFSIGNALED(status)) {
        s.exit_status = 128 + WTERMSIG(status);
        s.signalled = true;
    }
}

// Runs ruvahost with args, output into *log, within a time limit; the exit
// status or -1 when it could not run or was killed.
int run_ruvahost(const std::vector<std::string> &args, std::string *log)
{
    log->clear();
    std::string tool = ruvahost_path();
    if (tool.empty() || access(tool.c_str(), X_OK) != 0) {
        *log = "ruvahost is not built (" + tool + ")";
        return -1;
    }
    std::vector<std::string> words{tool};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        *log = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *log = std::string("fork: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return -1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(out[1]);
    double deadline = now_seconds() + HOST_COMMAND_SECONDS;
    bool open_pipe = true;
    int status = 0;
    bool done = false;
    while (!done) {
        if (open_pipe) {
            struct pollfd p {
                out[0], POLLIN, 0
            };
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t n = read(out[0], buf, sizeof buf);
                if (n > 0)
                    log->append(buf, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR)
                    open_pipe = false;
            }
        } else {
            usleep(10000);
        }
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid && !open_pipe)
            done = true;
        if (r == pid && open_pipe) {
            // The tool ended: read what is left without waiting for its
            // descendants (a started driver stand-in keeps the pipe open).
            struct pollfd p {
                out[0], POLLIN, 0
            };
            while (poll(&p, 1, 0) > 0) {
                char buf[4096];
                ssize_t n = read(out[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                log->append(buf, static_cast<size_t>(n));
            }
            done = true;
        }
        if (!done && now_seconds() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            *log += "\n(ruvahost killed after the time limit)";
            close(out[0]);
            return -1;
        }
    }
    close(out[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads whatever output is waiting, for up to ms milliseconds; returns true
// when something was read.
bool pump_once(Session &s, int ms)
{
    if (s.master < 0) {
        if (ms > 0)
            usleep(static_cast<useconds_t>(ms) * 1000);
        return false;
    }
    struct pollfd p {
        s.master, POLLIN, 0
    };
    int r = poll(&p, 1, ms);
    if (r <= 0)
        return false;
    if (!(p.revents & POLLIN)) {
        if (ms > 0)
            usleep(static_cast<useconds_t>(ms) * 1000);  // hang-up without data
        return false;
    }
    char buf[8192];
    ssize_t n = read(s.master, buf, sizeof buf);
    if (n <= 0)
        return false;
    std::string_view chunk(buf, static_cast<size_t>(n));
    s.output.append(chunk);
    console_feed(s.console, chunk);
    return true;
}

// Reads output until nothing more arrives for quiet_ms.
void drain(Session &s, int quiet_ms)
{
    double deadline = now_seconds() + 2.0;
    while (pump_once(s, quiet_ms) && now_seconds() < deadline) {
    }
}

}  // namespace

// Returns the path of ruvaadm as built.
std::string ruvaadm_path()
{
    return RUVA_E2E_RUVAADM;
}
// Returns the path of ruvainst as built ("" when it is not).
std::string ruvainst_path()
{
    return RUVA_E2E_RUVAINST;
}
// Returns the path of ruvahost as built ("" when it is not).
std::string ruvahost_path()
{
    return RUVA_E2E_RUVAHOST;
}
// Returns the path of at386term as built.
std::string at386term_path()
{
    return RUVA_E2E_AT386TERM;
}
// Returns the path of ruvadiag as built ("" when it is not).
std::string ruvadiag_path()
{
    return RUVA_E2E_RUVADIAG;
}

std::string ruvaconf_path()
{
    return RUVA_E2E_RUVACONF;
}

// Makes a fresh host in a new temporary directory.
bool host_create(E2eHost &host, bool installed)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ruva-e2e-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        host.log = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    host.dir = name.data();
    // Other users may read the host, as on a real machine.
    chmod(host.dir.c_str(), 0755);
    host.root = host.dir + "/root";
    host.booted = false;
    std::vector<std::string> args{"create", host.root};
    if (installed)
        args.push_back("--installed");
    return run_ruvahost(args, &host.log) == 0;
}

// Starts the host's driver as after a reboot.
bool host_boot(E2eHost &host)
{
    if (host.root.empty())
        return false;
    // The driver stand-in detaches from ruvahost; adopting it lets the
    // teardown reap it once it has been halted.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The stand-in ends with the test process, even when a test is killed
    // before its teardown runs.
    bool ok = run_ruvahost({"boot", host.root, "--watch", std::to_string(getpid())}, &host.log) == 0;
    if (ok)
        host.booted = true;
    return ok;
}

// Stops the host's driver.
bool host_halt(E2eHost &host)
{
    if (host.root.empty())
        return false;
    bool ok = run_ruvahost({"halt", host.root}, &host.log) == 0;
    if (ok)
        host.booted = false;
    return ok;
}

// Halts the host when booted and removes its directory.
void host_destroy(E2eHost &host)
{
    if (host.dir.empty())
        return;
    if (host.booted) {
        std::string log;
        run_ruvahost({"halt", host.root}, &log);
        host.booted = false;
    }
    std::error_code ec;
    std::filesystem::remove_all(host.dir, ec);
    host.dir.clear();
    host.root.clear();
}

// Returns the real path of a host path.
std::string host_file(const E2eHost &host, std::string_view path)
{
    std::string p(path);
    if (p.empty() || p[0] != '/')
        p = "/" + p;
    return host.root + p;
}

// Returns the contents of a host file.
std::string host_read(const E2eHost &host, std::string_view path, bool *ok)
{
    std::ifstream in(host_file(host, path), std::ios::binary);
    if (!in.is_open()) {
        if (ok)
            *ok = false;
        return "";
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ok)
        *ok = !in.bad();
    return data;
}

// Starts a program in a new pseudo-terminal.
bool session_start(Session &s, const E2eHost *host, const SessionOptions &opts, std::string *error)
{
    auto fail = [&](const std::string &what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        session_stop(s);
        return false;
    };
    session_stop(s);  // a session still running from before is ended first
    console_reset(s.console);
    s.output.clear();
    s.exited = false;
    s.exit_status = -1;
    s.signalled = false;
    if (opts.program.empty() || access(opts.program.c_str(), X_OK) != 0) {
        errno = ENOENT;
        return fail("program not built: '" + opts.program + "'");
    }

    s.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s.master < 0)
        return fail("posix_openpt");
    if (grantpt(s.master) != 0 || unlockpt(s.master) != 0)
        return fail("grantpt");
    char slave_name[128];
    if (ptsname_r(s.master, slave_name, sizeof slave_name) != 0)
        return fail("ptsname");
    s.slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s.slave < 0)
        return fail("open slave");
    struct termios modes;
    console_tty_modes(&modes);
    modes.c_iflag &= ~opts.iflag_off;
    if (tcsetattr(s.slave, TCSANOW, &modes) != 0)
        return fail("tcsetattr");
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(opts.rows);
    ws.ws_col = static_cast<unsigned short>(opts.cols);
    if (ioctl(s.master, TIOCSWINSZ, &ws) != 0)
        return fail("TIOCSWINSZ");
    if (tcgetattr(s.slave, &s.modes_before) != 0)
        return fail("tcgetattr");
    int flags = fcntl(s.master, F_GETFL);
    fcntl(s.master, F_SETFL, flags | O_NONBLOCK);

    int stdin_fd = -1;
    if (opts.stdin_kind == StdinKind::null_device) {
        stdin_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (stdin_fd < 0)
            return fail("open /dev/null");
    } else if (opts.stdin_kind == StdinKind::pipe) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return fail("pipe");
        stdin_fd = p[0];
        s.stdin_pipe = p[1];
    }

    // Another user may not reach the build tree (a clone in a private
    // directory): that user runs a copy kept in the host's directory, which
    // every user can read.
    std::string program = opts.program;
    if (opts.uid >= 0 && host && !host->dir.empty()) {
        std::string bin = host->dir + "/bin";
        std::error_code ec;
        std::filesystem::create_directories(bin, ec);
        chmod(bin.c_str(), 0755);
        program = bin + "/" + std::filesystem::path(opts.program).filename().string();
        std::filesystem::copy_file(opts.program, program, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            errno = ec.value();
            return fail("copy of the program for user " + std::to_string(opts.uid));
        }
        chmod(program.c_str(), 0755);
    }

    // Everything the child needs is built before the fork.
    std::vector<std::string> words{program};
    words.insert(words.end(), opts.args.begin(), opts.args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_words;
    for (char **e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("TERM=") || v.starts_with("RUVA_ROOT=") || v.starts_with("LINES=") ||
            v.starts_with("COLUMNS=") || v.starts_with("TMUX="))
            continue;
        env_words.emplace_back(v);
    }
    if (host)
        env_words.push_back("RUVA_ROOT=" + host->root);
    if (!opts.term_unset)
        env_words.push_back("TERM=" + opts.term);
    env_words.insert(env_words.end(), opts.env.begin(), opts.env.end());
    std::vector<char *> envp;
    for (auto &w : env_words)
        envp.push_back(w.data());
    envp.push_back(nullptr);
    std::string cwd = opts.cwd.empty() && host ? host->root : opts.cwd;

    s.pid = fork();
    if (s.pid < 0) {
        if (stdin_fd >= 0)
            close(stdin_fd);
        return fail("fork");
    }
    if (s.pid == 0) {
        setsid();
        int tty = open(slave_name, O_RDWR);
        if (tty < 0)
            _exit(126);
        ioctl(tty, TIOCSCTTY, 0);
        dup2(stdin_fd >= 0 ? stdin_fd : tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        if (tty > 2)
            close(tty);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            signal(sig, SIG_DFL);
        // The terminal belongs to the user it is given to, as after a login.
        if (opts.uid >= 0 && fchown(1, opts.uid, opts.uid) != 0)
            _exit(126);
        if (opts.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(opts.uid) != 0 || setuid(opts.uid) != 0))
            _exit(126);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        const char msg[] = "harness: exec failed\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
        _exit(127);
    }
    if (stdin_fd >= 0)
        close(stdin_fd);
    return true;
}

// Reads the program's output for ms milliseconds.
void session_pump(Session &s, int ms)
{
    double deadline = now_seconds() + ms / 1000.0;
    do {
        int left = static_cast<int>((deadline - now_seconds()) * 1000);
        pump_once(s, left > 0 ? left : 0);
    } while (now_seconds() < deadline);
}

// Waits until pred holds for the console.
bool wait_for(Session &s, const std::function<bool(const Console &)> &pred, double seconds)
{
    double deadline = now_seconds() + seconds;
    for (;;) {
        if (pred(s.console))
            return true;
        if (now_seconds() >= deadline)
            return false;
        pump_once(s, 20);
    }
}

// Waits until text stands on row from column col.
bool wait_text(Session &s, int row, int col, std::string_view text, double seconds)
{
    return wait_for(
        s, [&](const Console &c) { return console_text(c, row, col, static_cast<int>(text.size())) == text; }, seconds);
}

// Waits until text stands anywhere on the screen.
bool wait_screen_text(Session &s, std::string_view text, double seconds)
{
    return wait_for(
        s, [&](const Console &c) { return console_find(c, text) >= 0; }, seconds);
}

// Waits until the raw output contains text.
bool wait_output(Session &s, std::string_view text, double seconds)
{
    return wait_for(
        s, [&](const Console &) { return s.output.find(text) != std::string::npos; }, seconds);
}

// Live processes whose command line mentions text.
int live_processes_mentioning(const std::string &text)
{
    int count = 0;
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    while (struct dirent *e = readdir(proc)) {
        std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::ifstream cmd("/proc/" + pid + "/cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string st;
        std::getline(stat, st);
        size_t paren = st.rfind(')');
        bool zombie = paren == std::string::npos || paren + 2 >= st.size() || st[paren + 2] == 'Z';
        if (line.find(text) != std::string::npos && !zombie)
            ++count;
    }
    closedir(proc);
    return count;
}

// Occurrences of text in the raw output.
int output_count(const Session &s, std::string_view text)
{
    int n = 0;
    for (size_t at = s.output.find(text); at != std::string::npos; at = s.output.find(text, at + text.size()))
        n++;
    return n;
}

// Waits until text occurs count times in the raw output.
bool wait_output_count(Session &s, std::string_view text, int count, double seconds)
{
    double deadline = now_seconds() + seconds;
    while (output_count(s, text) < count) {
        if (now_seconds() > deadline || session_exited(s))
            return output_count(s, text) >= count;
        session_pump(s, 50);
    }
    return true;
}

// Waits until nothing has been written for quiet_ms.
bool wait_quiet(Session &s, int quiet_ms, double seconds)
{
    double deadline = now_seconds() + seconds;
    double last = now_seconds();
    while (now_seconds() < deadline) {
        if (pump_once(s, 10))
            last = now_seconds();
        else if (now_seconds() - last >= quiet_ms / 1000.0)
            return true;
    }
    return false;
}

// Returns the character bytes of a whole row.
std::string row_text(const Session &s, int row)
{
    return console_text(s.console, row);
}

// Returns one cell of the screen.
const ConsoleCell &cell_at(const Session &s, int row, int col)
{
    static const ConsoleCell outside{0, 0, 0, false, false, false};
    if (col < 0 || col >= CONSOLE_COLS || row < 0 || row >= CONSOLE_ROWS)
        return outside;
    return s.console.cells[row][col];
}

// Types one key as one write followed by the typing pause.
void type_key(Session &s, std::string_view key)
{
    if (s.master >= 0)
        write_all(s.master, key);
    session_pump(s, key == keys::esc ? ESC_PAUSE_MS : KEY_GAP_MS);
}

// Types several keys one after another.
void type_keys(Session &s, std::initializer_list<std::string_view> list)
{
    for (std::string_view k : list)
        type_key(s, k);
}

// Types text one byte per key.
void type_text(Session &s, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        type_key(s, text.substr(i, 1));
}

// Returns true when the program has ended, reaping it if so.
bool session_exited(Session &s)
{
    if (s.exited)
        return true;
    if (s.pid <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(s.pid, &status, WNOHANG);
    if (r == s.pid)
        record_status(s, status);
    return s.exited;
}

// Waits for the program to end and reads the rest of its output.
bool wait_exit(Session &s, double seconds)
{
    double deadline = now_seconds() + seconds;
    while (!session_exited(s)) {
        if (now_seconds() >= deadline)
            return false;
        pump_once(s, 10);
    }
    drain(s, 50);
    return true;
}

// Reads the current modes of the session's terminal.
bool session_modes(const Session &s, struct termios *modes)
{
    int fd = s.slave >= 0 ? s.slave : s.master;
    return fd >= 0 && tcgetattr(fd, modes) == 0;
}

// Compares two mode sets flag word by flag word and control character by
// control character.
bool modes_equal(const struct termios &a, const struct termios &b, std::string *diff)
{
    std::string d;
    char line[96];
    auto word = [&](const char *name, tcflag_t x, tcflag_t y) {
        if (x != y) {
            std::snprintf(line, sizeof line, "%s %#o != %#o; ", name, static_cast<unsigned>(x),
                          static_cast<unsigned>(y));
            d += line;
        }
    };
    word("c_iflag", a.c_iflag, b.c_iflag);
    word("c_oflag", a.c_oflag, b.c_oflag);
    word("c_cflag", a.c_cflag, b.c_cflag);
    word("c_lflag", a.c_lflag, b.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            std::snprintf(line, sizeof line, "c_cc[%d] %d != %d; ", i, a.c_cc[i], b.c_cc[i]);
            d += line;
        }
    }
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
        d += "speed differs; ";
    if (diff)
        *diff = d;
    return d.empty();
}

// Closes the master side of the terminal.
void hang_up(Session &s)
{
    if (s.master >= 0)
        close(s.master);
    s.master = -1;
}

// Kills the program's process group, reaps it and closes every descriptor.
void session_stop(Session &s)
{
    if (s.pid > 0) {
        if (!session_exited(s)) {
            kill(-s.pid, SIGKILL);
            kill(s.pid, SIGKILL);
            int status = 0;
            while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
            }
            record_status(s, status);
        } else {
            kill(-s.pid, SIGKILL);  // descendants left in its group
        }
    }
    s.pid = -1;
    for (int *fd : {&s.master, &s.slave, &s.stdin_pipe}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// Returns the screen dump and the end of the raw output.
std::string session_report(const Session &s)
{
    std::string out = console_dump(s.console);
    std::string tail = s.output.size() > 1500 ? s.output.substr(s.output.size() - 1500) : s.output;
    out += "last output bytes (escaped):\n";
    for (unsigned char c : tail) {
        if (c == 0x1B)
            out += "\\e";
        else if (c == '\n')
            out += "\\n\n";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out.push_back(static_cast<char>(c));
    }
    out += "\n";
    if (s.exited)
        out += "exit status " + std::to_string(s.exit_status) + (s.signalled ? " (signal)\n" : "\n");
    return out;
}

// The options that start ruvaadm with TERM=ansi.
SessionOptions ruvaadm_options()
{
    SessionOptions o;
    o.program = ruvaadm_path();
    return o;
}

// Reaps children that have ended and were adopted (daemons of a host).
void reap_adopted()
{
    for (int i = 0; i < 100; ++i) {
        pid_t r = waitpid(-1, nullptr, WNOHANG);
        if (r > 0)
            continue;
        if (r == 0 && i < 20) {
            usleep(10000);  // a halted daemon may still be on its way out
            continue;
        }
        return;
    }
}

// Makes the fresh host, reporting its log on failure.
bool E2eTest::start_host(bool installed)
{
    if (host_create(host, installed))
        return true;
    ADD_FAILURE() << "ruvahost create failed:\n" << host.log;
    return false;
}

// Starts a program on the host, reporting why it could not.
bool E2eTest::start_program(const SessionOptions &opts)
{
    std::string error;
    if (session_start(app, host.root.empty() ? nullptr : &host, opts, &error))
        return true;
    ADD_FAILURE() << "cannot start " << opts.program << ": " << error;
    return false;
}

// Prints the screen on failure, kills the program, removes the host.
void E2eTest::TearDown()
{
    if (app.pid > 0 || !app.output.empty()) {
        if (HasFailure()) {
            if (!app.exited)
                session_pump(app, 100);
            std::fprintf(stderr, "%s", session_report(app).c_str());
        }
    }
    session_stop(app);
    host_destroy(host);
    reap_adopted();
}

// Starts a program without a host, reporting why it could not.
bool SessionTest::start(const SessionOptions &o)
{
    std::string error;
    bool ok = session_start(s, nullptr, o, &error);
    if (!ok)
        ADD_FAILURE() << error;
    return ok;
}

// Prints the output on failure and stops the session.
void SessionTest::TearDown()
{
    if (HasFailure())
        std::fprintf(stderr, "%s", session_report(s).c_str());
    session_stop(s);
}
