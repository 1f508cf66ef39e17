// make install into a temporary DESTDIR: the files and their modes, the
// installed ruvahost finding its helpers from its own place, every manual
// page rendered by man without a warning and naming what the programs have,
// the examples of ruvahost(1) run as written by an ordinary user, and make
// uninstall removing exactly what was installed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/packaging/run_tools.h"

namespace {

// What make install puts under PREFIX, with the modes.
struct Installed {
    // Relative to PREFIX and without a leading slash, because installed() and the expected set put
    // their own prefix before it.
    const char *path;
    int mode;
};
const Installed INSTALLED[] = {
    {"sbin/ruvaadm", 0755},
    {"sbin/ruvainst", 0755},
    {"sbin/ruvadiag", 0755},
    {"sbin/ruvaconf", 0755},
    {"bin/ruvahost", 0755},
    {"bin/at386term", 0755},
    {"lib/ruva/idtool", 0755},
    {"lib/ruva/q7a8d", 0755},
    {"lib/ruva/Driver.o", 0644},
    {"share/man/man8/ruvaadm.8", 0644},
    {"share/man/man8/ruvainst.8", 0644},
    {"share/man/man8/ruvadiag.8", 0644},
    {"share/man/man1/ruvahost.1", 0644},
    {"share/man/man1/at386term.1", 0644},
    {"share/man/man8/ruvaconf.8", 0644},
    {"share/ruva/ruvaconf.schema.json", 0644},
    {"share/ansible/plugins/modules/ruva_config.py", 0644},
    {"share/doc/ruva/examples/ruva_config.yml", 0644},
};

// A temporary DESTDIR and a temporary host, removed afterwards.
class Install : public ::testing::Test {
protected:
    // Both stay empty when SetUp skips, and TearDown, which runs even then, relies on that.
    std::string destdir, hostdir;
    const std::string prefix = "/usr/local";

    void SetUp() override
    {
        if (!have_program("make"))
            GTEST_SKIP() << "no make";
        destdir = make_temp_dir("destdir");
        hostdir = make_temp_dir("inst-host");
        // Checked together after both calls; a directory that was made is still removed by
        // TearDown.
        ASSERT_FALSE(destdir.empty() || hostdir.empty());
    }

    void TearDown() override
    {
        // Stops a host that a failed assertion left running. It has to come before the removals,
        // because the program it runs lies in destdir and the host in hostdir. The result is
        // ignored, as not every test creates a host.
        if (!hostdir.empty())
            run({destdir + prefix + "/bin/ruvahost", "halt", hostdir + "/h"});
        remove_temp_dir(destdir);
        remove_temp_dir(hostdir);
    }

