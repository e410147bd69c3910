/*
 * Answers the update's confirmations without a window. With --yes the base console host answers,
 * because its settings carry confirmAnswer set from yes. Otherwise the Ask callback is asked, and
 * when it gives nothing the host records that and falls back to the base. askOnTerminal is the
 * usual Ask: it puts the question on /dev/tty and reads one line back.
 */
#include "update/app/HeadlessHost.h"

#include "platform/text/Messages.h"
#include "platform/text/Text.h"

#include <fcntl.h>
#include <unistd.h>

namespace update::app {

HeadlessHost::HeadlessHost(std::ostream& out, std::ostream& err, Settings settings, bool yes,
                           Ask ask)
    : ConsoleHost(out, err,
                  [&] {
                      // settings reaches the base by value, so the flag must be set in this lambda
                      // before ConsoleHost is built.
                      settings.confirmAnswer = yes;
                      return settings;
                  }()),
      yes_(yes), ask_(std::move(ask)) {}

bool HeadlessHost::confirm(const std::string& text, bool withOwner) {
    if (yes_) {
        return ConsoleHost::confirm(text, withOwner);
    }
    const std::optional<bool> answer = ask_ ? ask_(text) : std::nullopt;
    if (!answer) {
        // Here confirmAnswer is false.
        unanswered_ = true;
        return ConsoleHost::confirm(text, withOwner);
    }
    return *answer;
}

std::optional<bool> askOnTerminal(const std::string& question) {
    // O_NOCTTY keeps the terminal from becoming the controlling one, and O_CLOEXEC keeps child
    // programs from inheriting fd.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text = run::kConfirmationCaption;
    text += ": ";
    for (char c : question) {
        if (c != '\r') {
            text.push_back(c);
        }
    }
    // TRANSLATORS: the answers the question takes: y, yes, д or да for yes, anything else no.
    text += " " + platform::text::tr("[y/N]") + " ";
    std::optional<bool> answer;
    if (::write(fd, text.data(), text.size()) >= 0) {
        std::string line;
        char c = 0;
        ssize_t got = 0;
        // The line is read byte by byte until a newline, end of input or an error.
        while ((got = ::read(fd, &c, 1)) == 1 && c != '\n') {
            line.push_back(c);
        }
        // End of input with nothing typed gives no answer, so it counts as unanswered. Enter alone
        // reads the newline, so got is 1 and the word "" means no.
        if (got == 1 || !line.empty()) {
            const std::string word = platform::text::trimControls(line);
            answer = word == "y" || word == "Y" || word == "yes" || word == "д" || word == "Д" ||
                     word == "да";
        }
    }
    ::close(fd);
    return answer;
}

} // namespace update::app
