#pragma once

// Message sockets left behind by runs that were killed: update-<HANDLE>.sock files of the
// private runtime folder that no program is bound to any more.

#include <string>
#include <vector>

namespace update::safety {

// Removes the stale message sockets of folder (with a trailing '/'); returns their paths. A
// socket that a running program reads is left alone.
std::vector<std::string> removeStaleSockets(const std::string& folder);

} // namespace update::safety
