// Signals on Linux sigaction.
#include "platform/signals.h"

#include <csignal>

#include "platform/exit_undo.h"

const int SIGNAL_INTERRUPT = SIGINT;
const int SIGNAL_QUIT = SIGQUIT;
const int SIGNAL_HANGUP = SIGHUP;

namespace {

void (*fault_cleanup)() = nullptr;

}  // namespace

bool signal_is_fault(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT || sig == SIGTRAP ||
           sig == SIGSYS;
}

namespace {

void on_fault(int sig)
{
    // What a screen changed outside the program, as far as it can be put
    // back safely here, then the terminal.
    exit_undo_run_fault();
    if (fault_cleanup)
        fault_cleanup();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // A fault raised by the hardware is repeated on return with the default
    // action in force; make sure nothing runs on after it.
    signal(SIGKILL, SIG_DFL);
    raise(SIGKILL);
}

int install(int sig, void (*fn)(int), int flags)
{
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    return sigaction(sig, &sa, nullptr) == 0 ? 0 : -1;
}

}  // namespace

int signal_catch(int sig, SignalHandler handler)
{
    if (sig <= 0 || sig == SIGKILL || sig == SIGSTOP)
        return -1;
    if (signal_is_fault(sig))
        return install(sig, on_fault, SA_NODEFER);
    return install(sig, handler, SA_RESETHAND | SA_NODEFER);
}

void signal_ignore(int sig)
{
    install(sig, SIG_IGN, 0);
}

void signal_default(int sig)
{
    install(sig, SIG_DFL, 0);
}

namespace {

// The target's signals 1 to 15 by name (its 7, SIGEMT, does not exist here;
// 9 is SIGKILL, which cannot be caught), and the signals of this system
// whose default action would end the program with nothing put back: the
// user signals (numbers 10 and 12 here) and the power failure.
const int target_signals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGFPE,  SIGBUS,
                              SIGSEGV, SIGSYS, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGPWR};

}  // namespace

void signal_catch_all(SignalHandler handler)
{
    for (int sig : target_signals)
        signal_catch(sig, handler);
}

void signal_set_fault_cleanup(void (*cleanup)())
{
    fault_cleanup = cleanup;
}

namespace {

// Depth of signal_hold and the mask to put back at the last release.
int hold_depth = 0;
sigset_t mask_before_hold;

}  // namespace

void signal_hold()
{
    if (hold_depth++ > 0)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

void signal_release()
{
    if (hold_depth == 0 || --hold_depth > 0)
        return;
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}
