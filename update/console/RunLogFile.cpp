/*
 * Writes the run log lines to the named file, or to standard output when the path is "-", and
 * raises a runtime_error when the standard output write fails.
 */
#include "update/console/RunLogFile.h"

#include "update/run/RunLogFile.h"

#include <iostream>
#include <stdexcept>

namespace update::console {

void saveRunLog(const std::vector<std::string>& lines, const std::string& path) {
    if (path != "-") {
        run::writeRunLogFile(path, lines);
        return;
    }
    std::cout << run::runLogText(lines);
    std::cout.flush();
    // Flushing first makes a failed write show in the stream state before this check.
    if (!std::cout) {
        throw std::runtime_error("Не удалось записать файл " + path);
    }
}

} // namespace update::console
