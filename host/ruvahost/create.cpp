// Host tree: the directories and files of a fresh simulated host, and the
// installed state of the driver package.
#include "host/ruvahost/create.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/idtools/idbuild.h"
#include "host/idtools/idinstall.h"
#include "host/idtools/idmknod.h"
#include "host/tree/confine.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/kernel.h"
#include "host/tree/machine.h"
#include "host/tree/paths.h"
#include "host/tree/places.h"
#include "platform/user.h"

// Turns a directory into the root of a simulated host and, when asked, installs the driver package
// in it. create_host finds the helper programs, has prepare_dir check the target, makes the
// directories and their modes, then writes the fixed texts and copies the programs.
// install_package runs last, because it works on the tree and the unpacked package the earlier
// steps leave behind. The first failure ends the work with -1 and a message in err. What was made
// by then stays, so a second try in the same directory is refused as not empty once it holds
// anything.
const char HOST_INITTAB[] =
    "ap::sysinit:/sbin/autopush -f /etc/ap/chan.ap\n"
    "ak::sysinit:/sbin/wsinit 1>/etc/wsinit.err 2>&1\n"
    "bchk::sysinit:/sbin/bcheckrc </dev/console >/dev/sysmsg 2>&1\n"
    "is:2:initdefault:\n"
    "r0:0:wait:/sbin/rc0 off 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r1:1:wait:/sbin/rc1 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r2:23:wait:/sbin/rc2 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r3:3:wait:/sbin/rc3 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r5:5:wait:/sbin/rc0 firm 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r6:6:wait:/sbin/rc6 reboot 1> /dev/sysmsg 2>&1 </dev/console\n"
    "sd:0:wait:/sbin/uadmin 2 0 >/dev/sysmsg 2>&1 </dev/console\n"
    "rb:6:wait:/sbin/uadmin 2 1 >/dev/sysmsg 2>&1 </dev/console\n"
    "li:23:wait:/usr/bin/ln /dev/systty /dev/syscon >/dev/null 2>&1\n"
    "sc:234:respawn:/usr/lib/saf/sac -t 300\n"
    "co:12345:respawn:/usr/lib/saf/ttymon -g -v -p \"Console Login: \" -d /dev/console -l console\n"
    "01:23:off:/etc/getty tty00 9600\n";

// Repeats the lines of HOST_INITTAB except r5, r6, sd, rb, li and 01. A change to a shared line
// has to be made in both texts to keep them alike.
const char HOST_INIT_KERNEL[] =
    "ap::sysinit:/sbin/autopush -f /etc/ap/chan.ap\n"
    "ak::sysinit:/sbin/wsinit 1>/etc/wsinit.err 2>&1\n"
    "bchk::sysinit:/sbin/bcheckrc </dev/console >/dev/sysmsg 2>&1\n"
    "is:2:initdefault:\n"
    "r0:0:wait:/sbin/rc0 off 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r1:1:wait:/sbin/rc1 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r2:23:wait:/sbin/rc2 1> /dev/sysmsg 2>&1 </dev/console\n"
    "r3:3:wait:/sbin/rc3 1> /dev/sysmsg 2>&1 </dev/console\n"
    "sc:234:respawn:/usr/lib/saf/sac -t 300\n"
    "co:12345:respawn:/usr/lib/saf/ttymon -g -v -p \"Console Login: \" -d /dev/console -l console\n";

// The last field of an entry names the one tried next, so each label used there must exist. The
// plain speeds run from 38400 down to 300 and back to 38400, the H entries form a ring of three,
// 2400NP and 1200NP name each other, and 9600NP, console and contty name themselves.
const char HOST_TTYDEFS[] =
    "# VERSION=1\n"
    "# label:initial flags:final flags:autobaud:next label\n"
    "38400:38400 hupcl:38400 hupcl::19200\n"
    "19200:19200 hupcl:19200 hupcl::9600\n"
    "9600:9600 hupcl:9600 hupcl::4800\n"
    "4800:4800 hupcl:4800 hupcl::2400\n"
    "2400:2400 hupcl:2400 hupcl::1200\n"
    "1200:1200 hupcl:1200 hupcl::300\n"
    "300:300 hupcl:300 hupcl::38400\n"
    "\n"
    "38400H:38400 hupcl crtscts:38400 hupcl crtscts::19200H\n"
    "19200H:19200 hupcl crtscts:19200 hupcl crtscts::9600H\n"
    "9600H:9600 hupcl crtscts:9600 hupcl crtscts::38400H\n"
    "9600NP:9600 hupcl -parenb cs8:9600 sane -parenb cs8 hupcl::9600NP\n"
    "2400NP:2400 hupcl -parenb cs8:2400 sane -parenb cs8 hupcl::1200NP\n"
    "1200NP:1200 hupcl -parenb cs8:1200 sane -parenb cs8 hupcl::2400NP\n"
    "console:9600 hupcl opost onlcr:9600::console\n"
    "contty:9600 hupcl opost onlcr:9600 sane::contty\n";

