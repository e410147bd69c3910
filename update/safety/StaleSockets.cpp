/*
 * Unlinks the update-*.sock entries of folder that isStaleSocket reports stale, returning only
 * paths whose unlink succeeded; an unreadable folder yields none.
 */
#include "update/safety/StaleSockets.h"

#include "platform/os/DatagramSocket.h"

#include <filesystem>
#include <unistd.h>

namespace update::safety {

std::vector<std::string> removeStaleSockets(const std::string& folder) {
    std::vector<std::string> removed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The prefix (7 characters) and the suffix (5) make 12, so a name must hold something
        // between them.
        if (name.rfind("update-", 0) != 0 || name.size() <= 12 ||
            name.compare(name.size() - 5, 5, ".sock") != 0) {
            continue;
        }
        const std::string path = entry.path().string();
        if (platform::os::isStaleSocket(path) && ::unlink(path.c_str()) == 0) {
            removed.push_back(path);
        }
    }
    return removed;
}

} // namespace update::safety
