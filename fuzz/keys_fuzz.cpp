// Fuzz target: the key decoder.  Any bytes typed (read from a pipe whose
// writer has gone, so that the end of the input is the terminal going away)
// become the KeyCodes of their rules: a plain byte itself, Esc and two more
// bytes 256 plus the last one; the Insert key toggles the insert mode; an
// input that ends inside a sequence loses the terminal, nothing else does.
// The keyboard keeps a lost terminal lost for the rest of the process (the
// programs end on it), so the end of a cut input is read in a child process
// of its own and this one goes on with a terminal that is there.
//
// Input: the bytes typed.
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "screen/keyboard.h"
#include "screen/terminal.h"

// Most bytes typed in one run: what a pipe takes without a reader.
constexpr size_t TYPED_MAX = 4096;

// Exit status of the child that lost the terminal.
constexpr int LOST_EXIT = 77;

namespace {

jmp_buf terminal_gone;

// The terminal-lost handler: back to the run.
void on_terminal_lost()
{
    longjmp(terminal_gone, 1);
}

// The child's terminal-lost handler: ends the child at once, so that
// nothing of the process (its exit handlers) runs twice.
void exit_lost()
{
    _exit(LOST_EXIT);
}

// Reads the rest of the input, the cut sequence, in a child process; true
// when that lost the terminal.
bool cut_loses_terminal()
{
    pid_t pid = fork();
    FUZZ_CHECK(pid >= 0, "no fork");
    if (pid == 0) {
        set_terminal_lost_handler(exit_lost);
        get_key();
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        FUZZ_CHECK(errno == EINTR, "the child is not there");
    return WIFEXITED(status) && WEXITSTATUS(status) == LOST_EXIT;
}

}  // namespace

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        // Mode changes go to a descriptor that is no terminal.
        term_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        set_terminal_lost_handler(on_terminal_lost);
        ready = true;
    }
    if (size > TYPED_MAX)
        size = TYPED_MAX;

    // The keys by the rules, and whether the input ends inside a sequence.
    std::vector<KeyCode> want;
    size_t i = 0;
    while (i < size && (data[i] != KEY_ESC || i + 2 < size)) {
        if (data[i] == KEY_ESC) {
            want.push_back(256 + data[i + 2]);
            i += 3;
        } else {
            want.push_back(data[i++]);
        }
    }
    bool cut = i < size;

    int fds[2];
    FUZZ_CHECK(pipe(fds) == 0, "no pipe");
    FUZZ_CHECK(write(fds[1], data, size) == static_cast<ssize_t>(size), "the pipe did not take the input");
    close(fds[1]);
    key_fd = fds[0];

    int insert_before = insert_mode();
    static std::vector<KeyCode> got;
    got.clear();
    if (setjmp(terminal_gone) == 0) {
        while (got.size() < want.size())
            got.push_back(get_key());
    } else {
        fuzz_fail("a complete sequence lost the terminal");
    }
    bool lost = cut && cut_loses_terminal();
    close(fds[0]);
    key_fd = 0;

    FUZZ_CHECK(lost == cut, "an input cut inside a sequence did not lose the terminal");
    FUZZ_CHECK(got == want, "%zu keys decoded, %zu expected, or other keys", got.size(), want.size());
    int inserts = 0;
    for (KeyCode k : want)
        inserts += k == KEY_INSERT;
    FUZZ_CHECK(insert_mode() == (insert_before ^ (inserts & 1)), "the insert mode did not follow the Insert keys");
    return 0;
}
