// The Ansible module ruva_config run by Debian's ansible-playbook against
// localhost on a simulated host: the first run changes the host, the second
// changes nothing, check mode changes no file, and a document that fails
// the checks fails the task with the fault's place.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/monitor_host.h"
#include "tests/packaging/run_tools.h"

namespace {

using nlohmann::ordered_json;

// The modification times of the host's driver files.
std::map<std::string, long long> driver_file_times(const E2eHost &host)
{
    // The map has one entry for each listed path, and a file that cannot be read by stat is
    // entered as -1. Comparing two maps therefore shows a file that appeared or vanished as well
    // as one that was rewritten.
    std::map<std::string, long long> times;
    for (const char *path : {"/etc/conf/pack.d/q7a8/space.c", "/etc/conf/node.d/q7a8", "/etc/conf/sdevice.d/q7a8",
                             "/etc/inittab", "/etc/conf/init.d/kernel", "/etc/ap/chan.ap"}) {
        struct stat st;
        // Seconds are scaled to nanoseconds and the remainder added, so two writes within the same
        // second still give different values.
        times[path] = stat(host_file(host, path).c_str(), &st) == 0
                          ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec
                          : -1;
    }
    return times;
}

// Each test makes a host, writes a document beside it with document(), runs the module through
// play() and reads the outcome back with shown() and driver_file_times(). The module gets the host
// only through RUVA_ROOT, which the playbook sets for its task.
class RuvaConfigModule : public MonitorHost {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so play() can rely on the
        // program being there.
        if (!have_program("ansible-playbook"))
            GTEST_SKIP() << "no ansible-playbook (Debian package ansible-core; packaging/deps test installs it)";
    }

    // Runs the playbook of one ruva_config task on the document.
    RunResult play(const std::string &doc, const std::vector<std::string> &options = {})
    {
        // The playbook text is the same for every run: the names in double braces are Ansible
        // variables, filled from the -e options below, so no path has to be quoted into the YAML.
        std::string book = host.dir + "/play.yml";
        std::ofstream(book, std::ios::trunc) << "- hosts: localhost\n"
                                                "  gather_facts: false\n"
                                                "  tasks:\n"
                                                "    - name: the boards\n"
                                                "      ruva_config:\n"
                                                "        src: \"{{ doc }}\"\n"
                                                "        ruvaconf: \"{{ ruvaconf }}\"\n"
                                                "      environment:\n"
                                                "        RUVA_ROOT: \"{{ root }}\"\n";
        // The comma after localhost makes Ansible read the argument as a list of hosts instead of
        // the name of an inventory file. The local connection needs no ssh, and -M takes the
        // module from the source tree.
        std::vector<std::string> argv = {"ansible-playbook",
                                         "-i",
                                         "localhost,",
                                         "-c",
                                         "local",
                                         "-M",
                                         std::string(RUVA_SOURCE_DIR) + "/packaging/ansible",
                                         "-e",
                                         "doc=" + doc,
                                         "-e",
                                         "ruvaconf=" + ruvaconf_path(),
                                         "-e",
                                         "root=" + host.root,
                                         "-e",
                                         "ansible_python_interpreter=/usr/bin/python3"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(book);
        // Home, temporary files and configuration all point below the test's own directory, so the
        // settings of the user running the tests do not alter the result. Colour is off because
        // the tests search the output for plain text.
        std::string home = host.dir + "/ansible";
        return run(argv, {"HOME=" + home, "ANSIBLE_HOME=" + home, "ANSIBLE_LOCAL_TEMP=" + home + "/tmp",
                          "ANSIBLE_REMOTE_TEMP=" + home + "/tmp", "ANSIBLE_NOCOLOR=1",
                          "ANSIBLE_CONFIG=" + home + "/none", "ANSIBLE_RETRY_FILES_ENABLED=0", "TMPDIR=" + host.dir});
    }

    // The host's document.
    ordered_json shown()
    {
        // With exceptions turned off, output that is not JSON gives a discarded value instead of
        // ending the test by a throw.
        RunResult r = run({ruvaconf_path(), "show", "--json"}, {"RUVA_ROOT=" + host.root});
        return ordered_json::parse(r.out, nullptr, false);
    }

    // Writes a document beside the host; its path.
    std::string document(const ordered_json &d, const char *name)
    {
        std::string path = host.dir + "/" + name;
        // The stream is a temporary that closes at the end of the statement, so the document is
        // complete on disk before its path is returned.
        std::ofstream(path, std::ios::trunc) << d.dump(2) << "\n";
        return path;
    }
};

TEST_F(RuvaConfigModule, ChangesOnceNothingTheSecondTimeAndNothingInCheckMode)
{
    make_host(true);
    // Starting from the host's own document leaves exactly two differences, the interrupt of board
    // 1 and the label of its port 3.
    ordered_json want = shown();
    want["boards"][0]["irq"] = 7;
    want["boards"][0]["ports"][2]["nonmodem"]["label"] = "19200";
    std::string doc = document(want, "tills.json");
    auto before = driver_file_times(host);

    // Check mode must still report changed=1, since it tells what a real run would do, while the
    // file times stay as they were.
    RunResult r = play(doc, {"--check", "--diff"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("changed=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("board 1: interrupt 5 -> 7"), std::string::npos) << "diff mode shows the changes\n" << r.out;
    EXPECT_EQ(driver_file_times(host), before) << "check mode changed a file";

    r = play(doc);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("changed=1"), std::string::npos) << r.out;
    EXPECT_EQ(shown(), want);
    // These times are the baseline for the second real run; they must differ from the first ones,
    // or the final comparison would prove nothing.
    auto after = driver_file_times(host);
    EXPECT_NE(after, before);

    r = play(doc);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("changed=0"), std::string::npos) << r.out;
    EXPECT_EQ(driver_file_times(host), after) << "the second run changed a file";
}

TEST_F(RuvaConfigModule, ABadDocumentFailsTheTaskWithThePlaceNamed)
{
    make_host(true);
    ordered_json bad = shown();
    // The whole entry of slot 3 is replaced, and interrupt 9 is the only fault the module is
    // expected to name. Index 2 in the message counts from 0.
    bad["boards"][2] = {{"model", "Q7A4 ISA Series"}, {"address", "0x300"}, {"irq", 9}};
    std::string doc = document(bad, "bad.json");
    auto before = driver_file_times(host);
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "check mode" : "applying");
        RunResult r = play(doc, check ? std::vector<std::string>{"--check"} : std::vector<std::string>{});
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("failed=1"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("boards[2].irq: 9 is not one of 2 3 4 5 7 10 11 12 15"), std::string::npos) << r.out;
    }
    // One comparison after the loop covers both runs, as neither may touch a driver file.
    EXPECT_EQ(driver_file_times(host), before);
}

}  // namespace
