// The user as the host sees it: the owner of a simulated host whose tree
// records that owner as its super-user is root there; every other case
// leaves the user who they are.  Each case runs in a child that has become
// an ordinary user.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/user.h"

namespace {

constexpr int USER = 65534;  // nobody

// The host tree of a case, laid out as root and given to its owner.
struct Tree {
    std::string root;
    std::string run() const { return root + "/" + SIMULATED_RUN_DIR; }
    std::string record() const { return run() + "/" + SIMULATED_SUPERUSER; }
};

// Lays out a tree owned by owner whose record names named.
Tree make_tree(const std::string &base, int owner, int named)
{
    Tree t{base + "/root"};
    mkdir(t.root.c_str(), 0755);
    mkdir(t.run().c_str(), 0755);
    std::ofstream(t.record()) << named << "\n";
    chmod(t.record().c_str(), 0644);
    for (const std::string &p : {t.root, t.run(), t.record()})
        EXPECT_EQ(lchown(p.c_str(), owner, owner), 0) << p;
    return t;
}

// effective_uid() in a child that runs as user with RUVA_ROOT set to root
// (unset when root is null); -2 when the child failed.
int seen_as(int user, const char *root)
{
    int p[2];
    if (pipe(p) != 0)
        return -2;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
            _exit(1);
        if (root)
            setenv("RUVA_ROOT", root, 1);
        else
            unsetenv("RUVA_ROOT");
        int uid = effective_uid();
        if (write(p[1], &uid, sizeof uid) != sizeof uid)
            _exit(1);
        _exit(0);
    }
    close(p[1]);
    int uid = -2;
    if (read(p[0], &uid, sizeof uid) != sizeof uid)
        uid = -2;
    close(p[0]);
    int status;
    waitpid(pid, &status, 0);
    return uid;
}

class SimulatedRoot : public ::testing::Test {
protected:
    std::string base;

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "becoming another user needs root";
        char name[] = "/tmp/ruva-user-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base = name;
        chmod(base.c_str(), 0755);
    }

    void TearDown() override
    {
        if (!base.empty())
            std::system(("rm -rf '" + base + "'").c_str());
    }
};

TEST_F(SimulatedRoot, TheOwnerOfATreeThatRecordsThemIsRoot)
{
    Tree t = make_tree(base, USER, USER);
    EXPECT_EQ(seen_as(USER, t.root.c_str()), 0);
    EXPECT_EQ(effective_uid(), 0);  // root stays root
    EXPECT_EQ(process_uid(), 0);
}

TEST_F(SimulatedRoot, EveryOtherTreeLeavesTheUserAnOrdinaryUser)
{
    struct Case {
        const char *name;
        std::function<void(const Tree &)> spoil;
        bool unset = false;
    };
    const Case cases[] = {
        {"RUVA_ROOT unset (a real host)", [](const Tree &) {}, true},
        {"record missing", [](const Tree &t) { unlink(t.record().c_str()); }},
        {"record names another user", [](const Tree &t) { std::ofstream(t.record()) << "1000\n"; }},
        {"record not one line of the id", [](const Tree &t) { std::ofstream(t.record()) << USER << "x\n"; }},
        {"record writable by others", [](const Tree &t) { chmod(t.record().c_str(), 0666); }},
        {"record owned by someone else", [](const Tree &t) { EXPECT_EQ(chown(t.record().c_str(), 0, 0), 0); }},
        {"record a link to a good record",
         [](const Tree &t) {
             std::string other = t.run() + "/elsewhere";
             EXPECT_EQ(rename(t.record().c_str(), other.c_str()), 0);
             EXPECT_EQ(symlink("elsewhere", t.record().c_str()), 0);
             EXPECT_EQ(lchown(t.record().c_str(), USER, USER), 0);
         }},
        {"record with a second hard link",
         [](const Tree &t) { EXPECT_EQ(link(t.record().c_str(), (t.run() + "/copy").c_str()), 0); }},
        {"tree writable by its group", [](const Tree &t) { chmod(t.root.c_str(), 0775); }},
        {"tree owned by someone else", [](const Tree &t) { EXPECT_EQ(chown(t.root.c_str(), 0, 0), 0); }},
        {"run-time directory writable by others", [](const Tree &t) { chmod(t.run().c_str(), 0757); }},
        {"run-time directory a link",
         [](const Tree &t) {
             std::string other = t.root + "/run";
             EXPECT_EQ(rename(t.run().c_str(), other.c_str()), 0);
             EXPECT_EQ(symlink("run", t.run().c_str()), 0);
             EXPECT_EQ(lchown(t.run().c_str(), USER, USER), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + base + "/root'").c_str());
        Tree t = make_tree(base, USER, USER);
        c.spoil(t);
        EXPECT_EQ(seen_as(USER, c.unset ? nullptr : t.root.c_str()), USER);
    }
    // An empty setting is the real host too.
    EXPECT_EQ(seen_as(USER, ""), USER);
}

}  // namespace
