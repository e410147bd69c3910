#pragma once

// The release folder (<CURDIR>): where updcfg.xml and the files of the release package are.

#include <optional>
#include <string>

namespace update::run {

// The places a release folder is looked for, each a folder with or without a trailing '/'.
struct ReleaseFolderPlaces {
    std::string packageOption;    // --package DIR; empty when not given
    std::string executableFolder; // the folder of the program file
    std::string currentFolder;    // the current folder of the process
};

// The places of this process: the option as given, the program's folder and the current
// folder.
ReleaseFolderPlaces releaseFolderPlaces(const std::string& packageOption);

// A folder as the run uses it: absolute, normalised, with a trailing '/'.
std::string releaseFolderPath(const std::string& folder);

// The release folder: the folder of the package option when it is given (whether it holds
// updcfg.xml or not: the run reports that); otherwise the executable's folder when it holds
// updcfg.xml (a release unpacked with its program), else the current folder when it holds one;
// nothing when neither does. The folder is absolute with a trailing '/'.
std::optional<std::string> findReleaseFolder(const ReleaseFolderPlaces& places);

} // namespace update::run
