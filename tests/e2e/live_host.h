// A live simulated host for the end-to-end tests of the terminal emulation:
// board 1 an ISA Q7A8 in the machine (live), board 2 configured but missing
// (dark), port 2 of board 1 with a remote end under DIR/dev/remote/b1p2 that
// a test can play, every other port on a loopback plug; and the small tools
// those tests share (running a host tool, reading host files, reading a far
// end, showing bytes readably).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_setup.h"

// Runs a program and waits for it, its output thrown away; the exit status.
inline int run_quietly(const std::vector<std::string> &argv)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens a remote end of the host (e.g. "/dev/remote/b1p2") in raw mode,
// without blocking; -1 when it cannot be opened or set.
inline int open_remote_end(const E2eHost &host, const char *end)
{
    int fd = open(host_file(host, end).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        close(fd);
        return -1;
    }
    cfmakeraw(&t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Replaces the first occurrence of from by to in text; false when absent.
inline bool replace(std::string &text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// Configures the driver as a registration would: board 1 an ISA Q7A8 at
// 0x180, interrupt 5 (in the machine), board 2 an ISA Q7A8 at 0x200,
// interrupt 3 (not in the machine); port 1.2 gets a remote end.  The kernel
// is rebuilt by the boot that follows.  False with a message in *why.
inline bool configure_boards(const E2eHost &host, std::string *why)
{
    std::string space = host_text(host, "/etc/conf/pack.d/q7a8/space.c");
    if (!replace(space, "q7a8_baseAddr[MaxCard] = {0x0, 0x0,", "q7a8_baseAddr[MaxCard] = {0x180, 0x200,") ||
        !replace(space, "q7a8_irq[MaxCard] = {0, 0,", "q7a8_irq[MaxCard] = {5, 3,") ||
        !replace(space, "q7a8_boardType[MaxCard]={0,0,", "q7a8_boardType[MaxCard]={1,1,")) {
        *why = "space.c is not the installed one:\n" + space;
        return false;
    }
    std::ofstream(host_file(host, "/etc/conf/pack.d/q7a8/space.c"), std::ios::trunc) << space;
    std::ofstream(host_file(host, "/etc/conf/sdevice.d/q7a8"), std::ios::trunc)
        << "q7a8\tY\t255\t7\t1\t5\t0\t0\t0\t0\t-1\nq7a8\tY\t255\t7\t1\t3\t0\t0\t0\t0\t-1\n";
    std::ostringstream node;
    node << "q7a8\tq7a8\tc\t255\n";
    for (int b = 0; b < 2; b++)
        for (int p = 1; p <= 8; p++)
            node << "q7a8\ttty" << char('e' + b) << "1" << p << "\tc\t" << b * 8 + p - 1 << "\n"
                 << "q7a8\ttty" << char('E' + b) << "1" << p << "\tc\t" << b * 8 + p - 1 + 128 << "\n";
    std::ofstream(host_file(host, "/etc/conf/node.d/q7a8"), std::ios::trunc) << node.str();
    std::ofstream(host_file(host, "/machine"), std::ios::app) << "\nport 1.2 remote\n";
    for (const char *tool : {"idresadd", "idmknod"}) {
        std::vector<std::string> argv = {host_file(host, std::string("/etc/conf/bin/") + tool)};
        if (std::string(tool) == "idresadd")
            argv.push_back("q7a8");
        if (run_quietly(argv) != 0) {
            *why = std::string(tool) + " failed";
            return false;
        }
    }
    return true;
}

// Reads from fd until n bytes came or ms passed without any.
inline std::string read_some(int fd, size_t n, int ms)
{
    std::string got;
    while (got.size() < n) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            break;
        char buf[256];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k <= 0)
            break;
        got.append(buf, static_cast<size_t>(k));
    }
    return got;
}

// Shows bytes with control characters escaped, for messages.
inline std::string visible(const std::string &bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// A terminal program on a remote end: socat between the end (raw, no echo)
// and two pipes of the test.  What the test writes to `send` the far end
// sends into the port; what reaches the far end comes out of `received`.
struct FarEnd {
    pid_t pid = -1;
    int send = -1;      // write end: bytes the far end sends
    int received = -1;  // read end (non-blocking): bytes the far end got
};

// Starts socat on the remote end (e.g. "/dev/remote/b1p2"); false with a
// message in *why when it cannot.
inline bool far_end_start(FarEnd &far, const E2eHost &host, const char *end, std::string *why)
{
    const char *socat = "/usr/bin/socat";
    if (access(socat, X_OK) != 0) {
        *why = "socat is not installed (Debian package socat)";
        return false;
    }
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        *why = "pipe";
        return false;
    }
    std::string address = "FILE:" + host_file(host, end) + ",rawer";
    pid_t pid = fork();
    if (pid < 0) {
        *why = "fork";
        return false;
    }
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        for (int fd : {in[0], in[1], out[0], out[1], null})
            close(fd);
        execl(socat, socat, "-b", "65536", "STDIO", address.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    far.pid = pid;
    far.send = in[1];
    far.received = out[0];
    fcntl(far.received, F_SETFL, fcntl(far.received, F_GETFL) | O_NONBLOCK);
    // The end is ready once socat has made it raw: bytes that come before
    // would meet a canonical, echoing line discipline and arrive changed or
    // not at all.  However slow a loaded machine starts socat, wait for that
    // rather than for a fixed time.
    for (int tries = 0; tries < 1000; tries++) {
        int fd = open(host_file(host, end).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        struct termios t;
        bool raw = fd >= 0 && tcgetattr(fd, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
        if (fd >= 0)
            close(fd);
        if (raw) {
            usleep(50 * 1000);  // socat's own set-up after the modes
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            far.pid = -1;
            *why = "socat ended before the end was ready";
            return false;
        }
        usleep(10 * 1000);
    }
    *why = "socat did not make the end raw within 10 s";
    return false;
}

// Stops socat and closes the pipes.
inline void far_end_stop(FarEnd &far)
{
    if (far.send >= 0)
        close(far.send);
    if (far.received >= 0)
        close(far.received);
    if (far.pid > 0) {
        kill(far.pid, SIGTERM);
        waitpid(far.pid, nullptr, 0);
    }
    far = FarEnd{};
}

// Has the far end send bytes.
inline bool far_end_send(const FarEnd &far, const std::string &bytes)
{
    return write(far.send, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Reads fd (non-blocking) until n bytes came or seconds passed, pumping the
// program's output meanwhile so that it never waits for the harness.
inline std::string collect_fd(Session &app, int fd, size_t n, double seconds)
{
    std::string got;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        double passed =
            static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
        if (got.size() >= n || passed >= seconds)
            break;
        char buf[65536];
        size_t want = n - got.size() < sizeof buf ? n - got.size() : sizeof buf;
        ssize_t k = read(fd, buf, want);
        if (k > 0)
            got.append(buf, static_cast<size_t>(k));
        else
            session_pump(app, 10);
    }
    return got;
}
