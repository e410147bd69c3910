/*
 * Rehearses the database update without running its statements. The same DB_UPDATE items are
 * selected, script files are loaded, and every group and element has its conditions checked
 * against the current database. Libraries, BLOB fillings and the version row are described instead
 * of run. DryRun fills a DryRunReport item by item and, given a SqlScript, appends the statements
 * the update would execute and comments for steps it cannot express as SQL. writeDryRun renders
 * the report as indented text and dryRunJson as JSON.
 */
#include "update/engine/DryRun.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/ReadOnlyConnection.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "update/connect/uValList.h"
#include "update/engine/BlobFields.h"
#include "update/engine/Conditions.h"
#include "update/engine/DbUpdate.h"
#include "update/engine/DbVersion.h"
#include "update/engine/RunDialect.h"
#include "update/engine/ScriptFile.h"
#include "update/run/Placeholders.h"
#include "update/run/RunConnection.h"

#include <filesystem>

namespace update::engine {

namespace {

using platform::text::tr;
using platform::xml::Element;
using run::RunContext;

// One pass over the selected items; wouldChange_ turns true at the first element that would run or
// the first present library, and every condition check after that is marked as evaluated on the
// database before those changes.
class DryRun {
public:
    DryRun(RunContext& context, DryRunReport& report, SqlScript* sql)
        : context_(context), engine_(context), report_(report), sql_(sql) {}

    // A missing file, or one loadScript cannot read, ends the item with just that flag, so no
    // connection is opened for it.
    void scriptFile(DryRunItem& item) {
        item.present = platform::os::fileExists(item.path);
        if (!item.present) {
            return;
        }
        const auto document = loadScript(item.path);
        if (!document) {
            item.unreadable = true;
            return;
        }
        // Each script file gets a freshly reopened run connection, and clearing the descriptions
        // keeps the fillings of this file to its own MOVE_BLOB groups.
        run::reopenRunConnection(context_);
        engine_.BlobDescrList.clear();
        if (sql_ != nullptr) {
            sql_->comment("script file " + item.path);
        }
        const std::vector<Element> groups = document->root().children();
        // Groups are numbered from 1 in document order.
        for (std::size_t i = 0; i < groups.size(); ++i) {
            group(item, groups[i], i + 1);
        }
        blobFilling(item);
    }

    void library(DryRunItem& item) {
        item.present = platform::os::fileExists(item.path);
        // A present library counts as a change, so later condition checks carry the afterChanges
        // mark; its connection string is kept with the password masked.
        if (item.present) {
            item.libraryConnection =
                maskedConnectionString(context_.UpdaterState.RunConnectionString);
            wouldChange_ = true;
        }
        if (sql_ != nullptr) {
            sql_->comment("here the update calls the conversion library " + item.path +
                          (item.present ? "" : " (missing)"));
        }
    }

    void versionRow() {
        // With AlwaysUpdateDb the versionRow stays empty, which writeDryRun reports as no row;
        // otherwise it holds the statement WriteDbVersion would build and is added to the script.
        if (context_.UpdaterState.AlwaysUpdateDb) {
            return;
        }
        report_.versionRow = versionStatement(context_);
        if (sql_ != nullptr) {
            sql_->statement(*report_.versionRow);
        }
    }

private:
    // Every element is reported: whether a statement with STOP_ON_EXCEPTION would fail, and
    // end the file early, only the real run can tell.
    // A group or an element enters the report once its condition is checked, so that a
    // report cut short by an error holds no half-checked one.
    void group(DryRunItem& item, const Element& node, std::size_t number) {
        DryRunGroup checked;
        checked.number = number;
        checked.name = node.name();
        checked.moveBlob = flagOn(node, "MOVE_BLOB");
        // A group whose condition does not hold is still added, marked skipped and without
        // elements.
        checked.skipped = !conditions(item.path, node, checked.condition);
        DryRunGroup& group = item.groups.emplace_back(std::move(checked));
        if (group.skipped) {
            return;
        }
        // Descriptions come only from groups whose condition holds, so a skipped MOVE_BLOB group
        // adds no filling.
        if (group.moveBlob) {
            collectBlobDescriptions(engine_, node);
        }
        const std::vector<Element> elements = node.children();
        for (std::size_t j = 0; j < elements.size(); ++j) {
            element(item.path, group, elements[j], j + 1);
        }
    }

