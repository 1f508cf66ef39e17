// The second user of the tests and the hosts it makes.
#include "tests/e2e/second_user.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/packaging/run_tools.h"

namespace {

// The account's id, -1 when there is none.
int lookup()
{
    struct passwd *pw = getpwnam(SECOND_USER);
    return pw == nullptr ? -1 : static_cast<int>(pw->pw_uid);
}

}  // namespace

// Looks the account up, making it the first time.
int second_user(std::string *why)
{
    if (geteuid() != 0) {
        *why = "needs root: makes a second user with useradd";
        return -1;
    }
    // Tests starting together would run useradd together: one at a time
    // looks and makes, holding a lock on /etc (which no rewrite of the
    // password files replaces).
    int etc = open("/etc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (etc < 0 || flock(etc, LOCK_EX) != 0) {
        *why = std::string("cannot lock /etc: ") + std::strerror(errno);
        if (etc >= 0)
            close(etc);
        return -1;
    }
    int uid = lookup();
    if (uid < 0) {
        RunResult r = run({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", SECOND_USER});
        uid = lookup();
        if (uid < 0)
            *why = "useradd " + std::string(SECOND_USER) + ": " + r.err;
    }
    close(etc);
    // The second user runs this build's programs: a tree below a directory
    // closed to other users (a clone in mktemp -d's 0700 directory, or in
    // root's home) cannot serve these tests.
    if (uid >= 0) {
        std::string program = std::string(RUVA_BUILD_DIR) + "/host/ruvahost";
        if (run({"runuser", "-u", SECOND_USER, "--", "test", "-x", program}).status != 0) {
            *why = std::string("needs a build tree other users can reach: ") + SECOND_USER + " cannot run " + program;
            return -1;
        }
    }
    return uid;
}

// Makes the host as the second user.
bool host_create_as_second_user(E2eHost &host, bool installed)
{
    std::string why;
    int uid = second_user(&why);
    if (uid < 0) {
        host.log = why;
        return false;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ruva-e2e-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        host.log = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    host.dir = name.data();
    host.root = host.dir + "/root";
    host.booted = false;
    struct passwd *pw = getpwnam(SECOND_USER);
    if (pw == nullptr || chmod(host.dir.c_str(), 0755) != 0 || chown(host.dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        host.log = std::string("chown: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> argv{"runuser", "-u", SECOND_USER, "--", ruvahost_path(), "create", host.root};
    if (installed)
        argv.push_back("--installed");
    RunResult r = run(argv);
    host.log = r.out + r.err;
    return r.status == 0;
}