// install_package writes this text again with one more line behind it, so it must end in a
// newline. A minor of -1 stands for all minors of the major.
const char HOST_CHAN_AP[] =
    "# autopush configuration: major minor last-minor modules\n"
    "  1\t0\t0\tldterm\tttcompat\n"
    "  3\t-1\t0\tldterm\tttcompat\n"
    "  8\t0\t1\tldterm\tttcompat\n";

namespace {

// The directories of a fresh host.
const char *const host_dirs[] = {
    "etc/conf/bin",       "etc/conf/pack.d", "etc/conf/mdevice.d",
    "etc/conf/sdevice.d", "etc/conf/node.d", "etc/conf/init.d",
    "etc/conf/cf.d",      "etc/ap",          "dev",
    "tmp/ruva/q7a8",      "usr/bin",         "stand",
    "var/log/ruva",       ".ruvahost",
};

// The idtools, all one program.
const char *const idtool_names[] = {"idinstall", "idmknod", "idresadd", "idbuild", "idrebuild"};

// Why a directory could not be made, from mkdir's errno: a directory that
// takes no new entries (/proc, /sys) answers ENOENT although it is there.
std::string why_not_made(const std::string &dir, int err)
{
    // Cuts off the last component: "/proc/x" gives "/proc", while "/x" gives an empty string,
    // which means the root.
    std::string parent = dir.substr(0, dir.rfind('/'));
    if (parent.empty())
        parent.assign(1, '/');  // not = "/": GCC 12 at -O3 warns falsely on that
    if (err == ENOENT && is_dir(parent))
        return parent + " takes no new directories (it is not an ordinary file system)";
    return strerror(err);
}

// Checks that dir is missing or an empty directory, and makes it.
int prepare_dir(const std::string &dir, std::string &err)
{
    // lstat does not follow a link, so a symbolic link is refused below even when it points to an
    // empty directory.
    struct stat st;
    if (lstat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            err = dir + " exists and is not a directory";
            return -1;
        }
        if (!list_dir(dir).empty()) {
            err = dir + " is not empty";
            return -1;
        }
        return 0;
    }
    // Any lstat failure leads here, not just a missing name; make_dirs then meets the real
    // obstacle, and its errno picks the message. No call that changes errno may come between the
    // two.
    if (make_dirs(dir) != 0) {
        err = "cannot make " + dir + ": " + why_not_made(dir, errno);
        return -1;
    }
    return 0;
}

// Takes the write permission of group and others from a directory.
int only_owner_writes(const std::string &dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return -1;
    // 022 is the write bit of group and of others. The mask 07755 drops just these two and keeps
    // the set-id and sticky bits: 0775 becomes 0755 and 02777 becomes 02755. A directory with
    // neither bit set is left alone, without a chmod.
    return (st.st_mode & 022) == 0 ? 0 : chmod(dir.c_str(), st.st_mode & 07755);
}

// Makes the user who lays out the host its super-user: the record the
// programs read (platform/user.h).  The tree and its run-time directory are
// made writable by their owner only, as the programs require of them.
int write_superuser(const std::string &dir, std::string &err)
{
    std::string run = path_join(dir, SIMULATED_RUN_DIR);
    // The two directories are narrowed before the record is written, and a failure of either
    // leaves it unwritten. The record is the effective user id in decimal with a newline, such as
    // "1000\n".
    if (only_owner_writes(dir) != 0 || only_owner_writes(run) != 0 ||
        write_file(path_join(run, SIMULATED_SUPERUSER), std::to_string(geteuid()) + "\n", 0644) != 0) {
        err = "cannot write " + path_join(run, SIMULATED_SUPERUSER);
        return -1;
    }
    return 0;
}

