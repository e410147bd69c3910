/*
 * Gathers the folders where a release may be and picks one of them. An explicit package option is
 * taken without checking it; otherwise the first folder holding the configuration file wins. Each
 * folder passes through releaseFolderPath, so callers always get the same normalised form.
 */
#include "update/run/ReleaseFolder.h"

#include "platform/os/Os.h"
#include "update/run/LoadConfiguration.h"

#include <filesystem>
#include <system_error>

namespace update::run {

ReleaseFolderPlaces releaseFolderPlaces(const std::string& packageOption) {
    std::error_code error;
    // A current folder that has been removed is no place to look.
    const std::filesystem::path current = std::filesystem::current_path(error);
    return {packageOption, platform::os::programFolder(), error ? std::string() : current.string()};
}

std::string releaseFolderPath(const std::string& folder) {
    // lexically_normal resolves "." and ".." without touching the disk, so "pkg/../rel" becomes an
    // absolute ".../rel" before the trailing delimiter is added.
    return platform::os::withTrailingDelimiter(
        std::filesystem::absolute(folder).lexically_normal().string());
}

std::optional<std::string> findReleaseFolder(const ReleaseFolderPlaces& places) {
    if (!places.packageOption.empty()) {
        return releaseFolderPath(places.packageOption);
    }
    // The executable's folder is checked before the current folder; an empty place, such as a
    // removed current folder, is skipped.
    for (const std::string* place : {&places.executableFolder, &places.currentFolder}) {
        if (place->empty()) {
            continue;
        }
        const std::string folder = releaseFolderPath(*place);
        if (platform::os::fileExists(folder + kConfigFileName)) {
            return folder;
        }
    }
    return std::nullopt;
}

} // namespace update::run
