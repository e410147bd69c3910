#include "update/engine/DryRun.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/ReadOnlyConnection.h"
#include "platform/os/Os.h"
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

using platform::xml::Element;
using run::RunContext;

class DryRun {
public:
    DryRun(RunContext& context, std::ostream& report, SqlScript* sql)
        : context_(context), engine_(context), out_(report), sql_(sql) {}

    void scriptFile(const std::string& path) {
        out_ << "  script file " << path << '\n';
        if (!platform::os::fileExists(path)) {
            out_ << "    missing: the real run logs \"Не найден файл скрипта обновления базы "
                    "данных\" and fails\n";
            return;
        }
        const auto document = loadScript(path);
        if (!document) {
            out_ << "    unreadable: the real run logs \"Ошибка доступа к файлу\" and fails\n";
            return;
        }
        run::reopenRunConnection(context_);
        engine_.BlobDescrList.clear();
        if (sql_ != nullptr) {
            sql_->comment("script file " + path);
        }
        const std::vector<Element> groups = document->root().children();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            group(path, groups[i], i + 1);
        }
        blobFilling();
    }

    void library(const std::string& path) {
        const bool present = platform::os::fileExists(path);
        out_ << "  conversion library " << path << (present ? " (present)" : " (missing)") << '\n';
        if (present) {
            out_ << "    DoIt would be called with \""
                 << maskedConnectionString(context_.UpdaterState.RunConnectionString) << "\", \""
                 << context_.DatabaseType << "\"\n";
            wouldChange_ = true;
        } else {
            out_ << "    the real run logs \"Не найден файл\" and goes on\n";
        }
        if (sql_ != nullptr) {
            sql_->comment("here the update calls the conversion library " + path +
                          (present ? "" : " (missing)"));
        }
    }

    void versionRow() {
        if (context_.UpdaterState.AlwaysUpdateDb) {
            out_ << "No BO_VERSION row would be written (ALWAYS_UPDATE_DB).\n";
            return;
        }
        const std::string insert = versionStatement(context_);
        out_ << "BO_VERSION row that would be written when everything succeeds:\n  " << insert
             << '\n';
        if (sql_ != nullptr) {
            sql_->statement(insert);
        }
    }

