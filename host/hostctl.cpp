// Host control: boot, halt, status and the demonstration.
#include "host/hostctl.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/build_state.h"
#include "host/confine.h"
#include "host/entries.h"
#include "host/fields.h"
#include "host/hostfs.h"
#include "host/idbuild.h"
#include "host/idmknod.h"
#include "host/idresadd.h"
#include "host/kernel.h"
#include "host/machine.h"
#include "host/nodes.h"
#include "host/paths.h"
#include "host/places.h"
#include "host/tree.h"
#include "platform/command.h"
#include "platform/device_wire.h"

namespace {

// The stand-in's run-time directory of a host.
std::string run_dir(const std::string &dir)
{
    return path_join(dir, ".ruvahost");
}

// The identity of a kernel image: its size and modification time.
std::string image_identity(const std::string &image)
{
    struct stat st;
    int fd = tree_open(image, O_PATH);
    if (fd < 0)
        return "";
    int rc = fstat(fd, &st);
    close(fd);
    if (rc != 0)
        return "";
    char buf[96];
    snprintf(buf, sizeof buf, "%lld %lld.%09ld\n", static_cast<long long>(st.st_size),
             static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return buf;
}

// Checks that dir is a host tree; its absolute path goes into abs.
bool open_host(const std::string &dir, std::string &abs)
{
    abs = absolute_path(dir);
    if (!abs.empty())
        enter_tree(abs);
    if (abs.empty() || !is_dir(path_join(abs, "etc/conf")) || !is_dir(run_dir(abs))) {
        fprintf(stderr, "ruvahost: %s is not a simulated host (make one with ruvahost create)\n", dir.c_str());
        return false;
    }
    return true;
}

// Milliseconds of the monotonic clock.
long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The node directories of drivers on the host.
std::vector<std::string> node_dirs(const std::string &dir)
{
    std::vector<std::string> out;
    std::string base = path_join(dir, DEVICE_NODE_DIR);
    for (const std::string &n : list_dir(base))
        out.push_back(path_join(base, n));
    return out;
}

// The process id of the driver running in a node directory, 0 when none runs.
int running_driver(const std::string &nodedir)
{
    std::string pid_path = path_join(nodedir, "pid");
    int fd = tree_open(pid_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    int pid = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char buf[32] = {0};
        if (read(fd, buf, sizeof buf - 1) > 0)
            pid = atoi(buf);
        if (pid <= 1)
            pid = -1;  // running, but its id is unreadable
    }
    close(fd);
    return pid;
}

// The driver stand-in's program.
std::string stand_in_program(const HostOptions &opt)
{
    return path_join(program_places(opt.programs).helpers, "q7a8d");
}

// Starts the driver stand-in detached from this process and waits for its
// nodes.  Returns 0 or -1 with err.
int start_driver(const std::string &dir, const HostOptions &opt, std::string &err)
{
    std::string prog = stand_in_program(opt);
    if (access(prog.c_str(), X_OK) != 0) {
        err = "no driver stand-in at " + prog;
        return -1;
    }
    std::string log = path_join(run_dir(dir), "q7a8d.log");
    int logfd = open_log_file(log, true);
    if (logfd < 0 && errno != ENOENT) {
        // Another user's log (root's, on a user's host, or the owner's
        // under root) is not written through: a new one takes its place.
        remove_path(log);
        logfd = open_log_file(log, true);
    }
    int p[2];
    if (logfd < 0 || pipe2(p, O_CLOEXEC) != 0) {
        if (logfd >= 0)
            close(logfd);
        err = "cannot start the driver stand-in";
        return -1;
    }
    pid_t child = fork();
    if (child < 0) {
        close(logfd);
        close(p[0]);
        close(p[1]);
        err = "fork failed";
        return -1;
    }
    if (child == 0) {
        // Detach twice: the stand-in belongs to no terminal and is nobody's child.
        setsid();
        if (fork() != 0)
            _exit(0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(logfd, 1);
        dup2(logfd, 2);
        int ready = dup(p[1]);  // without close-on-exec
        if (chdir("/") != 0) {
        }
        std::string fd = std::to_string(ready);
        std::string watch = std::to_string(opt.watch_pid);
        execl(prog.c_str(), "q7a8d", dir.c_str(), "--ready-fd", fd.c_str(), "--watch", watch.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(logfd);
    close(p[1]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string answer;
    long long until = now_ms() + 10000;
    for (;;) {
        long long left = until - now_ms();
        struct pollfd pf {
            p[0], POLLIN, 0
        };
        if (left <= 0 || poll(&pf, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[512];
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n <= 0)
            break;
        answer.append(buf, static_cast<size_t>(n));
    }
    close(p[0]);
    if (answer == "ok\n")
        return 0;
    err = answer;
    if (err.compare(0, 7, "error: ") == 0)
        err = err.substr(7);
    while (!err.empty() && err.back() == '\n')
        err.pop_back();
    if (err.empty())
        err = "the driver stand-in did not start (see " + log + ")";
    return -1;
}

// The identity of a file: device and inode.
struct FileId {
    dev_t dev;
    ino_t ino;
};

// The identity of the file at path (followed); false when it is missing.
bool file_id(const std::string &path, FileId &id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

// True when process pid runs the stand-in's program: its executable (as the
// system has it) is that file, or the file that stood at that path before a
// rebuild replaced it.
bool runs_stand_in(int pid, const std::string &prog)
{
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    char target[4096];
    ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    FileId a, b;
    if (file_id(exe, a) && file_id(prog, b) && a.dev == b.dev && a.ino == b.ino)
        return true;
    char real[4096];
    return realpath(prog.c_str(), real) && std::string(target) == std::string(real) + " (deleted)";
}

// True when process pid holds the file open.
bool holds_file(int pid, const FileId &file)
{
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    if (!d)
        return false;
    bool found = false;
    while (struct dirent *e = readdir(d)) {
        FileId id;
        if (e->d_name[0] != '.' && file_id(fds + "/" + e->d_name, id) && id.dev == file.dev && id.ino == file.ino) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

// True when process pid is proven, from the system, to be the stand-in of
// the node directory whose pid file is the given file.
bool is_stand_in_of(int pid, const std::string &prog, const FileId &pid_file)
{
    return pid > 1 && pid != getpid() && runs_stand_in(pid, prog) && holds_file(pid, pid_file);
}

// The processes proven to be the stand-in of a node directory, each as a
// process descriptor (which names that very process, not a later one with
// its number).  The pid file's text is not used.
std::vector<int> proven_stand_ins(const std::string &nodedir, const std::string &prog)
{
    std::vector<int> out;
    int fd = tree_open(path_join(nodedir, "pid"), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return out;
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular)
        return out;
    FileId pid_file{st.st_dev, st.st_ino};
    DIR *proc = opendir("/proc");
    if (!proc)
        return out;
    while (struct dirent *e = readdir(proc)) {
        int pid = atoi(e->d_name);
        if (pid <= 1 || !is_stand_in_of(pid, prog, pid_file))
            continue;
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0)
            continue;
        // Proven again once the descriptor is held: the process checked is
        // the one the descriptor names, unless it has already ended.
        struct pollfd p {
            pidfd, POLLIN, 0
        };
        if (is_stand_in_of(pid, prog, pid_file) && poll(&p, 1, 0) == 0)
            out.push_back(pidfd);
        else
            close(pidfd);
    }
    closedir(proc);
    return out;
}

// Sends a signal to a process descriptor and waits at most ms for the end.
bool signal_and_wait(int pidfd, int sig, int ms)
{
    if (syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) != 0)
        return errno == ESRCH;
    struct pollfd p {
        pidfd, POLLIN, 0
    };
    int rc;
    while ((rc = poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return rc > 0;
}

// Stops the driver of a node directory and removes what it left.  Only a
// process proven to be this tree's stand-in is signalled; one that cannot be
// proven sees its node directory go and ends by itself.
void stop_driver(const std::string &nodedir, const HostOptions &opt)
{
    for (int pidfd : proven_stand_ins(nodedir, stand_in_program(opt))) {
        if (!signal_and_wait(pidfd, SIGTERM, 5000))
            signal_and_wait(pidfd, SIGKILL, 2000);
        close(pidfd);
    }
    int lock = tree_open(path_join(nodedir, "pid"), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    remove_tree(nodedir);
    if (lock >= 0) {
        // A stand-in not proven ends within its housekeeping interval.
        long long until = now_ms() + 2000;
        while (flock(lock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && now_ms() < until)
            usleep(5000);
        close(lock);
    }
}

// Prints a file of the host, indented.
void print_indented(const std::string &path)
{
    std::string text;
    if (read_file(path, text) != 0)
        return;
    for (const std::string &line : split_lines(text))
        printf("  %s\n", line.c_str());
}

// The session file of a host: a demo running on the host holds it locked,
// with its process id in it.
std::string session_path(const std::string &dir)
{
    return path_join(run_dir(dir), "session");
}

// The process id of the demo session that holds the host: 0 when none
// does, -1 when one does whose id cannot be read.
int demo_session(const std::string &dir)
{
    int fd = open(session_path(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    int pid = 0;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char buf[32] = {0};
        if (read(fd, buf, sizeof buf - 1) > 0)
            pid = atoi(buf);
        if (pid <= 0)
            pid = -1;
    }
    close(fd);
    return pid;
}

// Takes the host for a demo session: locks its session file and writes this
// process's id into it (when the file is another user's, for instance root's
// on a user's host, the lock alone is taken).  Returns the descriptor (the
// lock lasts while it is open), or -1 with *holder set to the session that
// has the host (as demo_session gives it; 0 when the file cannot be had).
int take_session(const std::string &dir, int *holder)
{
    *holder = 0;
    bool writable = true;
    int fd = open(session_path(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0 && errno == EACCES) {
        writable = false;
        fd = open(session_path(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        int pid = demo_session(dir);
        *holder = pid != 0 ? pid : -1;
        return -1;
    }
    std::string id = std::to_string(getpid()) + "\n";
    if (writable && (ftruncate(fd, 0) != 0 || pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size()))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Gives the host back: the session file emptied (no id stays in it), the
// lock released.
void end_session(int fd)
{
    if (ftruncate(fd, 0) != 0) {
        // a file of another user keeps its text; it names no session unlocked
    }
    close(fd);
}

// How a session holding the host is named in a refusal.
std::string session_name(int pid)
{
    return pid > 0 ? "ruvahost demo, process " + std::to_string(pid) : "ruvahost demo";
}

}  // namespace

// True when a kernel change waits for a reboot.
bool host_reboot_pending(const std::string &dir)
{
    if (rebuild_flag_set(dir))
        return true;
    std::string booted;
    read_file(path_join(run_dir(dir), "kernel"), booted);
    return image_identity(path_join(dir, "stand/unix")) != booted;
}

// ruvahost boot.
int host_boot(const std::string &dir_arg, const HostOptions &opt)
{
    std::string dir;
    if (!open_host(dir_arg, dir))
        return 1;
    int session = opt.in_session ? 0 : demo_session(dir);
    if (session != 0) {
        fprintf(stderr, "ruvahost: %s is in use by a session (%s); end that first\n", dir_arg.c_str(),
                session_name(session).c_str());
        return 1;
    }
    for (const std::string &nd : node_dirs(dir))
        if (running_driver(nd) != 0) {
            fprintf(stderr, "ruvahost: %s is up; halt it first (or use reboot)\n", dir_arg.c_str());
            return 1;
        }
    for (const std::string &nd : node_dirs(dir))
        stop_driver(nd, opt);  // left by a driver that died
    restore_port_nodes(dir);
    std::string image = path_join(dir, "stand/unix");
    if (rebuild_flag_set(dir) || !path_exists(image)) {
        if (idbuild(dir, {}, true) != 0)
            fprintf(stderr, "ruvahost: the kernel rebuild failed; booting the previous kernel (messages in %s)\n",
                    path_join(dir, "etc/conf/cf.d/build.log").c_str());
        else
            printf("ruvahost: the kernel was rebuilt\n");
    }
    KernelInfo k;
    std::string err;
    if (read_kernel(image, k, err) != 0) {
        fprintf(stderr, "ruvahost: cannot boot: %s\n", err.c_str());
        return 1;
    }
    if (write_file(path_join(run_dir(dir), "kernel"), image_identity(image)) != 0 ||
        write_file(path_join(run_dir(dir), "up"), k.has_q7a8 ? "q7a8\n" : "none\n") != 0) {
        fprintf(stderr, "ruvahost: cannot write %s\n", run_dir(dir).c_str());
        return 1;
    }
    if (!k.has_q7a8) {
        printf("ruvahost: booted; the kernel holds no q7a8 driver\n");
        return 0;
    }
    if (start_driver(dir, opt, err) != 0) {
        fprintf(stderr, "ruvahost: booted, but the q7a8 driver did not load: %s\n", err.c_str());
        remove_path(path_join(run_dir(dir), "up"));
        return 1;
    }
    printf("ruvahost: booted; q7a8 loaded\n");
    print_indented(path_join(run_dir(dir), "q7a8d.status"));
    return 0;
}

// ruvahost halt.
int host_halt(const std::string &dir_arg, const HostOptions &opt)
{
    std::string dir;
    if (!open_host(dir_arg, dir))
        return 1;
    for (const std::string &nd : node_dirs(dir))
        stop_driver(nd, opt);
    restore_port_nodes(dir);
    remove_path(path_join(dir, DEVICE_NODE_DIR));
    remove_tree(path_join(dir, "dev/remote"));
    remove_path(path_join(run_dir(dir), "q7a8d.status"));
    remove_path(path_join(run_dir(dir), "up"));
    return 0;
}

// ruvahost status.
int host_status(const std::string &dir_arg)
{
    std::string dir;
    if (!open_host(dir_arg, dir))
        return 1;
    bool up = path_exists(path_join(run_dir(dir), "up"));
    std::string booted;
    read_file(path_join(run_dir(dir), "up"), booted);
    int driver = 0;
    for (const std::string &nd : node_dirs(dir))
        if (driver == 0)
            driver = running_driver(nd);
    // Booted with the driver, which has ended without a halt (its demo or
    // terminal went away): nothing of the host runs any more.
    bool stale = up && booted == "q7a8\n" && driver == 0;
    if (stale)
        printf("host %s: down (its q7a8 driver stand-in ended without a halt; see %s)\n", dir.c_str(),
               path_join(run_dir(dir), "q7a8d.log").c_str());
    else
        printf("host %s: %s\n", dir.c_str(), up ? "up" : "down");
    int session = demo_session(dir);
    if (session > 0)
        printf("session: ruvahost demo, process %d\n", session);
    bool pending = host_reboot_pending(dir);
    if (rebuild_flag_set(dir))
        printf("kernel: configuration changed since the last build; rebuilt at the next boot\n");
    else if (pending)
        printf("kernel: a new kernel waits for the next boot\n");
    std::string bstatus;
    read_file(path_join(dir, "etc/conf/cf.d/build.status"), bstatus);
    if (bstatus == "failed\n")
        printf("kernel: the last build failed (see %s)\n", path_join(dir, "etc/conf/cf.d/build.log").c_str());
    if (!up || stale)
        return 3;
    if (driver != 0) {
        printf("q7a8: loaded (process %d)\n", driver);
        print_indented(path_join(run_dir(dir), "q7a8d.status"));
    } else {
        printf("q7a8: not loaded (the booted kernel holds no q7a8 driver)\n");
    }
    return 0;
}

namespace {

// Set when the demo's terminal went away (SIGHUP) or it was told to end
// (SIGTERM): the program on the terminal is ended and the host halted.
volatile sig_atomic_t demo_ending = 0;

// Notes the end of the demo's terminal.
void note_demo_end(int)
{
    demo_ending = 1;
}

// Waits for a child; once the demo is ending, passes the hang-up on and
// kills it when it has not ended within two seconds.  Returns the status
// as waitpid gives it.
int wait_child(pid_t pid)
{
    int status = 0;
    bool passed_on = false;
    long long kill_at = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, demo_ending ? WNOHANG : 0);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return 0;
        if (!demo_ending)
            continue;
        if (!passed_on) {
            kill(pid, SIGHUP);
            passed_on = true;
            kill_at = now_ms() + 2000;
        } else if (now_ms() >= kill_at) {
            kill(pid, SIGKILL);
        }
        usleep(20000);
    }
}

// Runs a program with the terminal of this process and waits for it.
// Returns its exit status (128 + signal when a signal ended it), or -1.
// Not run_command: that one never hands a command the caller's terminal.
int run_on_terminal(const std::vector<std::string> &argv, const std::string &cwd)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    struct sigaction ign {
    }, old_int{}, old_quit{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGQUIT, &ign, &old_quit);
    pid_t pid = fork();
    if (pid == 0) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        signal(SIGHUP, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    int rc = -1;
    if (pid > 0) {
        int status = wait_child(pid);
        rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return rc;
}

// Asks a yes-or-no question and takes one key, as the programs' own
// questions do: y or Y is yes, n or N is no, other keys are ignored; Ctrl-C,
// Ctrl-D and the end of the input are no.  A terminal is read key by key
// without echo (keys typed before the question are dropped); other input
// byte by byte.
bool ask_yes(const char *question)
{
    printf("%s [y/n] ", question);
    fflush(stdout);
    struct termios saved;
    bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        struct termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    }
    bool yes = false;
    for (;;) {
        unsigned char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == 3 || c == 4)
            break;
        if (c == 'y' || c == 'Y' || c == 'n' || c == 'N') {
            yes = c == 'y' || c == 'Y';
            break;
        }
    }
    if (tty)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    printf("%s\n", yes ? "y" : "n");
    fflush(stdout);
    return yes;
}

// True when a port of the running host has a remote end.
bool has_remote_ends(const std::string &dir)
{
    std::string remote = path_join(dir, "dev/remote");
    return is_dir(remote) && !list_dir(remote).empty();
}

}  // namespace

// ruvahost demo.
int host_demo(const std::string &dir_arg, const HostOptions &opt)
{
    if (!isatty(STDIN_FILENO)) {
        fprintf(stderr,
                "ruvahost: demo: standard input is not a terminal; the demo runs ruvaadm on the terminal it "
                "is started from (run it in a terminal window)\n");
        return 1;
    }
    std::string dir = absolute_path(dir_arg);
    enter_tree(dir);
    ProgramPlaces places = program_places(opt.programs);
    std::string programs = places.helpers;
    std::string adm = opt.ruvaadm.empty() ? path_join(places.apps, "ruvaadm") : absolute_path(opt.ruvaadm);
    std::string term = opt.at386term.empty() ? path_join(places.tools, "at386term") : absolute_path(opt.at386term);
    for (const std::string &p : {adm, term})
        if (access(p.c_str(), X_OK) != 0) {
            fprintf(stderr, "ruvahost: demo: %s is not built\n", p.c_str());
            return 1;
        }
    if (!is_dir(run_dir(dir))) {
        CreateOptions c;
        c.installed = true;
        c.programs = programs;
        c.apps = places.apps;
        std::string err;
        Machine demo_machine = default_machine();
        demo_machine.real_lines = true;  // the demo's lines carry what their speed allows
        if (create_host(dir, c, err) != 0 || write_file(path_join(dir, "machine"), machine_text(demo_machine)) != 0) {
            fprintf(stderr, "ruvahost: demo: %s\n", err.empty() ? "cannot write the machine file" : err.c_str());
            return 1;
        }
        printf("ruvahost: made the demo host %s (driver installed, no board configured)\n", dir.c_str());
    }
    HostOptions boot_opt = opt;
    boot_opt.programs = programs;
    boot_opt.watch_pid = getpid();  // nothing outlives the demo
    boot_opt.in_session = true;
    // One session a host: a second demo, or a host booted by hand, is refused.
    int holder = 0;
    int session = take_session(dir, &holder);
    if (session < 0) {
        if (holder != 0)
            fprintf(stderr, "ruvahost: demo: %s is in use by a session (%s); end that first\n", dir_arg.c_str(),
                    session_name(holder).c_str());
        else
            fprintf(stderr, "ruvahost: demo: cannot take %s\n", session_path(dir).c_str());
        return 1;
    }
    for (const std::string &nd : node_dirs(dir))
        if (running_driver(nd) != 0) {
            fprintf(stderr, "ruvahost: demo: %s is up (booted by ruvahost boot); halt it first\n", dir_arg.c_str());
            end_session(session);
            return 1;
        }
    struct sigaction end {};
    end.sa_handler = note_demo_end;
    sigemptyset(&end.sa_mask);
    sigaction(SIGHUP, &end, nullptr);
    sigaction(SIGTERM, &end, nullptr);
    if (path_exists(path_join(run_dir(dir), "up")))
        host_halt(dir, boot_opt);  // left up by an earlier run whose driver has ended
    if (host_boot(dir, boot_opt) != 0) {
        end_session(session);
        return 1;
    }
    setenv("RUVA_ROOT", dir.c_str(), 1);
    if (has_remote_ends(dir))
        printf("ruvahost: remote ends of ports, for a terminal program: %s/dev/remote/\n", dir.c_str());
    printf("ruvahost: starting ruvaadm ...\n");
    fflush(stdout);
    sleep(1);
    int rc = 0;
    for (;;) {
        rc = run_on_terminal({term, "--", adm}, dir);
        if (demo_ending) {
            rc = 128 + SIGHUP;
            break;
        }
        if (!host_reboot_pending(dir))
            break;
        if (!ask_yes("ruvahost: the kernel of the demo host changed. Reboot the host now and run ruvaadm again?")) {
            printf("ruvahost: the host is halted; the next make demo boots it with the new kernel\n");
            break;
        }
        host_halt(dir, boot_opt);
        if (host_boot(dir, boot_opt) != 0) {
            rc = 1;
            break;
        }
    }
    host_halt(dir, boot_opt);
    end_session(session);
    return rc;
}

// Configures the driver on an installed host and builds the kernel.  It writes
// the descriptions itself: the stand-in must not trust the program's writer.
int host_configure(const std::string &dir, const Tunables &t, std::string &err)
{
    enter_tree(dir);
    std::string system, node = "q7a8\tq7a8\tc\t255\n";
    char buf[128];
    for (int b = 0; b < 4; b++) {
        if (t.boardType[b] == 0)
            continue;
        int itype = board_type_is_pci(t.boardType[b]) || t.boardType[b] >= 13 ? 4 : 1;
        snprintf(buf, sizeof buf, "q7a8\tY\t255\t7\t%d\t%d\t0\t0\t0\t0\t-1\n", itype, t.irq[b] == 2 ? 9 : t.irq[b]);
        system += buf;
        for (int p = 1; p <= board_port_count(t.boardType[b]); p++) {
            int minor = b * 8 + p - 1;
            snprintf(buf, sizeof buf, "q7a8\ttty%c1%d\tc\t%d\nq7a8\ttty%c1%d\tc\t%d\n", 'e' + b, p, minor, 'E' + b, p,
                     minor + 128);
            node += buf;
        }
    }
    if (system.empty())
        system = "q7a8\tY\t255\t7\t1\t0\t0\t0\t0\t0\t-1\n";
    if (write_file(path_join(dir, "etc/conf/sdevice.d/q7a8"), system) != 0 ||
        write_file(path_join(dir, "etc/conf/node.d/q7a8"), node) != 0 ||
        write_file(path_join(dir, "etc/conf/pack.d/q7a8/space.c"), space_c_text(t)) != 0) {
        err = "cannot write the driver configuration";
        return -1;
    }
    if (idresadd(dir, {"q7a8"}) != 0 || idmknod(dir, {}) != 0) {
        err = "idresadd or idmknod failed";
        return -1;
    }
    if (idbuild(dir, {}, true) != 0) {
        read_file(path_join(dir, "etc/conf/cf.d/build.log"), err);
        err = "the kernel build failed: " + err;
        return -1;
    }
    return 0;
}