    // The real path of a path under PREFIX.
    std::string installed(const std::string &rel) const { return destdir + prefix + "/" + rel; }
};

TEST_F(Install, DestdirHoldsWhatUninstallRemoves)
{
    RunResult in = run_make({"install", "DESTDIR=" + destdir, "PREFIX=" + prefix});
    ASSERT_EQ(in.status, 0) << in.out << in.err;

    std::set<std::string> expected;
    for (const Installed &f : INSTALLED) {
        // Written out without the leading slash, the form files_under gives; it must change
        // together with prefix.
        expected.insert("usr/local/" + std::string(f.path));
        struct stat st;
        // lstat, so that a symbolic link is not taken for the regular file it points to.
        ASSERT_EQ(lstat(installed(f.path).c_str(), &st), 0) << f.path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << f.path;
        // The mask keeps the set-id and sticky bits, so one set by mistake fails too.
        EXPECT_EQ(st.st_mode & 07777, static_cast<unsigned>(f.mode)) << f.path;
    }
    EXPECT_EQ(files_under(destdir), expected);
    std::set<std::string> reported;
    // The messages of make are held to the same set, so a file installed without a line, or a line
    // without a file, is noticed.
    for (const std::string &p : lines_after(in.out, "installed " + destdir + "/"))
        reported.insert(p);
    EXPECT_EQ(reported, expected);

    RunResult un = run_make({"uninstall", "DESTDIR=" + destdir, "PREFIX=" + prefix});
    ASSERT_EQ(un.status, 0) << un.out << un.err;
    EXPECT_EQ(lines_after(un.out, "removed " + destdir + "/"), expected) << un.out;
    EXPECT_TRUE(files_under(destdir).empty());
    // lib/ruva belongs to this program alone and must go; bin may hold files of others and must
    // stay, even when empty.
    EXPECT_NE(access(installed("lib/ruva").c_str(), F_OK), 0) << "lib/ruva stayed";
    EXPECT_EQ(access(installed("bin").c_str(), F_OK), 0) << "a shared directory went";

    // Nothing installed: nothing to remove, and no failure.
    RunResult again = run_make({"uninstall", "DESTDIR=" + destdir, "PREFIX=" + prefix});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(lines_after(again.out, "removed ").empty());
}

// make install installs the package's programs: built with Debian's flags,
// hardened and stripped as the package's are.
TEST_F(Install, InstallsTheProgramsHardenedAndStrippedAsThePackageDoes)
{
    if (!have_program("readelf"))
        GTEST_SKIP() << "no readelf (Debian package binutils)";
    RunResult in = run_make({"install", "DESTDIR=" + destdir, "PREFIX=" + prefix});
    ASSERT_EQ(in.status, 0) << in.out << in.err;
    for (const char *program : INSTALLED_PROGRAMS)
        EXPECT_EQ(hardening_faults(installed(program)), "") << program;
}

TEST_F(Install, InstalledRuvahostFindsItsHelpers)
{
    ASSERT_EQ(run_make({"install", "DESTDIR=" + destdir, "PREFIX=" + prefix}).status, 0);
    // The host is a path that does not exist yet inside hostdir; create makes it.
    std::string ruvahost = installed("bin/ruvahost"), host = hostdir + "/h";
    // The program runs from under destdir and not from /usr/local, so it has to work out where its
    // helpers are from its own location.
    RunResult create = run({ruvahost, "create", host, "--installed"});
    ASSERT_EQ(create.status, 0) << create.out << create.err;
    EXPECT_EQ(create.err, "");
    // These are paths inside the new host, so each is looked up behind its root.
    for (const char *f : {"/tmp/ruva/ruvaadm", "/tmp/ruva/ruvainst", "/tmp/ruva/q7a8/Driver.o", "/etc/conf/bin/idbuild",
                          "/usr/bin/ruvaadm", "/stand/unix"})
        EXPECT_EQ(access((host + f).c_str(), F_OK), 0) << f;
    RunResult boot = run({ruvahost, "boot", host, "--watch", std::to_string(getpid())});
    ASSERT_EQ(boot.status, 0) << boot.out << boot.err;
    EXPECT_NE(boot.out.find("q7a8 loaded"), std::string::npos) << boot.out;
    EXPECT_EQ(run({ruvahost, "status", host}).status, 0);
    EXPECT_EQ(run({ruvahost, "halt", host}).status, 0);
    // status exits with 0 while the host is up and with 3 once it is halted.
    EXPECT_EQ(run({ruvahost, "status", host}).status, 3);
}

TEST_F(Install, EveryManualPageRendersWithoutAWarning)
{
    if (!have_program("man"))
        GTEST_SKIP() << "no man";
    ASSERT_EQ(run_make({"install", "DESTDIR=" + destdir, "PREFIX=" + prefix}).status, 0);
    int pages = 0;
    for (const Installed &f : INSTALLED) {
        std::string path = f.path;
        if (path.compare(0, 10, "share/man/") != 0)
            continue;
        pages++;
        std::string name = path.substr(path.rfind('/') + 1);
        std::string title = name.substr(0, name.find('.'));
        for (char &c : title)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        title.append("(").append(name.substr(name.find('.') + 1)).append(")");
        RunResult r =
            run({"man", "-l", "--warnings", "-E", "UTF-8", installed(path)}, {"MANWIDTH=80", "LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.out.compare(0, title.size(), title), 0) << name << ":\n" << r.out.substr(0, 200);
        EXPECT_NE(r.out.find("ruva " RUVA_VERSION), std::string::npos) << name << " names another version";
        EXPECT_EQ(r.out.find("@VERSION@"), std::string::npos) << name << " keeps the placeholder";
        for (const char *section : {"NAME", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"})
            EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos)
                << name << " lacks " << section;
    }
    EXPECT_EQ(pages, 6);
}

// The date of the latest changelog entry, as YYYY-MM-DD ("" when unread).
std::string release_date()
{
    std::ifstream in(std::string(RUVA_SOURCE_DIR) + "/packaging/changelog");
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::string line; std::getline(in, line);) {
        // " -- Name <address>  Fri, 18 Dec 2026 12:00:00 +0000"
        size_t at = line.find(">  ");
        if (line.compare(0, 4, " -- ") != 0 || at == std::string::npos)
            continue;
        std::istringstream date(line.substr(at + 3));
        std::string weekday, month;
        int day = 0, year = 0;
        date >> weekday >> day >> month >> year;
        for (int m = 0; m < 12; m++)
            if (month == months[m]) {
                char text[16];
                snprintf(text, sizeof text, "%04d-%02d-%02d", year, m + 1, day);
                return text;
            }
        return "";
    }
    return "";
}

// Every page is dated in a form every man reader parses (mandoc's too): the
// ISO date of the release, that of the latest changelog entry.
TEST(ManualPages, AreDatedWithTheReleaseDate)
{
    std::string date = release_date();
    ASSERT_EQ(date.size(), 10u) << date;
    for (const Installed &f : INSTALLED) {
        std::string path = f.path;
        if (path.compare(0, 10, "share/man/") != 0)
            continue;
        std::string name = path.substr(path.rfind('/') + 1);
        std::ifstream in(std::string(RUVA_SOURCE_DIR) + "/man/" + name);
        std::string th;
        for (std::string line; std::getline(in, line) && th.empty();)
            if (line.compare(0, 4, ".TH ") == 0)
                th = line;
        std::istringstream fields(th);
        std::string macro, title, section, when;
        fields >> macro >> title >> section >> when;
        EXPECT_EQ(when, date) << name << ": " << th;
    }
}

// What a page shows, as man renders it at 80 columns.
std::string rendered(const std::string &page)
{
    return run({"man", "-l", "-E", "UTF-8", page}, {"MANWIDTH=80", "LC_ALL=C.UTF-8"}).out;
}

// The pages name what the programs have, as they show it: every main-menu
// item of ruvaadm with its spaces (an alternating-font macro glues unquoted
// words together), every keyword of the machine file in ruvahost(1), the
// installed prefix instead of a placeholder, and the utility by its full
// path in the examples (an ordinary user's PATH has no sbin).
TEST_F(Install, ManualPagesNameWhatTheProgramsHave)
{
    if (!have_program("man"))
        GTEST_SKIP() << "no man";
    ASSERT_EQ(run_make({"install", "DESTDIR=" + destdir, "PREFIX=" + prefix}).status, 0);
    std::string adm = rendered(installed("share/man/man8/ruvaadm.8"));
    for (const char *item : {"Basic configuration", "Advanced configuration", "Port monitoring", "Terminal emulation",
                             "Driver removal", "Exit"})
        EXPECT_TRUE(adm.find("\n       " + std::string(item) + "\n") != std::string::npos ||
                    adm.find("\n       " + std::string(item) + "   ") != std::string::npos)
            << item << " as a menu item";
    std::string host = rendered(installed("share/man/man1/ruvahost.1"));
    for (const char *word :
         {"board n pci", "board n isa", "port n.p", "lines fast | lines real", "fault n.p", "loopback", "unplugged",
          "remote", "null m.q", "device path", "noise k", "overrun", "flap s"})
        EXPECT_NE(host.find("\n       " + std::string(word)), std::string::npos) << word << " as a machine-file item";
    for (const Installed &f : INSTALLED) {
        std::string path = f.path;
        if (path.compare(0, 10, "share/man/") != 0)
            continue;
        std::string text = rendered(installed(path));
        EXPECT_EQ(text.find("PREFIX"), std::string::npos) << path << " shows a placeholder";
        EXPECT_EQ(text.find("at386term -- ruvaadm"), std::string::npos) << path << ": ruvaadm is not in a user's PATH";
        EXPECT_EQ(text.find("/tmp/porttest.ruva"), std::string::npos) << path << ": no report has that name";
    }
    EXPECT_NE(host.find(prefix + "/lib/ruva/{idtool,q7a8d,Driver.o}"), std::string::npos) << host;
    EXPECT_NE(adm.find("at386term -- " + prefix + "/sbin/ruvaadm"), std::string::npos);
    // ruvadiag(8): each subcommand in the synopsis, the metric families, and
    // the program by its full path for cron.
    std::string diag = rendered(installed("share/man/man8/ruvadiag.8"));
    for (const char *line : {"ruvadiag test [--board N | --all]", "ruvadiag status [PORT...]  [--json]",
                             "ruvadiag metrics [--textfile DIR]", "ruvadiag_received_characters_total",
                             "ruvadiag_line_errors_total", "ruvadiag_driver_up"})
        EXPECT_NE(diag.find(line), std::string::npos) << line;
    EXPECT_NE(diag.find("root " + prefix + "/sbin/ruvadiag metrics --textfile"), std::string::npos) << diag;
}

// The command lines of a rendered page's EXAMPLES section.
std::vector<std::string> example_lines(const std::string &page)
{
    std::vector<std::string> out;
    size_t from = page.find("\nEXAMPLES\n"), to = page.find("\nSEE ALSO\n");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return out;
    std::istringstream lines(page.substr(from + 10, to - from - 10));
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos)
            out.push_back(line.substr(start));
    }
    return out;
}

// The examples of ruvahost(1), installed under a prefix an ordinary user
// reaches, run by such a user with Debian's user PATH (no sbin) as they are
// written, the host's directory moved into the test's own.
TEST_F(Install, RuvahostExamplesRunAsWrittenForAnOrdinaryUser)
{
    constexpr int NOBODY = 65534;
    if (geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    if (!have_program("man"))
        GTEST_SKIP() << "no man";
    std::string usr = destdir + "/usr";
    ASSERT_EQ(run_make({"install", "PREFIX=" + usr}).status, 0);
    ASSERT_EQ(chown(hostdir.c_str(), NOBODY, NOBODY), 0);
    std::vector<std::string> lines = example_lines(rendered(usr + "/share/man/man1/ruvahost.1"));
    ASSERT_GE(lines.size(), 4u);
    std::string path = "PATH=" + usr + "/bin:/usr/local/bin:/usr/bin:/bin; export PATH; ";
    for (std::string line : lines) {
        SCOPED_TRACE(line);
        for (size_t at; (at = line.find("/tmp/host")) != std::string::npos;)
            line.replace(at, 9, hostdir + "/h");
        Session s;
        SessionOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", path + line};
        o.uid = NOBODY;
        o.cwd = hostdir;
        std::string error;
        ASSERT_TRUE(session_start(s, nullptr, o, &error)) << error;
        if (line.find("at386term") != std::string::npos) {
            EXPECT_TRUE(wait_output(s, "MAIN MENU", 20)) << s.output;
            EXPECT_TRUE(wait_quiet(s));
            type_key(s, keys::esc);
        }
        EXPECT_TRUE(wait_exit(s, 60)) << s.output;
        EXPECT_EQ(s.exit_status, 0) << s.output;
        session_stop(s);
    }
    struct stat st;
    EXPECT_NE(stat((hostdir + "/h").c_str(), &st), 0) << "the last example removes the host";
}

}  // namespace
