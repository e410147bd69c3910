#pragma once

// SIGINT and SIGTERM watched for the length of one step that must be repaired before the program
// ends (the BLOB filling without forced writes), in a program whose signals no SignalGuard holds:
// a signal that comes runs the repair on a thread of the watch, then goes on to the handling it
// had before (the database client's, the window's, or the default end of the program), as if it
// came now. A program whose signals a SignalGuard holds never reaches the watch's handler; its
// guard repairs instead.

#include <functional>
#include <thread>

namespace update::safety {

class StopSignalWatch {
public:
    // Takes over SIGINT and SIGTERM until the object goes away. One watch at a time.
    explicit StopSignalWatch(std::function<void(int signal)> repair);
    // Gives the signals back to their previous handling.
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

private:
    void wait();

    std::function<void(int)> repair_;
    std::thread waiter_;
};

} // namespace update::safety
