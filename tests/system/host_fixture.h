// Shared fixture of the registration, login and rebuild tests: a small
// simulated host tree in a temporary directory (RUVA_ROOT), fake idtools that
// record their calls, the work buffer, and a screen without a terminal whose
// keys are typed by a helper thread when a text shows on the screen.
//
// The fake idtools are shell scripts in ROOT/etc/conf/bin.  Each appends
// "name args" to ROOT/../calls, its directory to ROOT/../cwd.NAME, writes a
// line on standard output and one on standard error, and exits with the
// status in ROOT/../status.NAME when that file is there; otherwise idinstall
// -a installs a Master description with the character major number 45,
// idinstall -d removes it, and the tool exits with 0.  idinstall -a also
// makes the package directory.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/boards.h"
#include "platform/user.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "system/flags.h"
#include "system/login.h"
#include "system/textbuf.h"
#include "system/workbuf.h"
#include "tests/screen/headless_screen.h"

namespace fs = std::filesystem;

// The temporary directory of the running test, for the alarm's last act.
inline char host_test_top[256];

// A test that hangs is ended by its alarm: the temporary directory is
// removed first (by rm, which a signal handler may start), so that nothing
// is left in /tmp.
inline void host_test_alarm(int)
{
    if (host_test_top[0] != '\0') {
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/rm", "rm", "-rf", host_test_top, static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
    const char text[] = "the test hung: ended by its alarm\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    signal(SIGALRM, SIG_DFL);
    raise(SIGALRM);
}

// One step of a key script: wait until text is on the screen (no wait for
// ""), keep a copy of the screen, then type key.
struct KeyStep {
    std::string text;
    int key;
};

class HostTest : public ::testing::Test {
protected:
    fs::path top;   // the temporary directory
    fs::path root;  // the host's "/"
    fs::path old_cwd;
    int key_pipe[2] = {-1, -1};
    std::thread typist;
    // The screens seen at each step, as 25 rows of text.
    std::vector<std::vector<std::string>> seen;
    bool step_timed_out = false;

    void SetUp() override
    {
        char pattern[] = "/tmp/ruvasys.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        snprintf(host_test_top, sizeof host_test_top, "%s", pattern);
        root = top / "root";
        for (const char *dir : {"etc/conf/bin", "etc/conf/pack.d/q7a8", "etc/conf/mdevice.d", "etc/conf/sdevice.d",
                                "etc/conf/node.d", "etc/conf/init.d", "etc/ap", "dev", "tmp/ruva/q7a8", "stand"})
            fs::create_directories(root / dir);
        setenv("RUVA_ROOT", root.c_str(), 1);
        old_cwd = fs::current_path();
        for (const char *tool : {"idresadd", "idmknod", "idbuild", "idrebuild"})
            write_tool(tool, "");
        write_idinstall();

        os_variant = 2;
        package_installed = 1;
        config_saved = 0;
        rebuild_needed = 0;
        installer_mode = 0;
        program_interrupt_handler = nullptr;
        set_config_defaults();
        getty_label_count = 0;
        set_default_port_getty();

        work_notice = [](const char *) { return 0; };
        work_exit = [] {};
        work_buffer_init();

        ASSERT_TRUE(headless_screen_open(key_pipe));
        signal(SIGALRM, host_test_alarm);
        alarm(20);
    }

    void TearDown() override
    {
        alarm(0);
        if (typist.joinable())
            typist.join();
        text_close(0);
        work_buffer_free();
        headless_screen_close(key_pipe);
        fs::current_path(old_cwd);
        unsetenv("RUVA_ROOT");
        fs::remove_all(top);
        host_test_top[0] = '\0';
    }

    // Makes the running user the host's super-user, as the owner of a
    // simulated host is (platform/user.h): the tree and its record belong to
    // the user and nobody else may change them.  Root is the super-user
    // anyway.
    void own_host_as_super_user()
    {
        fs::path run = root / SIMULATED_RUN_DIR;
        fs::create_directories(run);
        for (const fs::path &dir : {root, run})
            chmod(dir.c_str(), 0755);
        std::ofstream(run / SIMULATED_SUPERUSER) << geteuid() << "\n";
        chmod((run / SIMULATED_SUPERUSER).c_str(), 0644);
    }

    // Writes a fake idtool: it records its call, prints a line on each of
    // standard output and standard error, exits with the status set by
    // fail_tool or else runs extra (shell code) and exits with 0.
    void write_tool(const std::string &name, const std::string &extra)
    {
        std::string status = (top / ("status." + name)).string();
        std::string script =
            "#!/bin/sh\n"
            "echo \"" +
            name + " $*\" >> '" + (top / "calls").string() +
            "'\n"
            "pwd > '" +
            (top / ("cwd." + name)).string() +
            "'\n"
            "echo \"" +
            name +
            " output\"\n"
            "echo \"" +
            name +
            " errors\" >&2\n"
            "if [ -f '" +
            status + "' ]; then exit $(cat '" + status + "'); fi\n" + extra + "exit 0\n";
        fs::path path = root / "etc/conf/bin" / name;
        std::ofstream(path) << script;
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }

    // The idinstall that installs and removes the Master description.
    void write_idinstall()
    {
        std::string master = (root / "etc/conf/mdevice.d/q7a8").string();
        write_tool("idinstall",
                   "case \"$1\" in\n"
                   "-a) mkdir -p '" +
                       (root / "etc/conf/pack.d/q7a8").string() +
                       "'\n"
                       "    printf 'q7a8\\tIp\\tiSHcf\\tq7a8\\t0\\t45\\t0\\t256\\t-1\\n' > '" +
                       master +
                       "' ;;\n"
                       "-d) rm -f '" +
                       master +
                       "' ;;\n"
                       "esac\n");
    }

    // Makes the fake idtool exit with status.
    void fail_tool(const std::string &name, int status) { std::ofstream(top / ("status." + name)) << status << "\n"; }

    // The idtool calls made so far, one "name args" per entry.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        std::ifstream in(top / "calls");
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // The real path of a host path.
    fs::path host(const std::string &path) { return root / path.substr(1); }

    // Writes a host file.
    void put(const std::string &path, const std::string &content)
    {
        fs::create_directories(host(path).parent_path());
        std::ofstream(host(path), std::ios::binary) << content;
    }

    // The content of a host file ("<missing>" when it is not there).
    std::string get(const std::string &path) { return read_real(host(path)); }

    static std::string read_real(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return "<missing>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool exists(const std::string &path)
    {
        struct stat st;
        return lstat(host(path).c_str(), &st) == 0;
    }

    // The rows of the screen image as text.
    static std::vector<std::string> screen_rows()
    {
        std::vector<std::string> rows;
        for (int y = 0; y < SCREEN_ROWS; y++) {
            std::string row;
            for (int x = 0; x < SCREEN_COLS; x++)
                row += static_cast<char>(screen_image[y * SCREEN_COLS + x].ch);
            rows.push_back(row);
        }
        return rows;
    }

    static bool rows_have(const std::vector<std::string> &rows, const std::string &text)
    {
        for (const std::string &row : rows)
            if (row.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Types the steps in the background.  A step whose text does not show
    // within 10 s is typed anyway (and the test fails on step_timed_out).
    void type_when(std::vector<KeyStep> steps)
    {
        if (typist.joinable())
            typist.join();
        seen.clear();
        int fd = key_pipe[1];
        typist = std::thread([this, fd, steps] {
            for (const KeyStep &step : steps) {
                auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!step.text.empty() && !rows_have(screen_rows(), step.text)) {
                    if (std::chrono::steady_clock::now() > limit) {
                        step_timed_out = true;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                seen.push_back(screen_rows());
                headless_type_key(fd, step.key);
            }
        });
    }

    // Waits for the typist to finish and gives the screen seen at step i.
    const std::vector<std::string> &screen_at(size_t i)
    {
        if (typist.joinable())
            typist.join();
        static const std::vector<std::string> none;
        return i < seen.size() ? seen[i] : none;
    }

    // Configures board (0 to 3) with a type code and an interrupt.
    static void board(int index, int type, int irq)
    {
        BoardConfig.boardType[index] = static_cast<uint16_t>(type);
        BoardConfig.irq[index] = irq;
    }
};