// Makes other a hard link to first, a file of the same directory.
int link_beside(const std::string &first, const std::string &other)
{
    std::string from, to;
    int dir = tree_open_parent(first, &from);
    if (dir < 0)
        return -1;
    // linkat gets both names relative to the one open directory. A name with another parent has to
    // fail here, or the link would appear beside first instead of where the caller asked.
    int rc = other.substr(0, other.rfind('/')) == first.substr(0, first.rfind('/')) ? 0 : -1;
    to = other.substr(other.rfind('/') + 1);
    if (rc == 0)
        rc = linkat(dir, from.c_str(), dir, to.c_str(), 0);
    close(dir);
    return rc;
}

// Puts the package into the host as a first installation would: the
// descriptions written in the package directory, idinstall -a -k, the
// utility copied, space.c with no board, the nodes, the autopush entry and a
// built kernel.
int install_package(const std::string &dir, std::string &err)
{
    std::string pkg = path_join(dir, "tmp/ruva/q7a8");
    // The three descriptions must be in the package directory before idinstall runs, as it is
    // pointed at that directory.
    if (write_file(path_join(pkg, "Master"), "q7a8\tIp\tiSHcf\tq7a8\t0\t0\t0\t256\t-1\n") != 0 ||
        write_file(path_join(pkg, "System"), "q7a8\tY\t255\t7\t1\t0\t0\t0\t0\t0\n") != 0 ||
        write_file(path_join(pkg, "Node"), "q7a8\tq7a8\tc\t255\n") != 0) {
        err = "cannot write the package descriptions";
        return -1;
    }
    if (idinstall(dir, {"-a", "-k", "q7a8"}, pkg) != 0) {
        err = "idinstall failed";
        return -1;
    }
    std::string pack = path_join(dir, "etc/conf/pack.d/q7a8");
    std::string adm = path_join(dir, "tmp/ruva/ruvaadm");
    // ruvaadm is optional: create_host only prints a note when it is not built, so its absence is
    // no error here. The copies follow idinstall because pack.d/q7a8 is not one of host_dirs and
    // is not made by this function.
    if (path_exists(adm) && (copy_file(adm, path_join(pack, "ruvaadm"), 0755) != 0 ||
                             copy_file(adm, path_join(dir, "usr/bin/ruvaadm"), 0755) != 0)) {
        err = "cannot copy ruvaadm";
        return -1;
    }
    if (write_file(path_join(pack, "space.c"), space_c_text(default_tunables())) != 0) {
        err = "cannot write the driver configuration";
        return -1;
    }
    if (idmknod(dir, {}) != 0) {
        err = "idmknod failed";
        return -1;
    }
    // Builds the whole file from the constant instead of adding to what is on disk, so the
    // driver's line appears once. The major is FIRST_MAJOR, with the same modules as the other
    // lines.
    std::string chan = std::string(HOST_CHAN_AP) + "  " + std::to_string(FIRST_MAJOR) + "\t-1\t0\tldterm\tttcompat\n";
    if (write_file(path_join(dir, "etc/ap/chan.ap"), chan) != 0) {
        err = "cannot write /etc/ap/chan.ap";
        return -1;
    }
    // The build comes after space.c and the descriptions are in place, so that it works on the
    // finished configuration.
    if (idbuild(dir, {}, true) != 0) {
        // The text of the build log goes into err, so the caller's message shows the cause itself.
        std::string log;
        read_file(path_join(dir, "etc/conf/cf.d/build.log"), log);
        err = "the kernel build failed:\n" + log;
        return -1;
    }
    return 0;
}

}  // namespace

