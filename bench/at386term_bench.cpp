// The console adapter against tmux, measured in the same run: each shows a
// program that writes full screens (every cell changed) on an 80 by 25
// pseudo-terminal standing for the user's terminal, whose output is read
// back through libvterm as a modern terminal shows it.  Two cases:
//
//   frames  FRAMES screens while the user's terminal reads all it gets at
//           once: the CPU seconds per screen of the adapter (at386term's
//           process; tmux's server and client together).
//   slow    SLOW_FRAMES screens behind a user's terminal that reads about
//           0.8 MB/s (8000 bytes every 10 ms): the seconds from the
//           program's first write to the final screen on the user's
//           terminal, and how long the program's own writes took.
//
// The two adapters alternate, which goes first changing each round; each
// round prints both figures and the ratio at386term/tmux, and the end the
// median of the rounds' ratios.
//
//   bench_at386term [ROUNDS [FRAMES [SLOW_FRAMES]]]   (default 5 rounds, 10000 and 1000 screens)
//   bench_at386term --write-frames N FILE             (the program shown: N screens, then the final
//                                                      one; its times to FILE; then waits for a hang-up)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "platform/write_all.h"
#include "tests/e2e/harness.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLS = 80;
// The slow terminal: bytes it reads at most per step, and the step.
constexpr size_t SLOW_BYTES = 8000;
constexpr int SLOW_STEP_MS = 10;
// The text that starts every row of the final screen.
constexpr char FINAL[] = "FINAL";
// Longest wait for the final screen, in seconds.
constexpr double FINAL_WAIT_S = 120;

// Returns screen n: each row its cursor move, a colour and 80 characters
// that differ from those of screen n - 1; the final screen (n < 0) has
// FINAL at the start of every row.
std::string frame(int n)
{
    std::string out;
    for (int row = 0; row < ROWS; row++) {
        char head[32];
        std::snprintf(head, sizeof head, "\x1b[%d;1H\x1b[3%dm", row + 1, (row + n + 8) % 8);
        out += head;
        std::string text(COLS, ' ');
        for (int col = 0; col < COLS; col++)
            text[static_cast<size_t>(col)] = static_cast<char>('a' + (n + row + col + 26 * 4) % 26);
        if (n < 0)
            text.replace(0, sizeof FINAL - 1, FINAL);
        out += text;
    }
    return out;
}

// The program shown: writes n screens and the final one, records the
// monotonic times of its first and last write in file, then waits for the
// end of its input (the hang-up).
int write_frames(int n, const char *file)
{
    double start = now_s();
    for (int i = 0; i <= n; i++) {
        std::string f = frame(i == n ? -1 : i);
        if (write_all(1, f.data(), f.size(), 60000) != 0)
            return 1;
    }
    double end = now_s();
    std::ofstream(file) << std::to_string(start) << " " << std::to_string(end) << "\n";
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}

// One adapter's run: its first process on the pseudo-terminal's slave,
// the master, and the terminal model of what it shows.
struct Run {
    pid_t pid;
    int master;
    VTerm *vt;
};

// Starts argv on a new 80 by 25 pseudo-terminal as its controlling
// terminal, with TERM=xterm-256color in UTF-8; false when it cannot.
bool start(Run &run, const std::vector<std::string> &argv, const std::string &tmpdir)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return false;
    const char *slave = ptsname(master);
    struct winsize ws {};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    ioctl(master, TIOCSWINSZ, &ws);
    std::string slave_name = slave ? slave : "";
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int fd = open(slave_name.c_str(), O_RDWR);
        if (fd < 0)
            _exit(127);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("TMUX_TMPDIR", tmpdir.c_str(), 1);
        unsetenv("TMUX");
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    run.pid = pid;
    run.master = master;
    run.vt = vterm_new(ROWS, COLS);
    vterm_set_utf8(run.vt, 1);
    vterm_screen_reset(vterm_obtain_screen(run.vt), 1);
    return pid > 0;
}

// Returns true when the terminal shows the final screen.
bool final_shown(Run &run)
{
    VTermScreen *screen = vterm_obtain_screen(run.vt);
    for (int row : {0, ROWS / 2, ROWS - 1}) {
        for (int col = 0; col < static_cast<int>(sizeof FINAL - 1); col++) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            if (cell.chars[0] != static_cast<uint32_t>(FINAL[col]))
                return false;
        }
    }
    return true;
}

// Reads what the adapter sends (at most SLOW_BYTES per step when slow)
// until the final screen stands; returns the time it stood, -1 when it did
// not within FINAL_WAIT_S.
double read_to_final(Run &run, bool slow)
{
    std::vector<char> buf(65536);
    double start = now_s();
    while (now_s() - start < FINAL_WAIT_S) {
        struct pollfd p {
            run.master, POLLIN, 0
        };
        poll(&p, 1, 100);
        size_t want = slow ? SLOW_BYTES : buf.size();
        ssize_t n = read(run.master, buf.data(), want);
        if (n > 0) {
            vterm_input_write(run.vt, buf.data(), static_cast<size_t>(n));
            if (final_shown(run))
                return now_s();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return -1;
        }
        if (slow)
            usleep(SLOW_STEP_MS * 1000);
    }
    return -1;
}

// Reads the master until the adapter has closed it, and reaps the adapter.
void drain_and_reap(Run &run)
{
    char buf[65536];
    double start = now_s();
    while (now_s() - start < 30) {
        struct pollfd p {
            run.master, POLLIN, 0
        };
        poll(&p, 1, 50);
        ssize_t n = read(run.master, buf, sizeof buf);
        int status;
        if (n < 0 && errno != EAGAIN && errno != EINTR && waitpid(run.pid, &status, WNOHANG) == run.pid)
            break;
    }
    close(run.master);
    waitpid(run.pid, nullptr, 0);
    vterm_free(run.vt);
}

