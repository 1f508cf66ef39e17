// Test hosts: the fixture and small helpers shared by the host tests.
#include "host_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include "host/ruvahost/create.h"
#include "host/ruvahost/hostctl.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/paths.h"
#include "platform/command.h"
#include "tests/support/host_configure.h"

// Makes the temporary directory and a fake administration utility.
void HostTest::SetUp()
{
    std::string tmpl = testing::TempDir() + "ruva-host-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    base = name.data();
    dir = base + "/host";
    apps = base + "/apps";
    ASSERT_EQ(make_dirs(apps), 0);
    ASSERT_EQ(write_file(apps + "/ruvaadm", "#!/bin/sh\necho ruvaadm\n", 0755), 0);
    ASSERT_EQ(write_file(apps + "/ruvainst", "#!/bin/sh\necho ruvainst\n", 0755), 0);
}

// Halts the host when it is up and removes everything.
void HostTest::TearDown()
{
    if (is_dir(path_join(dir, ".ruvahost")))
        halt();
    remove_tree(base);
    unsetenv("RUVA_ROOT");
}

// Lays out the host.
void HostTest::create(bool installed)
{
    CreateOptions o;
    o.installed = installed;
    o.programs = RUVAHOST_DIR;
    o.apps = apps;
    std::string err;
    ASSERT_EQ(create_host(dir, o, err), 0) << err;
    setenv("RUVA_ROOT", dir.c_str(), 1);
}

// Configures boards, builds the kernel and boots.
void HostTest::configure_and_boot(const Tunables &t)
{
    std::string err;
    ASSERT_EQ(host_configure(dir, t, err), 0) << err;
    ASSERT_EQ(boot(), 0);
}

// Boots a host on a machine file of the test's own, board 1 configured.
void HostTest::boot_with_machine(const std::string &text)
{
    create(true);
    ASSERT_EQ(write_file(at("machine"), text), 0);
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    ASSERT_EQ(boot(), 0);
}

// Boots the host.
int HostTest::boot()
{
    HostOptions h;
    h.watch_pid = getpid();
    h.programs = RUVAHOST_DIR;
    return host_boot(dir, h);
}

// Halts the host.
int HostTest::halt()
{
    HostOptions h;
    h.programs = RUVAHOST_DIR;
    return host_halt(dir, h);
}

// Runs an installed idtool.
int HostTest::tool(const std::string &name, const std::vector<std::string> &args, const std::string &cwd,
                   std::string &out)
{
    CommandSpec c;
    c.argv = {at("etc/conf/bin/" + name)};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.out = base + "/tool.out";
    c.err = "&1";
    c.cwd = cwd;
    int rc = run_command(c);
    read_file(c.out, out);
    return rc;
}

// A path inside the host tree.
std::string HostTest::at(const std::string &rel) const
{
    return path_join(dir, rel);
}

// Tunables with an ISA Q7A8 board in slot 1.
Tunables isa_slot1()
{
    Tunables t = default_tunables();
    t.boardType[0] = 1;
    t.baseAddr[0] = 0x180;
    t.irq[0] = 5;
    return t;
}

// Reads until n bytes came or ms passed.
std::string read_for(int fd, size_t n, int ms)
{
    std::string got;
    while (got.size() < n) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        if (poll(&p, 1, ms) <= 0)
            break;
        char buf[4096];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k <= 0)
            break;
        got.append(buf, static_cast<size_t>(k));
    }
    return got;
}

// Writes all of text.
void write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EAGAIN) {
            struct pollfd p {
                fd, POLLOUT, 0
            };
            poll(&p, 1, 1000);
            continue;
        }
        ASSERT_GT(w, 0);
        done += static_cast<size_t>(w);
    }
}

// The process id of the running driver of the host.
int driver_pid(const std::string &dir)
{
    std::string base = path_join(dir, ".ruvahost/dev");
    for (const std::string &n : list_dir(base)) {
        std::string pid = path_join(base, n + "/pid");
        int fd = open(pid.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        int id = 0;
        if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
            char buf[32] = {0};
            if (read(fd, buf, sizeof buf - 1) > 0)
                id = atoi(buf);
        }
        close(fd);
        if (id > 0)
            return id;
    }
    return 0;
}

// True once the process is gone (or a zombie) within ms.
bool process_ends(int pid, int ms)
{
    for (int waited = 0; waited <= ms; waited += 10) {
        std::string stat;
        if (read_file("/proc/" + std::to_string(pid) + "/stat", stat, 4096) != 0)
            return true;
        size_t paren = stat.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z')
            return true;
        usleep(10000);
    }
    return false;
}
