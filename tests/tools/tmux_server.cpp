// The private tmux server of the console adapter's tests.
#include "tests/tools/tmux_server.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

// Makes the directory for the server's socket.
void TmuxTest::SetUp()
{
    // Orphaned descendants now reparent to this process rather than to init, which is what lets
    // the waitpid(-1) loop in TearDown see them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = std::filesystem::temp_directory_path().string() + "/at386-tmux-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name.data();
    socket = dir + "/tmux.sock";
}

// Kills the server and goes on with a fresh socket.
void TmuxTest::new_server()
{
    std::string ignored;
    tmux({"kill-server"}, &ignored);
    socket = dir + "/tmux" + std::to_string(++servers) + ".sock";
}

// Runs tmux on the private socket.
int TmuxTest::tmux(const std::vector<std::string> &args, std::string *out)
{
    std::vector<std::string> words{"tmux", "-S", socket, "-f", "/dev/null"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers aim into the strings of words, which must not change or grow from here until
    // execvp.
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // Error messages go into the same pipe, so *out holds them mixed with normal output.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // With TMUX inherited from a surrounding session, tmux would refuse to nest a new one.
        unsetenv("TMUX");
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("TMUX_TMPDIR", dir.c_str(), 1);
        execvp("tmux", argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        _exit(127);
    }
    // While the parent holds a write end, read never reports end of file.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    // Drained before waitpid, since a child blocked on a full pipe would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the pane's text.
std::string TmuxTest::pane()
{
    std::string text;
    tmux({"capture-pane", "-p"}, &text);
    return text;
}

// Waits until the pane reads want.
std::string TmuxTest::wait_pane(const std::string &want, bool whole, double seconds)
{
    std::string now;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // A timeout is not reported: the caller compares the returned text. With seconds 0 the pane is
    // never read and the result is empty.
    while (std::chrono::steady_clock::now() < deadline) {
        now = pane();
        if (whole ? now == want : now.find(want) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
}

// Kills the server, reaps it and its panes' programs, removes the directory.
void TmuxTest::TearDown()
{
    std::string ignored;
    tmux({"kill-server"}, &ignored);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // ECHILD means no children remain; 0 means some still run, so it polls again after 10 ms, for
    // 3 seconds at most.
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t r = waitpid(-1, nullptr, WNOHANG);
        if (r < 0 && errno == ECHILD)
            break;
        if (r == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
