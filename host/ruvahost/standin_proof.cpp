// Proof of the driver stand-in's processes: which processes the system shows
// to be the stand-in of a node directory, and signalling them through process
// descriptors.
#include "host/ruvahost/standin_proof.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/tree/confine.h"
#include "host/tree/paths.h"

namespace {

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

}  // namespace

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
