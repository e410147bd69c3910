/*
 * Runs the database update step. The DB_UPDATE items selected for the run's database type are read
 * for their share and source, then run one after another as script files or conversion libraries.
 * Their results are ANDed, and the BO_VERSION row is written only when every item succeeded. The
 * dry run uses the same selection helpers, so both see the same items. The bar's maximum is the
 * sum of the selected shares, and connections are closed on every exit, after an open Firebird
 * transaction is committed.
 */
#include "update/engine/DbUpdate.h"

#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/engine/DbVersion.h"
#include "update/engine/DryRun.h"
#include "update/engine/LibraryHost.h"
#include "update/engine/RunDialect.h"
#include "update/engine/ScriptFile.h"
#include "update/engine/SqlScript.h"
#include "update/run/LoadConfiguration.h"
#include "update/run/Progress.h"
#include "update/run/RunLog.h"
#include "update/run/UpdatePlan.h"

#include <climits>
#include <exception>

namespace update::engine {

namespace {

using platform::xml::Element;
using run::RunContext;
using run::WriteLogEntry;

// Always throws ItemValueError, quoting the raw attribute value and the configuration path so the
// bad item can be found.
[[noreturn]] void notANumber(const char* attribute, const std::string& value,
                             const std::string& configPath, const char* what) {
    throw ItemValueError("Значение \"" + value + "\" атрибута " + attribute +
                         " элемента DB_UPDATE в файле " + configPath + " не является " + what);
}

// Commits an open Firebird transaction first, then closes every connection; a failed commit still
// reaches closeAll because its error is swallowed.
void closeConnections(RunContext& context) {
    // What is still open on Firebird belongs to finished work: keep it.
    auto& fibDB = context.connections.fibDB;
    try {
        if (fibDB && fibDB->connected() && fibDB->inTransaction()) {
            fibDB->commit();
        }
    } catch (const std::exception&) {
        // Closing ignores every error.
    }
    context.connections.closeAll();
}

// A missing library file only gets a run log entry and leaves the result true, so the item does
// not count as failed.
bool runLibraryItem(RunContext& context, const Element& item, const std::string& path) {
    bool result = true;
    context.host.setStatusCaption(item.attribute("INFO_STRING"));
    context.host.processMessages();
    context.ItemStartPosition = context.host.barPosition();
    if (platform::os::fileExists(path)) {
        result = ExecuteLibrary(context, path);
    } else {
        WriteLogEntry(context, path, "Не найден файл");
    }
    // The bar ends exactly one share past where it stood before the item, whatever the library did
    // with it: from 40 with a share of 25 it is set to 65.
    run::setBarPosition(context, context.ItemStartPosition + context.CurrentItemShare);
    return result;
}

} // namespace

// Falls back to the program folder joined with the standard configuration file name when no
// document is loaded or it has no path.
std::string configPathOf(const RunContext& context) {
    if (context.ConfigDocument && !context.ConfigDocument->path().empty()) {
        return context.ConfigDocument->path();
    }
    return context.UpdaterState.ProgramFolder + run::kConfigFileName;
}

int itemSource(const Element& item, const std::string& configPath) {
    const std::string value = item.attribute("SOURCE");
    // Control characters around the number are trimmed before parsing, so "1" followed by a
    // newline reads as 1; the error still quotes the untrimmed text.
    const auto source = platform::text::parseInt32(platform::text::trimControls(value));
    if (!source) {
        notANumber("SOURCE", value, configPath, "целым числом");
    }
    return *source;
}

std::vector<Element> selectedItems(const RunContext& context, const Element& node,
                                   const std::string& configPath, double& total) {
    std::vector<Element> items;
    // total is reset and sums only the selected items' shares, so an unselected item with a bad
    // TIME_PERCENT is never parsed.
    total = 0.0;
    for (const Element& item : node.children()) {
        if (itemSelected(context, item)) {
            total += itemShare(item, configPath);
            items.push_back(item);
        }
    }
    return items;
}

bool itemSelected(const RunContext& context, const Element& item) {
    // Only SUBD is upper-cased, so DatabaseType must already be upper case to match: SUBD "oracle,
    // mssql" becomes "ORACLE, MSSQL" and matches "MSSQL". As a substring test, it lets one
    // attribute name several types.
    return platform::text::localeUpper(item.attribute("SUBD")).find(context.DatabaseType) !=
           std::string::npos;
}

double itemShare(const Element& item, const std::string& configPath) {
    const std::string value = item.attribute("TIME_PERCENT");
    const auto share = platform::text::parseDecimal(value);
    if (!share) {
        notANumber("TIME_PERCENT", value, configPath, "числом");
    }
    return *share;
}

bool ExecuteDbUpdate(Engine& engine, const Element& node) {
    RunContext& context = engine.context;
    // A null element is logged and fails before the bar or any connection is touched.
    if (!node) {
        WriteLogEntry(context, "", "Нет информации о файле скрипта");
        return false;
    }
    run::Host& host = context.host;
    host.setBarMaximum(100);
    host.setBarMinimum(0);
    host.setBarPosition(0);

    const std::string configPath = configPathOf(context);
    double total = 0.0;
    const std::vector<Element> items = selectedItems(context, node, configPath, total);
    // Shares 40 and 60 give a maximum of 100, clamped by clampedBarPosition to 0..INT_MAX.
    host.setBarMaximum(run::clampedBarPosition(total, 0, INT_MAX));

    bool result = true;
    try {
        for (const Element& item : items) {
            // Stored in the context so the item's runner can advance the bar by it, as
            // runLibraryItem does.
            context.CurrentItemShare = itemShare(item, configPath);
            const int source = itemSource(item, configPath);
            const std::string path = context.UpdaterState.ProgramFolder +
                                     platform::os::nativePath(item.attribute("FILENAME"));
            if (context.events != nullptr) {
                context.events->itemStarting(path);
            }
            bool itemResult = true;
            // A SOURCE other than the two known values runs nothing and leaves the item result
            // true.
            if (source == kSourceScript) {
                if (platform::os::fileExists(path)) {
                    itemResult = ExecuteScriptFile(engine, path);
                } else {
                    // A missing script file fails the item, unlike a missing library.
                    itemResult = false;
                    WriteLogEntry(context, path, "Не найден файл скрипта обновления базы данных");
                }
            } else if (source == kSourceLibrary) {
                itemResult = runLibraryItem(context, item, path);
            }
            // A failed item does not stop the loop; later items still run and the combined result
            // stays false.
            result = itemResult && result;
            if (context.events != nullptr) {
                context.events->itemEnded(path, itemResult);
            }
        }
        if (result && !context.UpdaterState.AlwaysUpdateDb) {
            result = WriteDbVersion(engine);
        }
    } catch (...) {
        closeConnections(context);
        throw;
    }
    closeConnections(context);
    return result;
}

bool runDatabaseUpdateAlone(RunContext& context) {
    run::Host& host = context.host;
    // Set only once kindStarting was sent, so the failure path reports kindEnded only for an
    // announced kind.
    bool started = false;
    try {
        const Element node = run::configElement(context, "DB_UPDATE");
        Engine engine(context);
        if (context.events != nullptr) {
            context.events->kindStarting(run::kKindDatabase);
        }
        started = true;
        // A missing DB_UPDATE counts as failed without calling ExecuteDbUpdate, so no run log
        // entry is written for it.
        const bool succeeded = node && ExecuteDbUpdate(engine, node);
        if (context.events != nullptr) {
            context.events->kindEnded(run::kKindDatabase, succeeded);
        }
        host.showInformation(succeeded ? "Обновление базы данных выполнено успешно"
                                       : "Обновление базы данных выполнено с ошибками",
                             true);
        return succeeded;
    } catch (const std::exception& error) {
        context.connections.closeAll();
        // An error that ends the kind ends it as a failure.
        if (started && context.events != nullptr) {
            try {
                // A second error from the listener is swallowed so the original error is the one
                // shown.
                context.events->kindEnded(run::kKindDatabase, false);
            } catch (const std::exception&) {
                // The error below is the one to tell.
            }
        }
        host.showError(error.what(), true);
        return false;
    }
}

std::string dryRunDatabaseUpdateAlone(RunContext& context, std::ostream& out,
                                      const std::optional<std::string>& sqlFile,
                                      DryRunReport& report) {
    SqlScript script;
    try {
        // Statements are collected only when a script file was asked for; otherwise the dry run
        // gets a null pointer.
        dryRunDatabaseUpdate(context, run::configElement(context, "DB_UPDATE"), report,
                             sqlFile ? &script : nullptr);
    } catch (const std::exception& error) {
        context.connections.closeAll();
        // The partial report is still written and flushed, showing how far the dry run got before
        // the error.
        writeDryRun(report, out);
        out.flush();
        return platform::text::tr("the dry run stopped: %s", {error.what()});
    }
    writeDryRun(report, out);
    out.flush();
    // The script file is written only after a dry run that went through; its write error becomes
    // the returned message.
    if (sqlFile) {
        try {
            writeScriptFile(*sqlFile, script.text(dialectOf(context.DatabaseType)));
        } catch (const std::exception& error) {
            return error.what();
        }
    }
    return {};
}

} // namespace update::engine
