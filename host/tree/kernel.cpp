// Kernel image: the tunables writer and the reader of what a built kernel
// image prints about itself.
#include "host/tree/kernel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "host/tree/confine.h"
#include "host/tree/fields.h"
#include "platform/trusted_path.h"

// The tunables of a fresh configuration.
Tunables default_tunables()
{
    Tunables t{};
    for (int b = 0; b < DRIVER_BOARDS; b++)
        t.HighBaudrate[b] = 1;
    for (int p = 0; p < DRIVER_PORTS; p++) {
        t.RxFifo[p] = 3;
        t.TxFifo[p] = 16;
    }
    return t;
}

// The text of space.c for the tunables.
std::string space_c_text(const Tunables &t)
{
    static const char *const defines[] = {
        "#define MaxCard\t\t4",       "#define MaxPort\t\t32",       "#define ON\t\t1",
        "#define OFF\t\t0",           "#define Q7A8_BOARD\t\t1",     "#define Q7A4_BOARD\t\t2",
        "#define QJ7A4K_BOARD\t\t6",  "#define Q7A8PCI_BOARD\t\t7",  "#define Q7A4PCI_BOARD\t\t8",
        "#define QN7A2_BOARD\t\t9",   "#define QN7A4V_BOARD\t\t13",  "#define QN7A8V_BOARD\t\t14",
        "#define QN7C2V_BOARD\t\t15", "#define QN7C4V_BOARD\t\t16",  "#define QN7A4KV_BOARD\t\t17",
        "#define QN7E8V_BOARD\t\t18", "#define QN7A2VL_BOARD\t\t19", "#define QN7A2V_BOARD\t\t20",
    };
    std::string s;
    char buf[256];
    for (const char *d : defines)
        s += std::string(d) + "\n";
    snprintf(buf, sizeof buf, "unsigned short\tq7a8_baseAddr[MaxCard] = {0x%X, 0x%X, 0x%X, 0x%X};\n", t.baseAddr[0],
             t.baseAddr[1], t.baseAddr[2], t.baseAddr[3]);
    s += buf;
    snprintf(buf, sizeof buf, "int\t\tq7a8_irq[MaxCard] = {%d, %d, %d, %d};\n", t.irq[0], t.irq[1], t.irq[2], t.irq[3]);
    s += buf;
    s += "char\t\tq7a8_RTSCTSflow[MaxPort] = {\n";
    for (int b = 0; b < 4; b++) {
        s += "\t\t\t";
        for (int p = 0; p < 8; p++) {
            s += t.RTSCTSflow[b * 8 + p] ? "ON" : "OFF";
            if (b < 3 || p < 7)
                s += ", ";
        }
        s += b == 3 ? "\n};\n" : "\n";
    }
    s += "typedef struct q7a8_pci_devinfo {\n\tunsigned short BusNum;\n\tunsigned short DevNum;\n}Q7A8_PCI_DevInfo;\n";
    snprintf(buf, sizeof buf, "Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{%d,%d},{%d,%d},{%d,%d},{%d,%d}};\n",
             t.BusNum[0], t.DevNum[0], t.BusNum[1], t.DevNum[1], t.BusNum[2], t.DevNum[2], t.BusNum[3], t.DevNum[3]);
    s += buf;
    snprintf(buf, sizeof buf, "unsigned short\tq7a8_boardType[MaxCard]={%d,%d,%d,%d};\n", t.boardType[0],
             t.boardType[1], t.boardType[2], t.boardType[3]);
    s += buf;
    snprintf(buf, sizeof buf, "unsigned char\tq7a8_HighBaudrate[MaxCard]={%d,%d,%d,%d};\n", t.HighBaudrate[0],
             t.HighBaudrate[1], t.HighBaudrate[2], t.HighBaudrate[3]);
    s += buf;
    const uint8_t *arrays[2] = {t.RxFifo, t.TxFifo};
    const char *names[2] = {"q7a8_RxFifo", "q7a8_TxFifo"};
    for (int a = 0; a < 2; a++) {
        s += std::string("unsigned char\t\t") + names[a] + "[MaxPort] = {\n";
        for (int b = 0; b < 4; b++) {
            s += "\t\t\t";
            for (int p = 0; p < 8; p++) {
                s += std::to_string(arrays[a][b * 8 + p]);
                if (b < 3 || p < 7)
                    s += ", ";
            }
            s += "\n";
        }
        s += "};\n";
    }
    return s;
}