    void element(const std::string& path, DryRunGroup& group, const Element& node,
                 std::size_t number) {
        DryRunElement element;
        element.number = number;
        const bool holds = conditions(path, node, element.condition);
        // Placeholders are expanded before masking, so a password a placeholder brings in is
        // hidden too; the SQL script receives the expanded text unmasked.
        const std::string statement = run::ExpandPlaceholders(context_, node.firstChildValue());
        element.statement = masked(statement);
        element.stopOnException = flagOn(node, "STOP_ON_EXCEPTION");
        element.logError = flagOn(node, "LOG_ERROR");
        // An element whose condition fails is still reported, with wouldRun false, but it neither
        // sets wouldChange_ nor reaches the script.
        element.wouldRun = holds;
        group.elements.push_back(std::move(element));
        if (holds) {
            wouldChange_ = true;
            if (sql_ != nullptr) {
                sql_->statement(statement);
            }
        }
    }

    // An empty trace means nothing was checked: condition stays unset, which the text shows as no
    // condition and the JSON as null, while the returned value is still what CheckConditions
    // decided.
    bool conditions(const std::string& path, const Element& node,
                    std::optional<DryRunCondition>& condition) {
        std::vector<CheckedCondition> trace;
        const bool holds = CheckConditions(engine_, node, path, &trace);
        if (trace.empty()) {
            return holds;
        }
        condition.emplace();
        condition->text = node.attribute("CONDITION");
        condition->holds = holds;
        for (const CheckedCondition& check : trace) {
            // Each check records whether an earlier statement or library would already have
            // changed the database, since the check ran on its current state.
            condition->checks.push_back({check.text, check.value, check.query, wouldChange_});
        }
        return holds;
    }

    // Reports for each description the keys and data files present now and the DROP that follows.
    // Firebird takes "DROP name" and the other dialects "DROP COLUMN name", so table DOCS with key
    // FILE_ID gives "ALTER TABLE DOCS DROP COLUMN FILE_ID" outside Firebird.
    void blobFilling(DryRunItem& item) {
        for (const TBlobDescr& d : engine_.BlobDescrList) {
            DryRunBlobFilling& filling = item.blobFillings.emplace_back();
            filling.table = d.TableName;
            filling.blobField = d.BlobField;
            filling.keyField = d.GuidField;
            if (sql_ != nullptr) {
                sql_->comment("here the update loads " + d.TableName + "." + d.BlobField +
                              " from the data files named by " + d.GuidField);
            }
            blobRows(d, filling);
            const bool firebird = runDialect(context_) == Dialect::Firebird;
            filling.drop = "ALTER TABLE " + d.TableName + (firebird ? " DROP " : " DROP COLUMN ") +
                           d.GuidField;
            if (sql_ != nullptr) {
                sql_->statement(filling.drop);
            }
        }
    }

    // Lists each non-null key with the file blobDataPath gives it; a failing query, reported as
    // keys the earlier statements may create, is kept in keysError and does not stop the dry run.
    void blobRows(const TBlobDescr& d, DryRunBlobFilling& filling) {
        const std::string select = "SELECT " + d.GuidField + " FROM " + d.TableName + " WHERE " +
                                   d.GuidField + " IS NOT NULL";
        try {
            const auto rows = runConnection(context_).query(select);
            for (; !rows->eof(); rows->next()) {
                DryRunBlobFile& file = filling.files.emplace_back();
                file.key = rows->text(0);
                file.path = blobDataPath(context_, file.key);
                std::error_code error;
                const auto size = std::filesystem::file_size(file.path, error);
                // A size is recorded only when file_size succeeds and the key has no slash,
                // backslash or NUL; otherwise the file shows as missing. The length argument keeps
                // the NUL in the set.
                if (!error &&
                    file.key.find_first_of(std::string("/\\\0", 3)) == std::string::npos) {
                    file.size = size;
                }
            }
        } catch (const platform::db::DbError& error) {
            filling.keysError = error.what();
        }
    }

