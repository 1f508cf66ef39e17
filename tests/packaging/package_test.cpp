// The Debian package: two make deb runs in two build trees give the same
// bytes, which lintian takes without an error or a warning; dpkg -i installs it, the installed
// ruvahost lays out, boots and halts a host and the installed ruvaadm runs
// on it to its main menu and out, and dpkg -r removes it leaving nothing.
// Needs root and dpkg; one test run at a time on a machine holds the
// package (a lock), and a ruva package installed by anyone else is left
// alone (the test is skipped).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/packaging/run_tools.h"

namespace {

const char PACKAGE[] = "ruva";
const char LOCK[] = "/run/ruva-package-test.lock";  // in a directory only root can write

// The dpkg status of the package ("" when dpkg does not know it).
std::string package_status()
{
    RunResult r = run({"dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE});
    return r.status == 0 ? r.out : "";
}

class Package : public E2eTest {
protected:
    std::string workdir;
    int lock_fd = -1;
    bool installed_here = false;

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "installing a package needs root";
        for (const char *tool : {"dpkg", "dpkg-deb", "dpkg-query", "dpkg-shlibdeps", "make"})
            if (!have_program(tool))
                GTEST_SKIP() << "no " << tool;
        lock_fd = open(LOCK, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ASSERT_GE(lock_fd, 0) << LOCK;
        ASSERT_EQ(flock(lock_fd, LOCK_EX), 0);
        std::string status = package_status();
        if (!status.empty() && status != "not-installed")
            GTEST_SKIP() << "a " << PACKAGE << " package is on this machine already (" << status
                         << "); not touching it";
        workdir = make_temp_dir("deb");
        ASSERT_FALSE(workdir.empty());
    }

    void TearDown() override
    {
        // A host a failed run left up goes down before it is removed.
        if (!host.root.empty() && access("/usr/bin/ruvahost", X_OK) == 0)
            run({"/usr/bin/ruvahost", "halt", host.root});
        E2eTest::TearDown();
        if (installed_here && !package_status().empty())
            run({"dpkg", "--purge", PACKAGE});
        remove_temp_dir(workdir);
        if (lock_fd >= 0)
            close(lock_fd);
    }
};

// The packages make deb left in dir.
std::vector<std::string> debs_in(const std::string &dir)
{
    std::vector<std::string> debs;
    for (const std::string &f : files_under(dir))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".deb") == 0)
            debs.push_back(dir + "/" + f);
    return debs;
}

// The whole contents of a file ("" when it cannot be read).
std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The error and warning lines of a lintian report.
std::string lintian_faults(const std::string &report)
{
    std::string faults;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 3, "E: ") == 0 || line.compare(0, 3, "W: ") == 0)
            faults += line + "\n";
    return faults;
}

