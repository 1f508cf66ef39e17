// The port test's reports in a directory of their own that only the host's
// super-user can write: made by ruvahost create (as the installation makes
// it), out of reach of another user's planted names, and a report that
// cannot be written there is told with its reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <string>

#include "tests/e2e/porttest_host.h"
#include "tests/e2e/second_user.h"
#include "tests/packaging/run_tools.h"

namespace {

class ReportDir : public PortTest {
protected:
    // The report directory as a path of this machine.
    std::string dir() { return host_file(host, REPORT_DIR_PATH); }

    // True when the user can make a name in the report directory (a child
    // that takes that user's ids tries).
    bool user_can_plant(int user)
    {
        std::string name = dir() + "/porttest-1-planted.ruva";
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(static_cast<gid_t>(user)) != 0 || setuid(static_cast<uid_t>(user)) != 0)
                _exit(2);
            int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
            bool linked = symlink("/etc/passwd", (name + "-2").c_str()) == 0;
            _exit(fd >= 0 || linked ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

TEST_F(ReportDir, ReportsGoWhereNoOtherUserCanPlantANameAndARefusalSaysWhy)
{
    make_host(true);
    struct stat st;
    ASSERT_EQ(lstat(dir().c_str(), &st), 0) << "ruvahost create makes " << REPORT_DIR_PATH;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, geteuid());

    // Another user's names in the host's /tmp, every one of the next 40
    // seconds, are in no report's way.
    time_t now = time(nullptr);
    for (time_t t = now; t < now + 40; t++) {
        std::string name = report_name(1, t);
        std::string in_tmp = host_file(host, "/tmp/" + name.substr(name.rfind('/') + 1));
        ASSERT_EQ(mkfifo(in_tmp.c_str(), 0644), 0);
    }
    std::string why;
    int user = second_user(&why);
    if (user >= 0) {
        EXPECT_FALSE(user_can_plant(user)) << "another user made a name in " << REPORT_DIR_PATH;
    }

    open_test(5);
    std::string state = run_to_end(5);
    EXPECT_NE(state.find(std::string("Done.  Report: ") + REPORT_PREFIX + "1-"), std::string::npos) << state;
    EXPECT_NE(shown_report().find("Board: #1"), std::string::npos);
    std::vector<std::string> found = reports_in(host);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(lstat(host_file(host, found[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // A directory someone else could have planted in, or none: no report,
    // and the line says why.
    struct Case {
        const char *name;
        const char *line;
        bool needs_user;
    } cases[] = {
        {"open to all", "No report: /var/log/ruva can be written by others", false},
        {"another user's", "No report: /var/log/ruva belongs to another user", true},
        {"a link", "No report: /var/log/ruva is no directory", false},
        {"missing", "No report: /var/log/ruva is missing", false},
    };
    std::string saved = dir() + ".saved";
    ASSERT_EQ(rename(dir().c_str(), saved.c_str()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_user && user < 0)
            continue;
        std::string name = c.name;
        if (name == "open to all" || name == "another user's") {
            ASSERT_EQ(mkdir(dir().c_str(), 0755), 0);
            if (name == "open to all") {
                ASSERT_EQ(chmod(dir().c_str(), 0777), 0);
            } else {
                ASSERT_EQ(chown(dir().c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
            }
        } else if (name == "a link") {
            ASSERT_EQ(symlink("../../etc", dir().c_str()), 0);
        }
        state = run_to_end(5);
        EXPECT_NE(state.find(c.line), std::string::npos) << state;
        EXPECT_TRUE(reports_in(host).empty());
        if (name == "a link") {
            ASSERT_EQ(unlink(dir().c_str()), 0);
        } else if (name != "missing") {
            ASSERT_EQ(rmdir(dir().c_str()), 0);
        }
    }
    ASSERT_EQ(rename(saved.c_str(), dir().c_str()), 0);
}

// On a host a normal user made, that user is its super-user: the user's own
// port test writes its report in the host's report directory, as the user.
TEST_F(ReportDir, OnAUsersOwnHostTheOwnersPortTestWritesItsReportThere)
{
    std::string why;
    int user = second_user(&why);
    if (user < 0)
        GTEST_SKIP() << why << " (as a normal user every test host is the user's own, as above)";
    ASSERT_TRUE(host_create_as_second_user(host, true)) << host.log;
    // The board configured and the kernel built by the user, as the
    // registration of the user's ruvaadm would.
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(static_cast<gid_t>(user)) != 0 || setuid(static_cast<uid_t>(user)) != 0)
            _exit(2);
        std::ofstream(host_file(host, "/machine"), std::ios::trunc) << TEST_MACHINE;
        std::string log;
        _exit(configure_slots(host, TEST_SLOTS, &log) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "configuring the user's host failed";
    RunResult r = run({"runuser", "-u", SECOND_USER, "--", ruvahost_path(), "boot", host.root});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    host.booted = true;

    program_uid = user;
    open_test(5);
    std::string state = run_to_end(5);
    EXPECT_NE(state.find(std::string("Done.  Report: ") + REPORT_PREFIX + "1-"), std::string::npos) << state;
    std::vector<std::string> found = reports_in(host);
    ASSERT_EQ(found.size(), 1u);
    struct stat st;
    ASSERT_EQ(lstat(host_file(host, found[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(user));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(lstat(dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(user));

    type_key(app, keys::esc);
    r = run({"runuser", "-u", SECOND_USER, "--", ruvahost_path(), "halt", host.root});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    host.booted = r.status != 0;
}

}  // namespace