    // Replaces the SQL password and the expanded PASSWORD_INI value with "***", leaving secrets
    // shorter than two characters alone. With "pw", "a=pw;b=pw" becomes "a=***;b=***": the search
    // restarts at at + 3, just past the inserted stars.
    std::string masked(std::string text) const {
        for (const std::string& secret : {context_.UpdaterState.SqlPassword,
                                          run::ExpandPlaceholders(context_, "<PASSWORD_INI>")}) {
            if (secret.size() < 2) {
                continue;
            }
            for (auto at = text.find(secret); at != std::string::npos;
                 at = text.find(secret, at + 3)) {
                text.replace(at, secret.size(), "***");
            }
        }
        return text;
    }

    RunContext& context_;
    // The dry run's own engine state: the BLOB columns to fill and the query texts.
    Engine engine_;
    DryRunReport& report_;
    SqlScript* sql_;
    bool wouldChange_ = false;
};

// Prints the condition line, then for each check its value, the afterChanges note and its query,
// indented under the given prefix.
void writeCondition(const std::optional<DryRunCondition>& condition, const char* indent,
                    std::ostream& out) {
    if (!condition) {
        out << indent << tr("condition: none") << '\n';
        return;
    }
    out << indent
        << (condition->holds ? tr("condition: %s -> holds", {condition->text})
                             : tr("condition: %s -> does not hold", {condition->text}))
        << '\n';
    for (const DryRunCheck& check : condition->checks) {
        out << indent << "  " << check.text << " = " << (check.value ? tr("true") : tr("false"));
        if (check.afterChanges) {
            out << " "
                << tr("(evaluated on the database as it is now, before the statements above)");
        }
        out << "\n" << indent << "    " << tr("query: %s", {check.query}) << '\n';
    }
}

// A missing or unreadable file prints only the message the real run would log; a skipped group
// prints its condition but no elements.
void writeScriptItem(const DryRunItem& item, std::ostream& out) {
    out << "  " << tr("script file %s", {item.path}) << '\n';
    if (!item.present) {
        out << "    "
            << tr("missing: the real run logs \"%s\" and fails",
                  {"Не найден файл скрипта обновления базы данных"})
            << '\n';
        return;
    }
    if (item.unreadable) {
        out << "    "
            << tr("unreadable: the real run logs \"%s\" and fails", {"Ошибка доступа к файлу"})
            << '\n';
        return;
    }
    for (const DryRunGroup& group : item.groups) {
        out << "    " << tr("group %s <%s>", {std::to_string(group.number), group.name})
            << (group.moveBlob ? " MOVE_BLOB" : "") << '\n';
        writeCondition(group.condition, "      ", out);
        if (group.skipped) {
            out << "      " << tr("skipped: its condition does not hold") << '\n';
            continue;
        }
        for (const DryRunElement& element : group.elements) {
            out << "      " << tr("element %s", {std::to_string(element.number)}) << '\n';
            writeCondition(element.condition, "        ", out);
            out << "        " << tr("statement: %s", {element.statement}) << '\n';
            out << "        STOP_ON_EXCEPTION " << (element.stopOnException ? 1 : 0)
                << ", LOG_ERROR " << (element.logError ? 1 : 0) << '\n';
            out << "        " << (element.wouldRun ? tr("would run: yes") : tr("would run: no"))
                << '\n';
        }
    }
    for (const DryRunBlobFilling& filling : item.blobFillings) {
        out << "    "
            << tr("BLOB filling: %s.%s from the files named by %s",
                  {filling.table, filling.blobField, filling.keyField})
            << '\n';
        // Shown only when the key query succeeded and found nothing, so a query error is not taken
        // for empty data.
        if (filling.files.empty() && filling.keysError.empty()) {
            out << "      " << tr("no row has a key now") << '\n';
        }
        for (const DryRunBlobFile& file : filling.files) {
            out << "      " << file.key << ": " << file.path << " ";
            if (file.size) {
                out << platform::text::trn("(%s byte)", "(%s bytes)", *file.size,
                                           {std::to_string(*file.size)})
                    << '\n';
            } else {
                out << tr("(missing)") << '\n';
            }
        }
        if (!filling.keysError.empty()) {
            out << "      "
                << tr("the keys cannot be read on the database as it is now (the statements "
                      "above may make them): %s",
                      {filling.keysError})
                << '\n';
        }
        if (!filling.drop.empty()) {
            out << "      " << tr("then: %s", {filling.drop}) << '\n';
        }
    }
}

// No condition gives a null Json, matching "condition: none" in the text.
platform::text::Json conditionJson(const std::optional<DryRunCondition>& condition) {
    using platform::text::Json;
    if (!condition) {
        return {};
    }
    Json checks = Json::array();
    for (const DryRunCheck& check : condition->checks) {
        checks.push(Json::object()
                        .set("check", check.text)
                        .set("value", check.value)
                        .set("query", check.query)
                        .set("after_changes", check.afterChanges));
    }
    return Json::object()
        .set("text", condition->text)
        .set("holds", condition->holds)
        .set("checks", checks);
}

platform::text::Json itemJson(const DryRunItem& item) {
    using platform::text::Json;
    // Any other SOURCE is labelled "none" and gets only the common fields.
    const char* kind = item.source == kSourceScript    ? "script"
                       : item.source == kSourceLibrary ? "library"
                                                       : "none";
    Json json = Json::object()
                    .set("number", static_cast<std::int64_t>(item.number))
                    .set("time_percent", item.timePercent)
                    .set("source", item.source)
                    .set("kind", kind)
                    .set("path", item.path)
                    .set("present", item.present);
    if (item.source == kSourceLibrary) {
        // A missing library, whose libraryConnection was never filled, gets a null
        // library_connection.
        json.set("library_connection",
                 item.libraryConnection.empty() ? Json() : Json(item.libraryConnection));
        return json;
    }
    if (item.source != kSourceScript) {
        return json;
    }
    Json groups = Json::array();
    for (const DryRunGroup& group : item.groups) {
        Json elements = Json::array();
        for (const DryRunElement& element : group.elements) {
            elements.push(Json::object()
                              .set("number", static_cast<std::int64_t>(element.number))
                              .set("condition", conditionJson(element.condition))
                              .set("statement", element.statement)
                              .set("stop_on_exception", element.stopOnException)
                              .set("log_error", element.logError)
                              .set("would_run", element.wouldRun));
        }
        groups.push(Json::object()
                        .set("number", static_cast<std::int64_t>(group.number))
                        .set("name", group.name)
                        .set("move_blob", group.moveBlob)
                        .set("condition", conditionJson(group.condition))
                        .set("skipped", group.skipped)
                        .set("elements", elements));
    }
    Json fillings = Json::array();
    for (const DryRunBlobFilling& filling : item.blobFillings) {
        Json files = Json::array();
        for (const DryRunBlobFile& file : filling.files) {
            files.push(
                Json::object()
                    .set("key", file.key)
                    .set("path", file.path)
                    .set("size", file.size ? Json(static_cast<std::int64_t>(*file.size)) : Json()));
        }
        fillings.push(
            Json::object()
                .set("table", filling.table)
                .set("blob_field", filling.blobField)
                .set("key_field", filling.keyField)
                .set("files", files)
                .set("keys_error", filling.keysError.empty() ? Json() : Json(filling.keysError))
                .set("drop", filling.drop.empty() ? Json() : Json(filling.drop)));
    }
    // unreadable, groups and blob_fillings appear only for script items.
    json.set("unreadable", item.unreadable).set("groups", groups).set("blob_fillings", fillings);
    return json;
}

} // namespace

void writeDryRun(const DryRunReport& report, std::ostream& out) {
    // Without DB_UPDATE a single line quotes the log entry the real run would write.
    if (!report.hasDbUpdate) {
        out << tr("The configuration has no DB_UPDATE element: the real run logs \"%s\" and "
                  "fails.",
                  {"Нет информации о файле скрипта"})
            << '\n';
        return;
    }
    for (const DryRunItem& item : report.items) {
        out << tr("Item %s (%s %%)", {std::to_string(item.number), item.timePercent}) << '\n';
        if (item.source == kSourceScript) {
            writeScriptItem(item, out);
        } else if (item.source == kSourceLibrary) {
            out << "  "
                << (item.present ? tr("conversion library %s (present)", {item.path})
                                 : tr("conversion library %s (missing)", {item.path}))
                << '\n';
            if (item.present) {
                out << "    "
                    << tr("DoIt would be called with \"%s\", \"%s\"",
                          {item.libraryConnection, report.databaseType})
                    << '\n';
            } else {
                out << "    " << tr("the real run logs \"%s\" and goes on", {"Не найден файл"})
                    << '\n';
            }
        } else {
            out << "  " << tr("SOURCE %s: nothing runs", {std::to_string(item.source)}) << '\n';
        }
    }
    // A report cut short by an error ends after its items, with no version line.
    if (!report.finished) {
        return;
    }
    // A finished report without versionRow means AlwaysUpdateDb, since versionRow() stores the
    // statement otherwise.
    if (!report.versionRow) {
        out << tr("No BO_VERSION row would be written (ALWAYS_UPDATE_DB).") << '\n';
        return;
    }
    out << tr("BO_VERSION row that would be written when everything succeeds:") << "\n  "
        << *report.versionRow << '\n';
}

platform::text::Json dryRunJson(const DryRunReport& report) {
    using platform::text::Json;
    Json items = Json::array();
    for (const DryRunItem& item : report.items) {
        items.push(itemJson(item));
    }
    return Json::object()
        .set("db_update", report.hasDbUpdate)
        .set("finished", report.finished)
        .set("items", items)
        .set("version_row", report.versionRow ? Json(*report.versionRow) : Json());
}

// Text without a Password value comes back unchanged; otherwise the parsed list is rebuilt with
// the password as "***".
std::string maskedConnectionString(const std::string& connectionString) {
    update::connect::TValList parameters;
    parameters.ParseText(connectionString);
    if (parameters.GetValue("Password").empty()) {
        return connectionString;
    }
    parameters.SetValue("Password", "***");
    return parameters.BuildText();
}

void dryRunDatabaseUpdate(RunContext& context, const Element& node, DryRunReport& report,
                          SqlScript* sql) {
    // Recorded first so the library lines can show it even in a report cut short.
    report.databaseType = context.DatabaseType;
    // A missing DB_UPDATE gives a finished report with hasDbUpdate false and no items.
    if (!node) {
        report.hasDbUpdate = false;
        report.finished = true;
        return;
    }
    const std::string configPath = configPathOf(context);
    double total = 0.0;
    // Selection and share parsing run before any item is added, so an ItemValueError here leaves
    // the report without items.
    const std::vector<Element> items = selectedItems(context, node, configPath, total);
    DryRun dryRun(context, report, sql);
    try {
        std::size_t number = 0;
        for (const Element& element : items) {
            // SOURCE is parsed before the item is added, so a bad value leaves no half-filled
            // item.
            const int source = itemSource(element, configPath);
            DryRunItem& item = report.items.emplace_back();
            // Numbered from 1 among selected items only, not among all children of DB_UPDATE.
            item.number = ++number;
            item.timePercent = element.attribute("TIME_PERCENT");
            item.source = source;
            item.path = context.UpdaterState.ProgramFolder +
                        platform::os::nativePath(element.attribute("FILENAME"));
            if (item.source == kSourceScript) {
                dryRun.scriptFile(item);
            } else if (item.source == kSourceLibrary) {
                dryRun.library(item);
            }
        }
        dryRun.versionRow();
        // Set only after every item and the version row went through; writeDryRun prints the
        // version line only then.
        report.finished = true;
    } catch (...) {
        // Any exception closes the connections before it is rethrown, as the normal path does
        // below.
        context.connections.closeAll();
        throw;
    }
    context.connections.closeAll();
}

// Writes the text report whether the dry run completes or throws, then rethrows so the caller
// still sees the error.
void dryRunDatabaseUpdate(RunContext& context, const Element& node, std::ostream& out,
                          SqlScript* sql) {
    DryRunReport report;
    try {
        dryRunDatabaseUpdate(context, node, report, sql);
    } catch (...) {
        writeDryRun(report, out);
        throw;
    }
    writeDryRun(report, out);
}

// Wraps the inner factory's connection in a ReadOnlyConnection, telling it whether the provider is
// Firebird; an undeterminable provider counts as not Firebird.
std::unique_ptr<platform::db::Connection>
ReadOnlyFactory::open(const std::string& connectionString) {
    bool firebird = false;
    try {
        firebird = platform::db::providerOf(connectionString) == platform::db::Provider::Firebird;
    } catch (const platform::db::DbError&) {
        // The wrapped factory reports the connection string it cannot use.
    }
    return std::make_unique<platform::db::ReadOnlyConnection>(inner_.open(connectionString),
                                                              firebird);
}

} // namespace update::engine
