// Send-file benchmark: the terminal emulation's "Send file" of 32 MiB (or the
// amount given) into a port of the driver stand-in, against `cat FILE >` the
// same port in the same run.  socat plays the port's remote end and counts
// and compares what arrives.  Prints both rates and their ratio.
//
//   bench_send_file [MiB]
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/live_host.h"

namespace {

// Seconds of the monotonic clock.
double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The port's node: while the driver runs it is a link that leads any
// program of this machine to the port's pseudo-terminal.
std::string port_node(const E2eHost &host, const std::string &name)
{
    return host_file(host, "/dev/" + name);
}

// Reads what reaches the far end until total bytes came (or 60 s passed),
// taking the program's output meanwhile; returns the seconds from start to
// the last byte and the bytes in *got.
double receive(Session *app, const FarEnd &far, size_t total, double start, std::string *got)
{
    got->clear();
    double last = start;
    static char buf[1 << 16];
    while (got->size() < total && now_s() - start < 60) {
        struct pollfd p = {far.received, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            ssize_t n = read(far.received, buf, sizeof buf);
            if (n > 0) {
                got->append(buf, static_cast<size_t>(n));
                last = now_s();
            }
        }
        if (app)
            session_pump(*app, 0);
    }
    return last - start;
}

// Runs `cat file` with its output on the port (raw); the seconds until the
// far end has it all.
double cat_into_port(const std::string &link, const std::string &file, const FarEnd &far, size_t total,
                     std::string *got)
{
    int fd = open(link.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    double start = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        execl("/bin/cat", "cat", file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fd);
    double seconds = receive(nullptr, far, total, start, got);
    waitpid(pid, nullptr, 0);
    return seconds;
}

// Drives ruvaadm to "Send file" of name on /dev/ttye12; the seconds from
// Ctrl-D until the far end has it all.
double send_file_in_ruvaadm(E2eHost &host, Session &app, const std::string &name, const FarEnd &far, size_t total,
                            std::string *got)
{
    std::string error;
    if (!session_start(app, &host, ruvaadm_options(), &error)) {
        fprintf(stderr, "ruvaadm: %s\n", error.c_str());
        return -1;
    }
    if (!wait_screen_text(app, " Terminal emulation     "))
        return -1;
    type_keys(app, {keys::down, keys::down, keys::down, keys::enter});
    if (!wait_screen_text(app, "Dumb Terminal Emulation Menu"))
        return -1;
    type_key(app, keys::enter);
    if (!wait_screen_text(app, "Port Setup"))
        return -1;
    type_text(app, "/dev/ttye12    ");
    type_key(app, keys::enter);
    if (!wait_screen_text(app, "/dev/ttye12"))
        return -1;
    type_key(app, keys::esc);
    session_pump(app, 300);
    type_keys(app, {keys::down, keys::down, keys::enter});
    if (!wait_screen_text(app, "Advanced Transfer Modes"))
        return -1;
    type_keys(app, {keys::down, keys::enter});
    if (!wait_screen_text(app, "Send File Name"))
        return -1;
    std::string field = name;
    field.resize(40, ' ');
    type_text(app, field);
    double start = now_s();
    type_key(app, "\x04");
    return receive(&app, far, total, start, got);
}

}  // namespace

int main(int argc, char **argv)
{
    size_t mib = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 32;
    if (mib == 0)
        mib = 32;
    size_t total = mib << 20;
    E2eHost host{};
    std::string why;
    if (!host_create(host, true) || !configure_boards(host, &why) || !host_boot(host)) {
        fprintf(stderr, "cannot bring up a host: %s %s\n", why.c_str(), host.log.c_str());
        host_destroy(host);
        return 1;
    }
    std::string data(total, '\0');
    unsigned x = 1;
    for (size_t i = 0; i < total; i++) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<char>(x >> 23);
    }
    std::ofstream(host_file(host, "/tmp/bench.bin"), std::ios::binary) << data;
    FarEnd far;
    if (!far_end_start(far, host, "/dev/remote/b1p2", &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        host_destroy(host);
        return 1;
    }
    std::string got;
    double cat_s = cat_into_port(port_node(host, "ttye12"), host_file(host, "/tmp/bench.bin"), far, total, &got);
    bool cat_ok = got == data;
    Session app;
    double send_s = send_file_in_ruvaadm(host, app, "/tmp/bench.bin", far, total, &got);
    bool send_ok = got == data;
    session_stop(app);
    far_end_stop(far);
    host_destroy(host);
    if (cat_s <= 0 || send_s <= 0) {
        fprintf(stderr, "a transfer did not complete\n");
        return 1;
    }
    double cat_rate = static_cast<double>(total) / cat_s / (1 << 20);
    double send_rate = static_cast<double>(total) / send_s / (1 << 20);
    printf("cat FILE > port:  %zu MiB in %.3f s, %.1f MiB/s, received %s\n", mib, cat_s, cat_rate,
           cat_ok ? "equal" : "DIFFERENT");
    printf("Send file:        %zu MiB in %.3f s, %.1f MiB/s, received %s\n", mib, send_s, send_rate,
           send_ok ? "equal" : "DIFFERENT");
    printf("ratio send file / cat: %.2f\n", send_rate / cat_rate);
    return cat_ok && send_ok ? 0 : 1;
}
