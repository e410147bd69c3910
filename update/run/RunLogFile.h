#pragma once

// The run log saved as a file at the end of every run: CatalexFolder + "update_" + the date as
// YYYY-MM-DD + ".log", the lines of the log in UTF-8, each ended by CR LF.

#include <string>
#include <vector>

namespace update::run {

// Today's local date as YYYY-MM-DD.
std::string todayIsoDate();

// CatalexFolder + "update_" + isoDate + ".log". An ISO date holds no path delimiter, so the
// name always lies in that folder (the current folder when CatalexFolder is empty).
std::string runLogFileName(const std::string& catalexFolder, const std::string& isoDate);

// The lines, each followed by CR LF.
std::string runLogText(const std::vector<std::string>& lines);

// Replaces the file atomically by the lines: a reader, or a crash in the middle, sees the old
// file or the new one, never a part. A second run of the day replaces the first one's file.
// Throws std::runtime_error naming the file and the reason when it cannot be written.
void writeRunLogFile(const std::string& path, const std::vector<std::string>& lines);

} // namespace update::run
