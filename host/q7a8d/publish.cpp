// Publishing: the node directory, its links, the status file, the removal.
#include "host/q7a8d/publish.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/q7a8d/driver_state.h"
#include "host/tree/confine.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/nodes.h"
#include "host/tree/paths.h"
#include "platform/device_wire.h"

// Takes the node directory and its lock.  Returns 0 or -1 with err.
int take_node_dir(std::string &err)
{
    // Each major gets its own directory, so drivers of different majors hold separate locks and
    // can run side by side.
    drv.nodedir = path_join(drv.root, std::string(DEVICE_NODE_DIR) + "/" + std::to_string(drv.major));
    if (make_dirs(drv.nodedir) != 0) {
        err = "cannot make " + drv.nodedir;
        return -1;
    }
    std::string pid = path_join(drv.nodedir, "pid");
    // Opened without O_TRUNC: until the lock is won the file may belong to a running driver, whose
    // pid must stay in it.
    drv.pid_fd = tree_open(pid, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
    struct stat st;
    // The lock is tried without waiting, so a second driver fails at once. It belongs to the open
    // descriptor, so the kernel drops it when its driver dies, even if unpublish never ran.
    if (drv.pid_fd < 0 || fstat(drv.pid_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        flock(drv.pid_fd, LOCK_EX | LOCK_NB) != 0) {
        if (drv.pid_fd >= 0)
            close(drv.pid_fd);
        drv.pid_fd = -1;
        err = "another driver runs on " + drv.nodedir;
        return -1;
    }
    // Whatever a driver that died left behind goes.
    for (const std::string &name : list_dir(drv.nodedir))
        if (name != "pid")
            remove_path(path_join(drv.nodedir, name));
    std::string text = std::to_string(getpid()) + "\n";
    // Emptied before the write, since a shorter pid would leave old digits behind: 678 written
    // over 12345 would leave a second line with 5.
    if (ftruncate(drv.pid_fd, 0) != 0 ||
        pwrite(drv.pid_fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        err = "cannot write " + pid;
        return -1;
    }
    // host_still_there compares this inode with the one it finds at the path later; rewriting the
    // text above does not change it.
    drv.pid_ino = st.st_ino;
    return 0;
}

// Publishes a symbolic link; remembered for removal.
int publish_link(const std::string &target, const std::string &path)
{
    std::string name;
    int dir = tree_open_parent(path, &name);
    if (dir < 0)
        return -1;
    // symlinkat fails on a name that exists, so an old link goes first. The result is ignored
    // because usually nothing is there; if something stays, symlinkat reports it.
    unlinkat(dir, name.c_str(), 0);
    int rc = symlinkat(target.c_str(), dir, name.c_str());
    close(dir);
    if (rc != 0)
        return -1;
    // Recorded only once the link exists, so unpublish never removes a path this call failed to
    // make.
    drv.published.push_back(path);
    return 0;
}

namespace {

// A port index as the status file names it: "board.port".
std::string port_name(int p)
{
    // Both numbers count from one: index 0 is "1.1", and index DRIVER_BOARD_PORTS, the first port
    // of the second board, is "2.1".
    return std::to_string(p / DRIVER_BOARD_PORTS + 1) + "." + std::to_string(p % DRIVER_BOARD_PORTS + 1);
}

}  // namespace

// Writes the status file: what each slot is and where the remote ends are.
void write_status()
{
    std::string s =
        "q7a8 major " + std::to_string(drv.major) + (drv.machine.real_lines ? ", real lines\n" : ", fast lines\n");
    for (const SlotState &st : drv.slots)
        s += "slot " + std::to_string(st.slot + 1) + " (tty" + slot_letter(st.slot) + "): " + st.why + "\n";
    // The list also holds the links of the port minors, so remote ends are picked by their
    // directory. The root is cut off to show the path as the simulated host sees it.
    for (const std::string &p : drv.published)
        if (p.find("/dev/remote/") != std::string::npos)
            s += "remote end " + p.substr(drv.root.size()) + "\n";
    for (int p = 0; p < DRIVER_PORTS; p++)
        if (drv.ports[p].garbled > 0)
            s += "port " + port_name(p) + " (tty" + slot_letter(p / DRIVER_BOARD_PORTS) + "1" +
                 std::to_string(p % DRIVER_BOARD_PORTS + 1) + "): " + std::to_string(drv.ports[p].garbled) +
                 " characters received garbled (another speed, size or parity at the far end)\n";
    for (int p = 0; p < DRIVER_PORTS; p++)
        if (drv.ports[p].remote_breaks > 0)
            s += "port " + port_name(p) + ": " + std::to_string(drv.ports[p].remote_breaks) +
                 " breaks sent to its remote end\n";
    for (const Endpoint &e : drv.ends)
        if (e.kind == EndKind::device)
            s += "device " + e.path + " behind port " + port_name(e.port) + (e.open ? "" : " (not open)") + "\n";
    write_file(path_join(drv.root, ".ruvahost/q7a8d.status"), s);
}

// True while the host tree and the watched process are still there.
bool host_still_there()
{
    struct stat st;
    int fd = tree_open(path_join(drv.nodedir, "pid"), O_PATH | O_NOFOLLOW);
    // A pid file that was removed, or replaced by another with a different inode, counts as a tree
    // that is gone.
    bool same = fd >= 0 && fstat(fd, &st) == 0 && st.st_ino == drv.pid_ino;
    if (fd >= 0)
        close(fd);
    if (!same)
        return false;
    // Signal 0 only asks whether the process exists. Only ESRCH means it is gone: EPERM comes from
    // a living process of another user. A watch_pid of 0 means nothing is watched.
    if (drv.watch_pid > 0 && kill(drv.watch_pid, 0) != 0 && errno == ESRCH)
        return false;
    return true;
}

// Removes everything the stand-in published, gives the nodes back and lets
// go of its lock.
void unpublish()
{
    restore_port_nodes(drv.root);
    for (const std::string &p : drv.published)
        remove_path(p);
    drv.published.clear();
    remove_path(path_join(drv.root, "dev/remote"));
    remove_path(path_join(drv.root, ".ruvahost/q7a8d.status"));
    for (Endpoint &e : drv.ends)
        if (e.fd >= 0)
            close(e.fd);
    drv.ends.clear();
    for (int &c : drv.clients)
        if (c >= 0) {
            close(c);
            c = -1;
        }
    if (drv.listen_fd >= 0)
        close(drv.listen_fd);
    drv.listen_fd = -1;
    // A negative descriptor means this driver does not hold the lock, so the directory may be
    // another driver's and is left alone. The close comes last because it releases the lock.
    if (drv.pid_fd >= 0) {
        remove_path(path_join(drv.nodedir, "pid"));
        remove_path(drv.nodedir);
        close(drv.pid_fd);
        drv.pid_fd = -1;
    }
}