TEST_F(Package, TwoBuildsOfTheSameTreeGiveTheSameLintianCleanPackage)
{
    if (!have_program("lintian"))
        GTEST_SKIP() << "no lintian (Debian package lintian)";
    // Two build trees of their own, as two machines would have them.
    std::string debs[2];
    for (int i = 0; i < 2; i++) {
        std::string n = std::to_string(i + 1);
        RunResult deb = run_make({"deb", "DEB_BUILD=" + workdir + "/build" + n, "DEBDIR=" + workdir + "/out" + n});
        ASSERT_EQ(deb.status, 0) << deb.out << deb.err;
        std::vector<std::string> found = debs_in(workdir + "/out" + n);
        ASSERT_EQ(found.size(), 1u) << deb.out;
        debs[i] = found[0];
    }
    std::string first = file_bytes(debs[0]);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == file_bytes(debs[1])) << debs[0] << " and " << debs[1] << " differ";

    RunResult lint = run({"lintian", "-EvIL", "+pedantic", debs[0]});
    EXPECT_EQ(lintian_faults(lint.out + lint.err), "") << lint.out << lint.err;
    EXPECT_NE(lint.status, -1);

    // What lintian accepts without a word: the maintainer is a setting, the
    // hardening flags are in the programs (InstallsRunsAndRemovesCleanly), the documentation is there.
    RunResult fields = run({"dpkg-deb", "-f", debs[0], "Maintainer"});
    EXPECT_EQ(fields.out, "RUVA Velmora packaging team <packaging@ruva-velmora.org>\n");
    RunResult other = run_make({"deb", "DEB_BUILD=" + workdir + "/build1", "DEBDIR=" + workdir + "/out3",
                                "MAINTAINER=Jo Admin <jo@example.org>"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(run({"dpkg-deb", "-f", workdir + "/out3/" + debs[0].substr(debs[0].rfind('/') + 1), "Maintainer"}).out,
              "Jo Admin <jo@example.org>\n");
    RunResult contents = run({"dpkg-deb", "-c", debs[0]});
    for (const char *f : {"./usr/share/doc/ruva/copyright", "./usr/share/doc/ruva/changelog.gz"})
        EXPECT_NE(contents.out.find(f), std::string::npos) << f << " is not in the package";
}

TEST_F(Package, InstallsRunsAndRemovesCleanly)
{
    RunResult deb = run_make({"deb", "DEB_BUILD=" + workdir + "/build", "DEBDIR=" + workdir});
    ASSERT_EQ(deb.status, 0) << deb.out << deb.err;
    std::vector<std::string> debs = debs_in(workdir);
    ASSERT_EQ(debs.size(), 1u) << deb.out;
    RunResult fields = run({"dpkg-deb", "-f", debs[0], "Package", "Depends"});
    EXPECT_NE(fields.out.find("Package: ruva"), std::string::npos) << fields.out;
    for (const char *dep : {"libc6", "libstdc++6", "libvterm0", "gcc", "libc6-dev"})
        EXPECT_NE(fields.out.find(dep), std::string::npos) << "Depends lacks " << dep << ": " << fields.out;

    installed_here = true;
    RunResult in = run({"dpkg", "-i", debs[0]});
    ASSERT_EQ(in.status, 0) << in.out << in.err;
    ASSERT_EQ(package_status(), "installed");
    RunResult list = run({"dpkg-query", "-L", PACKAGE});
    std::vector<std::string> files;
    for (const std::string &p : lines_after(list.out, "/")) {
        std::string path = "/" + p;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            files.push_back(path);
    }
    for (const char *f :
         {"/usr/sbin/ruvaadm", "/usr/sbin/ruvainst", "/usr/sbin/ruvadiag", "/usr/bin/ruvahost", "/usr/bin/at386term",
          "/usr/lib/ruva/q7a8d", "/usr/lib/ruva/idtool", "/usr/lib/ruva/Driver.o", "/usr/share/man/man8/ruvaadm.8.gz",
          "/usr/share/man/man8/ruvadiag.8.gz", "/usr/share/man/man1/ruvahost.1.gz"})
        EXPECT_NE(std::find(files.begin(), files.end(), f), files.end()) << f << " is not in the package";
    // The programs as installed: hardened and stripped.
    for (const char *program : INSTALLED_PROGRAMS)
        EXPECT_EQ(hardening_faults(std::string("/usr/") + program), "") << program;

    // A fresh host from the installed files, the installed ruvaadm on it.
    host.dir = make_temp_dir("deb-host");
    ASSERT_FALSE(host.dir.empty());
    host.root = host.dir + "/root";
    RunResult create = run({"/usr/bin/ruvahost", "create", host.root, "--installed"});
    ASSERT_EQ(create.status, 0) << create.out << create.err;
    RunResult boot = run({"/usr/bin/ruvahost", "boot", host.root, "--watch", std::to_string(getpid())});
    ASSERT_EQ(boot.status, 0) << boot.out << boot.err;
    SessionOptions adm = ruvaadm_options();
    adm.program = "/usr/sbin/ruvaadm";
    ASSERT_TRUE(start_program(adm));
    EXPECT_TRUE(wait_screen_text(app, "RUVA Velmora Family Administration Utility"));
    EXPECT_TRUE(wait_screen_text(app, "MAIN MENU"));
    EXPECT_TRUE(wait_screen_text(app, " Basic configuration "));
    type_key(app, keys::esc);
    ASSERT_TRUE(wait_exit(app));
    EXPECT_EQ(app.exit_status, 0);
    // The installed ruvadiag reads the same host: no board configured yet.
    RunResult diag = run({"/usr/sbin/ruvadiag", "--version"});
    EXPECT_EQ(diag.status, 0) << diag.err;
    EXPECT_EQ(diag.out, "ruvadiag " RUVA_VERSION "\n");
    diag = run({"/usr/sbin/ruvadiag", "status"}, {"RUVA_ROOT=" + host.root});
    EXPECT_EQ(diag.status, 2);
    EXPECT_EQ(diag.err, "ruvadiag: status: no board is configured\n");
    RunResult halt = run({"/usr/bin/ruvahost", "halt", host.root});
    EXPECT_EQ(halt.status, 0) << halt.err;
    EXPECT_EQ(run({"/usr/bin/ruvahost", "status", host.root}).status, 3);

    RunResult rm = run({"dpkg", "-r", PACKAGE});
    ASSERT_EQ(rm.status, 0) << rm.out << rm.err;
    std::string after = package_status();
    EXPECT_TRUE(after.empty() || after == "not-installed") << after;
    for (const std::string &f : files)
        EXPECT_NE(access(f.c_str(), F_OK), 0) << f << " stayed";
    EXPECT_NE(access("/usr/lib/ruva", F_OK), 0) << "/usr/lib/ruva stayed";
}

}  // namespace
