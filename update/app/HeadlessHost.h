#pragma once

// The console host of the headless update: a confirmation is answered by --yes, else by a
// question on the terminal; without either it is refused and the host remembers that nobody
// could answer it.

#include "update/console/ConsoleHost.h"

#include <functional>
#include <optional>
#include <string>

namespace update::app {

class HeadlessHost : public console::ConsoleHost {
public:
    // ask puts a question to the person at the terminal: true for yes, false for no, nothing
    // when there is no terminal. Unset: there is none.
    using Ask = std::function<std::optional<bool>(const std::string& question)>;

    HeadlessHost(std::ostream& out, std::ostream& err, Settings settings, bool yes, Ask ask);

    bool confirm(const std::string& text, bool withOwner) override;

    // A confirmation was asked that neither --yes nor a terminal could answer.
    bool confirmationUnanswered() const { return unanswered_; }

private:
    bool yes_;
    Ask ask_;
    bool unanswered_ = false;
};

// Asks on /dev/tty for y(es) or n(o) (also д/н); nothing when there is no terminal.
std::optional<bool> askOnTerminal(const std::string& question);

} // namespace update::app
