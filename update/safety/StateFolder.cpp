/*
 * Picks the updater's state folder from UPDATE_STATE_DIR, the effective user, XDG_STATE_HOME or
 * HOME, in that order, and prepares it: missing parents first, then the folder itself through
 * preparePrivateFolder, then a chmod to 0700 when group or other bits remain.
 */
#include "update/safety/StateFolder.h"

#include "platform/os/Os.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/text/Messages.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace update::safety {

namespace {

bool absolute(const std::string& folder) {
    return !folder.empty() && folder.front() == '/';
}

// Makes the missing folders above folder (mode 0700), outermost first.
void makeParents(const std::string& folder) {
    // The search starts at index 1 so the root '/' is never made; for "/a/b/c/" it makes "/a",
    // then "/a/b", and stops at the final slash, leaving "/a/b/c" to preparePrivateFolder.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (slash + 1 >= folder.size()) {
            break;
        }
        // A parent that already exists is accepted as it is.
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error(
                platform::text::tr("cannot create the folder %s for the update's state: %s",
                                   {parent, std::strerror(errno)}));
        }
    }
}

} // namespace

std::string stateFolder() {
    using platform::os::environment;
    using platform::os::withTrailingDelimiter;
    // An empty UPDATE_STATE_DIR counts as unset.
    if (const auto set = environment("UPDATE_STATE_DIR"); set && !set->empty()) {
        return withTrailingDelimiter(*set);
    }
    if (::geteuid() == 0) {
        return "/var/lib/korvel/update/";
    }
    // A relative XDG_STATE_HOME is passed over, falling through to HOME.
    if (const auto state = environment("XDG_STATE_HOME"); state && absolute(*state)) {
        return withTrailingDelimiter(*state) + "korvel/update/";
    }
    const std::string home = environment("HOME").value_or("");
    if (!absolute(home)) {
        throw std::runtime_error(platform::text::tr(
            "no folder for the update's state: HOME is not set; set UPDATE_STATE_DIR"));
    }
    return withTrailingDelimiter(home) + ".local/state/korvel/update/";
}

std::string prepareStateFolder() {
    const std::string folder = stateFolder();
    makeParents(folder);
    platform::os::preparePrivateFolder(folder, "state folder of the update");
    struct stat st {};
    // The chmod runs only when stat succeeds and some group or other bit is set.
    if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
        ::chmod(folder.c_str(), 0700) != 0) {
        throw std::runtime_error(
            platform::text::tr("cannot make the state folder of the update %s private: %s",
                               {folder, std::strerror(errno)}));
    }
    return folder;
}

} // namespace update::safety
