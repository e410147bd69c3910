/*
 * Gathers the reasons the registry store roots cannot be used and, at start-up, decides whether
 * the program may go on. The per-root problems are joined into one text, prefixed with a line
 * saying that work stops, and shown in an error box without an owner.
 */
#include "update/run/RegistryStoreCheck.h"

namespace update::run {

std::string refusedRegistryStores(const std::vector<platform::registry::Root>& roots) {
    std::string problems;
    for (const platform::registry::Root root : roots) {
        if (const std::string problem = platform::registry::storeProblem(root); !problem.empty()) {
            // The line break goes only between problems, so two refused roots give "a\nb" with
            // none at the end.
            problems += (problems.empty() ? "" : "\n") + problem;
        }
    }
    return problems;
}

std::string refusedRegistryStoreMessage() {
    const std::string problems = refusedRegistryStores();
    if (problems.empty()) {
        return problems;
    }
    return "Хранилище реестра программы не может быть использовано, работа прекращена:\n" +
           problems;
}

bool reportRefusedRegistryStore(Host& host) {
    const std::string message = refusedRegistryStoreMessage();
    if (message.empty()) {
        return true;
    }
    host.showError(message, false);
    return false;
}

} // namespace update::run
