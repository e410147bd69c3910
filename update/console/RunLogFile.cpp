#include "update/console/RunLogFile.h"

#include "update/run/RunLogFile.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace update::console {

void saveRunLog(const std::vector<std::string>& lines, const std::string& path) {
    errno = 0;
    if (path != "-") {
        run::writeRunLogFile(path, lines);
        return;
    }
    std::cout << run::runLogText(lines);
    std::cout.flush();
    if (!std::cout) {
        const int error = errno;
        throw std::runtime_error("Не удалось записать файл " + path + ": " +
                                 std::strerror(error != 0 ? error : EIO));
    }
}

} // namespace update::console
