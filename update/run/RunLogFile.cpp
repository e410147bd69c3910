#include "update/run/RunLogFile.h"

#include "platform/os/File.h"

#include <ctime>
#include <stdexcept>

namespace update::run {

std::string todayIsoDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string runLogFileName(const std::string& catalexFolder, const std::string& isoDate) {
    return catalexFolder + "update_" + isoDate + ".log";
}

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
