// A test's interrupter: while it lives, the thread that made it is sent
// SIGUSR1 every few milliseconds, caught by a handler installed without
// SA_RESTART, so every blocking call of that thread fails with EINTR when
// it has done nothing yet.  The signals caught are counted, so a test can
// show that its call was interrupted at all.
#pragma once

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace interrupter_detail {
inline volatile sig_atomic_t caught = 0;
inline void note(int)
{
    caught = caught + 1;
}
}  // namespace interrupter_detail

class Interrupter {
public:
    Interrupter() : target_(pthread_self())
    {
        struct sigaction sa {};
        sa.sa_handler = interrupter_detail::note;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: the call sees EINTR
        sigaction(SIGUSR1, &sa, &old_);
        interrupter_detail::caught = 0;
        thread_ = std::thread([this] {
            while (!stop_) {
                pthread_kill(target_, SIGUSR1);
                usleep(5000);
            }
        });
    }
    ~Interrupter()
    {
        stop_ = true;
        thread_.join();
        sigaction(SIGUSR1, &old_, nullptr);
    }
    // Signals caught by the thread so far.
    int caught() const { return interrupter_detail::caught; }

private:
    pthread_t target_;
    struct sigaction old_ {};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
