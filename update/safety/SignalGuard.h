#pragma once

// Repairs what a run would leave behind when the program is stopped by SIGINT or SIGTERM in the
// middle of it: the product's saved connection of a headless run, the forced writes of the BLOB
// filling. The two signals are blocked in every thread (the guard must be
// made before any other thread starts, so that the database client's threads inherit the
// mask) and waited for by a thread of the guard, which runs the restore under the guard's lock
// and then ends the program by the signal. The main thread holds the lock while it changes
// what the restore reads (the login) so that the restore never sees half of it.

#include <functional>
#include <mutex>
#include <thread>

namespace update::safety {

class SignalGuard {
public:
    SignalGuard();
    // Lets the signals through again; a signal that came in the meantime is handled first.
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // What a signal runs, given its number, before the program ends (none: nothing).
    void setRestore(std::function<void(int signal)> restore);

    // Held by the main thread while it changes what the restore reads.
    std::mutex& lock() { return mutex_; }

private:
    void wait();

    std::mutex mutex_;
    std::function<void(int signal)> restore_;
    int wakeFd_[2] = {-1, -1};
    std::thread waiter_;
};

} // namespace update::safety