// Lays out a fresh host in dir.
int create_host(const std::string &dir_arg, const CreateOptions &opt, std::string &err)
{
    std::string dir = absolute_path(dir_arg);
    // The root of the real system is never accepted, however it was spelled, as the test is on the
    // absolute path.
    if (dir.empty() || dir == "/") {
        err = "refusing to lay out a host at " + dir_arg;
        return -1;
    }
    ProgramPlaces places = program_places(opt.programs);
    std::string programs = places.helpers;
    std::string apps = opt.apps.empty() ? places.apps : opt.apps;
    std::string driver = path_join(programs, "Driver.o");
    std::string idtool = path_join(programs, "idtool");
    // Tested before prepare_dir, so that a missing helper leaves no half-made host behind.
    if (!path_exists(driver) || !path_exists(idtool)) {
        err = "the stand-in's files (Driver.o, idtool) are not in " + programs + ": build the target ruvahost";
        return -1;
    }
    if (prepare_dir(dir, err) != 0)
        return -1;
    // Comes once dir is known to exist and before anything is made below it.
    enter_tree(dir);
    for (const char *d : host_dirs)
        if (make_dirs(path_join(dir, d)) != 0) {
            err = "cannot make " + path_join(dir, d);
            return -1;
        }
    // O_NOFOLLOW and O_DIRECTORY make the open fail on a symbolic link or a plain file, and fchmod
    // then acts on the very directory that was opened.
    int tmp = tree_open(path_join(dir, "tmp"), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // fchmod is not subject to the umask, so the mode is exactly 01777: everyone may create files,
    // and the sticky bit keeps users from removing each other's.
    bool opened = tmp >= 0 && fchmod(tmp, 01777) == 0;
    if (tmp >= 0)
        close(tmp);
    if (!opened) {
        err = "cannot open up " + path_join(dir, "tmp");
        return -1;
    }
    // The port test's reports: only the host's super-user writes there,
    // whatever the umask.
    int reports = tree_open(path_join(dir, "var/log/ruva"), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    bool closed = reports >= 0 && fchmod(reports, 0755) == 0;
    if (reports >= 0)
        close(reports);
    if (!closed) {
        err = "cannot set the mode of " + path_join(dir, "var/log/ruva");
        return -1;
    }
    // Must follow the directory loop, since it changes the mode of the run-time directory and
    // writes into it.
    if (!opt.owner_not_root && write_superuser(dir, err) != 0)
        return -1;
    // A path relative to the host's root and its contents. The text is a std::string because that
    // of the machine file is made at run time.
    struct FileText {
        const char *path;
        std::string text;
    };
    const FileText files[] = {
        {"etc/inittab", HOST_INITTAB},    {"etc/conf/init.d/kernel", HOST_INIT_KERNEL}, {"etc/ttydefs", HOST_TTYDEFS},
        {"etc/ap/chan.ap", HOST_CHAN_AP}, {"machine", machine_text(default_machine())},
    };
    for (const FileText &f : files)
        if (write_file(path_join(dir, f.path), f.text) != 0) {
            err = "cannot write " + path_join(dir, f.path);
            return -1;
        }
    // The idtools: one copy of the program, linked under every name.
    std::string bin = path_join(dir, "etc/conf/bin");
    if (copy_file(idtool, path_join(bin, idtool_names[0]), 0755) != 0) {
        err = "cannot copy the idtools";
        return -1;
    }
    // Starts at 1 because name 0 is the copy just made, which the others link to.
    for (size_t i = 1; i < sizeof idtool_names / sizeof idtool_names[0]; i++) {
        std::string first = path_join(bin, idtool_names[0]), other = path_join(bin, idtool_names[i]);
        // Where the hard link fails, for instance on a file system without them, a full copy takes
        // its place; only when both fail is the host given up.
        if (link_beside(first, other) != 0 && copy_file(first, other, 0755) != 0) {
            err = "cannot copy the idtools";
            return -1;
        }
    }
    // The unpacked driver package.
    if (copy_file(driver, path_join(dir, "tmp/ruva/q7a8/Driver.o"), 0644) != 0) {
        err = "cannot copy Driver.o";
        return -1;
    }
    for (const char *prog : {"ruvaadm", "ruvainst"}) {
        std::string from = path_join(apps, prog);
        // A program that is not built costs a note and is skipped, unlike Driver.o and idtool,
        // without which nothing is laid out.
        if (!path_exists(from)) {
            fprintf(stderr, "ruvahost: note: %s is not built; the package has no %s\n", from.c_str(), prog);
            continue;
        }
        if (copy_file(from, path_join(dir, std::string("tmp/ruva/") + prog), 0755) != 0) {
            err = "cannot copy " + from;
            return -1;
        }
    }
    // Last, because it needs the directories, the idtools and the unpacked package made above.
    if (opt.installed && install_package(dir, err) != 0)
        return -1;
    return 0;
}
