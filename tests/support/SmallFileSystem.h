#pragma once

// A program run with one folder on a small file system of its own: a tmpfs mounted in a private
// mount namespace (unshare -m) that ends with the program, so that the tests can make a folder
// run out of room without touching the machine's file systems.

#include "tests/support/RunProgram.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Runs program with arguments, its streams in the files of callFolder, with folder (which must
// exist) covered by an empty tmpfs of size bytes (as mount's size option reads it: "256k", "1m").
// Nothing when this machine gives the test no mount namespace (unshare or mount refused): the
// test is then skipped. A GTEST_SKIP() needs the caller's own return.
std::optional<ProgramOutcome>
runOnSmallFileSystem(const std::filesystem::path& folder, const std::string& size,
                     const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& callFolder, const ProgramStreams& streams = {});

} // namespace testsupport
