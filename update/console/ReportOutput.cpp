/*
 * Keeps a private copy of standard output for the --json report and points descriptor 1 at the
 * error stream; the report is later written through the copy.
 */
#include "update/console/ReportOutput.h"

#include "platform/text/Messages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace update::console {

ReportOutput::ReportOutput(bool enabled) {
    if (!enabled) {
        return;
    }
    // Flushed first, so text already buffered goes to the real standard output rather than the
    // error stream.
    std::cout.flush();
    // Close-on-exec: the child programs get the error stream as their standard output, never
    // the report's.
    kept_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept_ < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        throw std::runtime_error(platform::text::tr(
            "cannot keep standard output for the report: %s", {std::strerror(errno)}));
    }
}

ReportOutput::~ReportOutput() {
    if (kept_ >= 0) {
        close(kept_);
    }
}

bool ReportOutput::write(const platform::text::Json& document) {
    if (kept_ < 0) {
        return false;
    }
    std::cout.flush();
    const std::string text = document.dump() + "\n";
    std::size_t done = 0;
    // Loops over partial writes and retries on EINTR; a write of 0 bytes counts as a failure, so
    // the loop cannot spin.
    while (done < text.size()) {
        const ssize_t written = ::write(kept_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace update::console
