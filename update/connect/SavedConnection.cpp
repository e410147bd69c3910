/*
 * Keeps the product's saved database connection in the run context, then writes the run's own
 * connection over it in the LocalMachine store. Both functions use the same key and values, so
 * keepSavedConnection must run first for the saved text and server type to be written back later.
 */
#include "update/connect/SavedConnection.h"

#include "platform/registry/KeyPath.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "update/connect/CredentialForms.h"
#include "update/run/StartUp.h"

namespace update::connect {

using platform::registry::Root;

// Gives nothing for a path that does not split, a missing key or value, a value that is not
// binary, or a store that fails to load. Otherwise it gives the stored data without its last byte,
// and empty data stays empty.
std::optional<std::string> readWholeBinaryValue(const std::string& path, const std::string& name) {
    const auto keyPath = platform::registry::splitKeyPath(path);
    if (!keyPath) {
        return std::nullopt;
    }
    try {
        const platform::registry::RegKey top = platform::registry::loadStore(Root::LocalMachine);
        const platform::registry::RegKey* key = top.find(*keyPath);
        if (key == nullptr) {
            return std::nullopt;
        }
        const platform::registry::RegValue* value = key->findValue(name);
        if (value == nullptr || value->type != platform::registry::kRegBinary) {
            return std::nullopt;
        }
        return value->data.empty() ? std::string() : value->data.substr(0, value->data.size() - 1);
    } catch (const platform::registry::StoreError&) {
        return std::nullopt;
    }
}

void keepSavedConnection(update::run::RunContext& context) {
    // Only the first call reads the store; a later one, after writeRunConnection, would capture
    // the run's connection instead of the product's.
    if (context.ConnectionSaved) {
        return;
    }
    context.SavedConnectionString =
        readWholeBinaryValue(update::run::kBdConnectionKey, update::run::kConnectionStringValue)
            .value_or(std::string());
    std::string serverType;
    if (platform::registry::ReadRegString(Root::LocalMachine, update::run::kBdConnectionKey,
                                          update::run::kServerTypeValue,
                                          serverType) != platform::registry::kSuccess) {
        serverType.clear();
    }
    context.SavedServerType = serverType;
    context.ConnectionSaved = true;
}

void writeRunConnection(update::run::RunContext& context) {
    // The connection text is stored enciphered as binary, and the server type as plain text.
    const std::string bytes = encipherLoginText(context.UpdaterState.RunConnectionString);
    platform::registry::WriteRegBinary(Root::LocalMachine, update::run::kBdConnectionKey,
                                       update::run::kConnectionStringValue, bytes);
    platform::registry::WriteRegString(Root::LocalMachine, update::run::kBdConnectionKey,
                                       update::run::kServerTypeValue, context.DatabaseType);
}

} // namespace update::connect