private:
    // Every element is reported: whether a statement with STOP_ON_EXCEPTION would fail, and
    // end the file early, only the real run can tell.
    void group(const std::string& path, const Element& node, std::size_t number) {
        out_ << "    group " << number << " <" << node.name() << ">";
        if (flagOn(node, "MOVE_BLOB")) {
            out_ << " MOVE_BLOB";
        }
        out_ << '\n';
        if (!conditions(path, node, "      ")) {
            out_ << "      skipped: its condition does not hold\n";
            return;
        }
        if (flagOn(node, "MOVE_BLOB")) {
            collectBlobDescriptions(engine_, node);
        }
        const std::vector<Element> elements = node.children();
        for (std::size_t j = 0; j < elements.size(); ++j) {
            element(path, elements[j], j + 1);
        }
    }

    void element(const std::string& path, const Element& node, std::size_t number) {
        out_ << "      element " << number << '\n';
        const bool holds = conditions(path, node, "        ");
        const std::string statement = run::ExpandPlaceholders(context_, node.firstChildValue());
        out_ << "        statement: " << masked(statement) << '\n';
        out_ << "        STOP_ON_EXCEPTION " << (flagOn(node, "STOP_ON_EXCEPTION") ? 1 : 0)
             << ", LOG_ERROR " << (flagOn(node, "LOG_ERROR") ? 1 : 0) << '\n';
        out_ << "        would run: " << (holds ? "yes" : "no") << '\n';
        if (holds) {
            wouldChange_ = true;
            if (sql_ != nullptr) {
                sql_->statement(statement);
            }
        }
    }

    bool conditions(const std::string& path, const Element& node, const char* indent) {
        std::vector<CheckedCondition> trace;
        const bool holds = CheckConditions(engine_, node, path, &trace);
        if (trace.empty()) {
            out_ << indent << "condition: none\n";
            return holds;
        }
        out_ << indent << "condition: " << node.attribute("CONDITION") << " -> "
             << (holds ? "holds" : "does not hold") << '\n';
        for (const CheckedCondition& check : trace) {
            out_ << indent << "  " << check.text << " = " << (check.value ? "true" : "false");
            if (wouldChange_) {
                out_ << " (evaluated on the database as it is now, before the statements "
                        "above)";
            }
            out_ << "\n" << indent << "    query: " << check.query << '\n';
        }
        return holds;
    }

    void blobFilling() {
        for (const TBlobDescr& d : engine_.BlobDescrList) {
            out_ << "    BLOB filling: " << d.TableName << "." << d.BlobField << " from the files "
                 << "named by " << d.GuidField << '\n';
            if (sql_ != nullptr) {
                sql_->comment("here the update loads " + d.TableName + "." + d.BlobField +
                              " from the data files named by " + d.GuidField);
            }
            blobRows(d);
            const bool firebird = runDialect(context_) == Dialect::Firebird;
            const std::string drop = "ALTER TABLE " + d.TableName +
                                     (firebird ? " DROP " : " DROP COLUMN ") + d.GuidField;
            out_ << "      then: " << drop << '\n';
            if (sql_ != nullptr) {
                sql_->statement(drop);
            }
        }
    }

    void blobRows(const TBlobDescr& d) {
        const std::string select = "SELECT " + d.GuidField + " FROM " + d.TableName + " WHERE " +
                                   d.GuidField + " IS NOT NULL";
        try {
            const auto rows = runConnection(context_).query(select);
            if (rows->eof()) {
                out_ << "      no row has a key now\n";
            }
            for (; !rows->eof(); rows->next()) {
                const std::string id = rows->text(0);
                const std::string file = blobDataPath(context_, id);
                std::error_code error;
                const auto size = std::filesystem::file_size(file, error);
                out_ << "      " << id << ": " << file;
                if (error || id.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
                    out_ << " (missing)\n";
                } else {
                    out_ << " (" << size << " bytes)\n";
                }
            }
        } catch (const platform::db::DbError& error) {
            out_ << "      the keys cannot be read on the database as it is now (the statements "
                    "above may make them): "
                 << error.what() << '\n';
        }
    }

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
    std::ostream& out_;
    SqlScript* sql_;
    bool wouldChange_ = false;
};

} // namespace

std::string maskedConnectionString(const std::string& connectionString) {
    update::connect::TValList parameters;
    parameters.ParseText(connectionString);
    if (parameters.GetValue("Password").empty()) {
        return connectionString;
    }
    parameters.SetValue("Password", "***");
    return parameters.BuildText();
}

void dryRunDatabaseUpdate(RunContext& context, const Element& node, std::ostream& report,
                          SqlScript* sql) {
    if (!node) {
        report << "The configuration has no DB_UPDATE element: the real run logs \"Нет "
                  "информации о файле скрипта\" and fails.\n";
        return;
    }
    const std::string configPath = configPathOf(context);
    double total = 0.0;
    const std::vector<Element> items = selectedItems(context, node, configPath, total);
    DryRun dryRun(context, report, sql);
    try {
        std::size_t number = 0;
        for (const Element& item : items) {
            const int source = itemSource(item, configPath);
            const std::string path = context.UpdaterState.ProgramFolder +
                                     platform::os::nativePath(item.attribute("FILENAME"));
            report << "Item " << ++number << " (" << item.attribute("TIME_PERCENT") << " %)\n";
            if (source == kSourceScript) {
                dryRun.scriptFile(path);
            } else if (source == kSourceLibrary) {
                dryRun.library(path);
            } else {
                report << "  SOURCE " << source << ": nothing runs\n";
            }
        }
        dryRun.versionRow();
    } catch (...) {
        context.connections.closeAll();
        throw;
    }
    context.connections.closeAll();
}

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
