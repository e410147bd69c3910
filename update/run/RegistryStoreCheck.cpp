#include "update/run/RegistryStoreCheck.h"

namespace update::run {

std::string refusedRegistryStores(const std::vector<platform::registry::Root>& roots) {
    std::string problems;
    for (const platform::registry::Root root : roots) {
        if (const std::string problem = platform::registry::storeProblem(root); !problem.empty()) {
            problems += (problems.empty() ? "" : "\n") + problem;
        }
    }
    return problems;
}

bool reportRefusedRegistryStore(Host& host) {
    const std::string problems = refusedRegistryStores();
    if (problems.empty()) {
        return true;
    }
    host.showError("Хранилище реестра программы не может быть использовано, работа прекращена:\n" +
                       problems,
                   false);
    return false;
}

} // namespace update::run