namespace {

// Reads count numbers of a tunable line into out (as long values).
int read_numbers(const std::vector<std::string> &f, size_t count, long *out)
{
    if (f.size() != count + 1)
        return -1;
    for (size_t i = 0; i < count; i++) {
        char *end = nullptr;
        errno = 0;
        out[i] = strtol(f[i + 1].c_str(), &end, 0);
        if (errno != 0 || !end || *end != '\0')
            return -1;
    }
    return 0;
}

}  // namespace

// Parses the output of a kernel image.
int parse_kernel_output(const std::string &text, KernelInfo &info, std::string &err)
{
    info = KernelInfo{};
    info.q7a8_major = -1;
    bool header = false;
    int tunables_seen = 0;
    long v[64];
    for (const std::string &line : split_lines(text)) {
        std::vector<std::string> f = split_fields(line);
        if (f.empty())
            continue;
        const std::string &k = f[0];
        if (k == "kernel") {
            header = f.size() == 2 && f[1] == "1";
            if (!header) {
                err = "unknown kernel image version";
                return -1;
            }
        } else if (k == "device") {
            if (f.size() != 4 || read_numbers({f[0], f[2]}, 1, v) != 0) {
                err = "bad device line: " + line;
                return -1;
            }
            if (f[1] == "q7a8") {
                info.has_q7a8 = true;
                info.q7a8_major = static_cast<int>(v[0]);
            }
        } else if (k == "vector") {
            if (f.size() != 5 || read_numbers({f[0], f[2], f[3], f[4]}, 3, v) != 0) {
                err = "bad vector line: " + line;
                return -1;
            }
            info.vectors.push_back(
                KernelVector{f[1], static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])});
        } else if (k.rfind("q7a8_", 0) == 0) {
            Tunables &t = info.tunables;
            size_t n = k == "q7a8_RTSCTSflow" || k == "q7a8_RxFifo" || k == "q7a8_TxFifo" ? DRIVER_PORTS
                       : k == "q7a8_PciInfo"                                              ? 8
                                                                                          : 4;
            if (read_numbers(f, n, v) != 0) {
                err = "bad tunable line: " + line;
                return -1;
            }
            for (size_t i = 0; i < n; i++) {
                if (k == "q7a8_baseAddr")
                    t.baseAddr[i] = static_cast<uint16_t>(v[i]);
                else if (k == "q7a8_irq")
                    t.irq[i] = static_cast<int32_t>(v[i]);
                else if (k == "q7a8_RTSCTSflow")
                    t.RTSCTSflow[i] = static_cast<uint8_t>(v[i]);
                else if (k == "q7a8_PciInfo" && i % 2 == 0)
                    t.BusNum[i / 2] = static_cast<uint16_t>(v[i]);
                else if (k == "q7a8_PciInfo")
                    t.DevNum[i / 2] = static_cast<uint16_t>(v[i]);
                else if (k == "q7a8_boardType")
                    t.boardType[i] = static_cast<uint16_t>(v[i]);
                else if (k == "q7a8_HighBaudrate")
                    t.HighBaudrate[i] = static_cast<uint8_t>(v[i]);
                else if (k == "q7a8_RxFifo")
                    t.RxFifo[i] = static_cast<uint8_t>(v[i]);
                else if (k == "q7a8_TxFifo")
                    t.TxFifo[i] = static_cast<uint8_t>(v[i]);
                else {
                    err = "unknown tunable: " + k;
                    return -1;
                }
            }
            tunables_seen++;
        }
    }
    if (!header) {
        err = "not a kernel image of this host";
        return -1;
    }
    if (info.has_q7a8 && tunables_seen != 8) {
        err = "the q7a8 driver printed no tunables";
        return -1;
    }
    return 0;
}