// What one run measured.
struct Measure {
    double cpu;          // CPU seconds of the adapter
    double to_final;     // seconds from the program's first write to the final screen
    double writes_took;  // seconds the program's writes took
};

// Reads the program's times from file (waiting for it a little): its first
// and last write.
bool program_times(const std::string &file, double *start, double *end)
{
    for (int i = 0; i < 500; i++) {
        std::ifstream in(file);
        if (in >> *start >> *end)
            return true;
        usleep(10000);
    }
    return false;
}

// Runs tmux on the private socket with args; returns its first line of output.
std::string tmux(const std::string &dir, const std::vector<std::string> &args)
{
    std::string command = "TMUX_TMPDIR='" + dir + "' tmux -S '" + dir + "/tmux.sock' -f '" + dir + "/tmux.conf'";
    for (const std::string &a : args)
        command += " '" + a + "'";
    command += " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return "";
    char line[256] = "";
    if (!std::fgets(line, sizeof line, p))
        line[0] = '\0';
    pclose(p);
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Reaps whatever the bench adopted (the tmux server) that has ended.
void reap_ended()
{
    for (int i = 0; i < 300; i++) {
        pid_t r = waitpid(-1, nullptr, WNOHANG);
        if (r < 0)
            return;
        if (r == 0)
            usleep(10000);
    }
}

// Shows frames screens through the adapter (tmux when with_tmux) and
// measures; false with the reason printed when the final screen did not come.
bool measure(bool with_tmux, int frames, bool slow, const std::string &dir, const std::string &self, Measure *m)
{
    std::string file = dir + "/times";
    std::filesystem::remove(file);
    std::vector<std::string> program{self, "--write-frames", std::to_string(frames), file};
    std::vector<std::string> argv;
    if (with_tmux) {
        std::string command;
        for (const std::string &a : program)
            command += "'" + a + "' ";
        argv = {"tmux", "-S",   dir + "/tmux.sock", "-f", dir + "/tmux.conf", "new-session", "-x", "80", "-y",
                "25",   command};
    } else {
        argv = {at386term_path(), "--"};
        argv.insert(argv.end(), program.begin(), program.end());
    }
    Run run{};
    if (!start(run, argv, dir)) {
        std::fprintf(stderr, "cannot start %s\n", argv[0].c_str());
        return false;
    }
    double seen = read_to_final(run, slow);
    double start = 0, end = 0;
    bool timed = seen > 0 && program_times(file, &start, &end);
    m->cpu = cpu_seconds(run.pid);
    if (with_tmux) {
        std::string server = tmux(dir, {"display-message", "-p", "#{pid}"});
        if (!server.empty())
            m->cpu += cpu_seconds(std::atoi(server.c_str()));
        tmux(dir, {"kill-server"});
    } else {
        kill(run.pid, SIGTERM);
    }
    drain_and_reap(run);
    reap_ended();
    m->to_final = seen - start;
    m->writes_took = end - start;
    if (!timed) {
        std::fprintf(stderr, "%s: the final screen did not come\n", with_tmux ? "tmux" : "at386term");
        return false;
    }
    return true;
}

// Returns the median of v.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// Measures both adapters round by round and prints the ratios.
int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-frames") == 0)
        return write_frames(std::max(std::atoi(argv[2]), 0), argv[3]);
    int rounds = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 5;
    int frames = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 10000;
    int slow_frames = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 1000;
    if (system("command -v tmux >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "bench_at386term: tmux is not installed (Debian package tmux)\n");
        return 1;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // the tmux server, which leaves its starter, stays ours to reap
    signal(SIGPIPE, SIG_IGN);
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string pattern = std::filesystem::temp_directory_path().string() + "/at386-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = name.data();
    std::ofstream(dir + "/tmux.conf") << "set -g status off\n";

    std::vector<double> cpu_ratios, slow_ratios;
    bool ok = true;
    for (int round = 0; ok && round < rounds; round++) {
        Measure fast[2], slow[2];  // [0] at386term, [1] tmux
        for (int i = 0; ok && i < 2; i++) {
            int side = (i + round) % 2;
            ok = measure(side == 1, frames, false, dir, self, &fast[side]) &&
                 measure(side == 1, slow_frames, true, dir, self, &slow[side]);
        }
        if (!ok)
            break;
        cpu_ratios.push_back(fast[0].cpu / fast[1].cpu);
        slow_ratios.push_back(slow[0].to_final / slow[1].to_final);
        std::printf("round %d: %d screens: CPU per screen at386term %.1f us, tmux %.1f us, at386term/tmux %.3f\n",
                    round + 1, frames, fast[0].cpu / frames * 1e6, fast[1].cpu / frames * 1e6, cpu_ratios.back());
        std::printf(
            "round %d: %d screens behind a slow terminal: final screen after at386term %.3f s, tmux %.3f s, "
            "at386term/tmux %.3f; the program's writes took at386term %.3f s, tmux %.3f s\n",
            round + 1, slow_frames, slow[0].to_final, slow[1].to_final, slow_ratios.back(), slow[0].writes_took,
            slow[1].writes_took);
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok)
        return 1;
    std::printf(
        "CPU per screen at386term/tmux: %.3f; final screen behind a slow terminal at386term/tmux: %.3f "
        "(medians of %d rounds)\n",
        median(cpu_ratios), median(slow_ratios), rounds);
    return 0;
}
