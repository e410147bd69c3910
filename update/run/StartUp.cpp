/*
 * Hooks for the window's life: creation reads the switch and clears ConnectionSaved, so the first
 * login keeps the registry values; closing writes them back before the connections close.
 */
#include "update/run/StartUp.h"

#include "platform/text/Text.h"
#include "update/run/SavedConnection.h"

namespace update::run {

bool hasLogCheckErrorsSwitch(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // Only a to z change case, so "logCheckError" matches and "--log-check-errors" does not.
        if (platform::text::asciiUpper(argument) == "LOGCHECKERROR") {
            return true;
        }
    }
    return false;
}

void FormCreate(RunContext& context, const std::vector<std::string>& arguments) {
    context.LogCheckErrors = hasLogCheckErrorsSwitch(arguments);
    context.ConnectionSaved = false;
}

void FormCloseQuery(RunContext& context) {
    restoreSavedConnection(context);
    context.connections.closeAll();
}

void FormDestroy(RunContext& context) {
    context.ConfigDocument.reset();
}

} // namespace update::run
