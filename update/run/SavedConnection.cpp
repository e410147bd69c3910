/*
 * Keeps the product's registry connection aside during a run and puts it back afterwards:
 * keepSavedConnection copies the values once per run, writeRunConnection puts the run's own values
 * in, and restoreSavedConnection writes the copies back. ConnectionSaved joins them: the first
 * keep sets it, which turns later keeps into no-ops, and it is the only condition for restoring.
 */
#include "update/run/SavedConnection.h"

#include "platform/registry/KeyPath.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "update/connect/CredentialForms.h"

namespace update::run {

using platform::registry::Root;

std::optional<std::string> readWholeBinaryValue(const std::string& path, const std::string& name) {
    const auto keyPath = platform::registry::splitKeyPath(path);
    if (!keyPath) {
        return std::nullopt;
    }
    try {
        // Reads the whole local-machine store; a StoreError from here on gives nothing, as an
        // absent value does.
        const platform::registry::RegKey top = platform::registry::loadStore(Root::LocalMachine);
        const platform::registry::RegKey* key = top.find(*keyPath);
        if (key == nullptr) {
            return std::nullopt;
        }
        const platform::registry::RegValue* value = key->findValue(name);
        if (value == nullptr || value->type != platform::registry::kRegBinary) {
            return std::nullopt;
        }
        // Drops the last byte, the trailing zero of the stored layout: 5 stored bytes give 4. An
        // empty value stays empty instead of having size() - 1 taken.
        return value->data.empty() ? std::string() : value->data.substr(0, value->data.size() - 1);
    } catch (const platform::registry::StoreError&) {
        return std::nullopt;
    }
}

void keepSavedConnection(RunContext& context) {
    if (context.ConnectionSaved) {
        return;
    }
    context.SavedConnectionString =
        readWholeBinaryValue(kBdConnectionKey, kConnectionStringValue).value_or(std::string());
    std::string serverType;
    if (platform::registry::ReadRegString(Root::LocalMachine, kBdConnectionKey, kServerTypeValue,
                                          serverType) != platform::registry::kSuccess) {
        // A failed read counts as absent, so the kept copy is empty.
        serverType.clear();
    }
    context.SavedServerType = serverType;
    context.ConnectionSaved = true;
}

void writeRunConnection(RunContext& context) {
    // The text is enciphered before either write, so a text that cannot be enciphered throws with
    // the registry untouched.
    const std::string bytes = connect::encipherLoginText(context.UpdaterState.RunConnectionString);
    platform::registry::WriteRegBinary(Root::LocalMachine, kBdConnectionKey, kConnectionStringValue,
                                       bytes);
    platform::registry::WriteRegString(Root::LocalMachine, kBdConnectionKey, kServerTypeValue,
                                       context.DatabaseType);
}

void restoreSavedConnection(const RunContext& context) {
    if (context.ConnectionSaved) {
        platform::registry::WriteRegBinary(Root::LocalMachine, kBdConnectionKey,
                                           kConnectionStringValue, context.SavedConnectionString);
        platform::registry::WriteRegString(Root::LocalMachine, kBdConnectionKey, kServerTypeValue,
                                           context.SavedServerType);
    }
}

} // namespace update::run