// True when a root run may execute the opened kernel image: the image, as
// this machine's path names it, and every directory above it are root's
// alone (platform/trusted_path.h), and the file opened inside the tree is
// that same file.  Otherwise err tells which file failed and why.  A run that
// is not root's executes the image with its own rights and is not checked.
namespace {

bool kernel_image_trusted(const std::string &image, const struct stat &opened, std::string &err)
{
    if (geteuid() != 0)
        return true;
    TrustFailure failure;
    if (check_trusted_program_always(image, &failure) != 0) {
        err = "the kernel image " + image + " is not root's alone (" + failure.path + ": " + failure.reason +
              "); nothing of it was run";
        return false;
    }
    // A link inside the tree is followed inside it; the checked path must
    // lead to the same file, itself root's and writable by nobody else.
    struct stat checked;
    if (stat(image.c_str(), &checked) != 0 || checked.st_dev != opened.st_dev || checked.st_ino != opened.st_ino ||
        opened.st_uid != 0 || (opened.st_mode & 022) != 0) {
        err = "the kernel image " + image + " is not root's alone (" + image +
              ": a link leading elsewhere in the tree); nothing of it was run";
        return false;
    }
    return true;
}

}  // namespace

// Runs the kernel image (at most 5 seconds, or until stop_fd is readable)
// and reads what it holds.
int read_kernel(const std::string &image, KernelInfo &info, std::string &err, int stop_fd)
{
    // The image is opened inside the tree and run from that descriptor, so
    // a link in the tree cannot make it run a program elsewhere.
    int image_fd = tree_open(image, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (image_fd < 0 || fstat(image_fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) {
        if (image_fd >= 0)
            close(image_fd);
        err = "no kernel image " + image;
        return -1;
    }
    if (!kernel_image_trusted(image, st, err)) {
        close(image_fd);
        return -1;
    }
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
        close(image_fd);
        err = "pipe failed";
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        close(image_fd);
        close(p[0]);
        close(p[1]);
        err = "fork failed";
        return -1;
    }
    if (pid == 0) {
        setpgid(0, 0);  // its own group: all of it ends on a time-out
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(p[1], 1);
        dup2(null, 2);
        char name[] = "unix";
        char *argv[] = {name, nullptr};
        fexecve(image_fd, argv, environ);
        _exit(127);
    }
    close(image_fd);
    close(p[1]);
    setpgid(pid, pid);
    std::string out;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool timed_out = false, stopped = false;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long ms = 5000 - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (ms <= 0 || out.size() > 65536) {
            timed_out = true;
            break;
        }
        struct pollfd pf[2] = {{p[0], POLLIN, 0}, {stop_fd, POLLIN, 0}};
        int rc = poll(pf, stop_fd >= 0 ? 2 : 1, static_cast<int>(ms));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0 || (stop_fd >= 0 && (pf[1].revents & POLLIN))) {
            timed_out = true;
            stopped = rc > 0;
            break;
        }
        char buf[4096];
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(p[0]);
    if (timed_out)
        kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        err = stopped ? "stopped while reading the kernel image" : "the kernel image did not finish";
        return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        err = "the kernel image failed";
        return -1;
    }
    return parse_kernel_output(out, info, err);
}

// Number of ports a board of the type has (the machine's own table, kept apart
// from the program's device_port_count so that a wrong one cannot check itself).
int board_port_count(int type)
{
    switch (type) {
    case 9:
    case 15:
    case 19:
    case 20:
        return 2;
    case 2:
    case 6:
    case 8:
    case 13:
    case 16:
    case 17:
        return 4;
    default:
        return 8;
    }
}

// True for the PCI board types (the machine's own table, apart from the program's).
bool board_type_is_pci(int type)
{
    switch (type) {
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 17:
    case 18:
    case 19:
    case 20:
        return true;
    default:
        return false;
    }
}
