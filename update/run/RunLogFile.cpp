/*
 * Builds the day's run log path and text and writes the file, turning a file error into one
 * message that names the file.
 */
#include "update/run/RunLogFile.h"

#include "platform/os/File.h"
#include "platform/os/Os.h"

#include <stdexcept>

namespace update::run {

std::string todayIsoDate() {
    return platform::os::localTimeText("%Y-%m-%d");
}

std::string runLogFileName(const std::string& catalexFolder, const std::string& isoDate) {
    return catalexFolder + "update_" + isoDate + ".log";
}

// Every line gets CR LF, the last one too: lines {"a","b"} give "a\r\nb\r\n", and no lines give an
// empty text.
std::string runLogText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void writeRunLogFile(const std::string& path, const std::vector<std::string>& lines) {
    try {
        platform::os::replaceWholeFile(path, runLogText(lines));
    } catch (const platform::os::FileError& error) {
        throw std::runtime_error("Не удалось записать файл " + path + ": " + error.what());
    }
}

} // namespace update::run
