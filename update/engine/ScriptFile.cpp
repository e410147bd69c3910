/*
 * Runs one XML update script file. ExecuteScriptFile reopens the run's connection, resets the
 * engine's BLOB state, loads the file and hands its root to ScriptRun. ScriptRun checks each
 * group's and element's condition, expands placeholders, runs the statement and moves the progress
 * bar from the position it read at construction. Open work is then committed, BLOB columns are
 * filled and finish places the bar.
 */
#include "update/engine/ScriptFile.h"

#include "platform/text/Text.h"
#include "update/engine/BlobFields.h"
#include "update/engine/Conditions.h"
#include "update/engine/RunDialect.h"
#include "update/engine/Statement.h"
#include "update/run/Placeholders.h"
#include "update/run/Progress.h"
#include "update/run/RunConnection.h"
#include "update/run/RunLog.h"

#include <optional>

namespace update::engine {

namespace {

using platform::xml::Document;
using platform::xml::Element;
using run::RunContext;
using run::WriteLogEntry;

void setCaption(RunContext& context, const std::string& caption) {
    context.host.setStatusCaption(caption);
    context.host.processMessages();
}

// Commits what the statements left open; false when the commit fails.
bool commitOpenWork(RunContext& context) {
    // Oracle commits each statement by itself, so there is nothing to commit and the connection is
    // not even looked up.
    if (runDialect(context) == Dialect::Oracle) {
        return true;
    }
    try {
        platform::db::Connection& connection = runConnection(context);
        if (connection.inTransaction()) {
            connection.commit();
        }
    } catch (const platform::db::ConnectionLost&) {
        throw; // a lost connection aborts the update, it is no failed commit
    } catch (const platform::db::DbError&) {
        return false;
    }
    return true;
}

class ScriptRun {
public:
    ScriptRun(Engine& engine, const std::string& path)
        : engine_(engine), context_(engine.context), path_(path),
          start_(engine.context.host.barPosition()) {}

    // Runs the groups; false when a statement with STOP_ON_EXCEPTION failed.
    bool runGroups(const Element& scripts) {
        bool result = true;
        const std::vector<Element> groups = scripts.children();
        // Each group is worth an equal 0.8 / count of CurrentItemShare, and a group whose
        // condition fails takes that whole part at once.
        const double count = static_cast<double>(groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const Element& group = groups[i];
            if (!CheckConditions(engine_, group, path_)) {
                if (context_.LogCheckErrors) {
                    WriteLogEntry(context_, path_,
                                  "Не выполнены условия выполнения для группы №" +
                                      std::to_string(i + 1),
                                  group.name());
                }
                advance(context_.CurrentItemShare * 0.8 / count);
                continue;
            }
            const std::vector<Element> elements = group.children();
            if (flagOn(group, "MOVE_BLOB")) {
                collectBlobDescriptions(engine_, group);
            }
            for (std::size_t j = 0; j < elements.size(); ++j) {
                const Outcome outcome = runElement(group, elements[j], i + 1, j + 1);
                // Stop ends only the current group's loop: result becomes false, but the following
                // groups still run.
                if (outcome == Outcome::Stop) {
                    result = false;
                    break;
                }
                if (outcome == Outcome::Skipped) {
                    continue;
                }
                // The group's part is split over its elements. With CurrentItemShare 10, 2 groups
                // and 4 elements, each ran element advances 10 * 0.8 / 8 = 1. Skipped elements add
                // nothing.
                advance(context_.CurrentItemShare * 0.8 /
                        (count * static_cast<double>(elements.size())));
            }
        }
        return result;
    }

    void finish() {
        // Sets the bar to start plus the whole share, whatever advance accumulated, which also
        // covers skipped elements.
        run::setBarPosition(context_, static_cast<double>(start_) + context_.CurrentItemShare);
    }

private:
    enum class Outcome {
        Ran,     // the statement ran, successfully or with a failure that does not stop
        Skipped, // its condition does not hold: the bar does not move
        Stop,    // it failed with STOP_ON_EXCEPTION on
    };

    Outcome runElement(const Element& group, const Element& element, std::size_t groupNumber,
                       std::size_t elementNumber) {
        const std::string numbers = "группы №" + std::to_string(groupNumber);
        if (!CheckConditions(engine_, element, path_)) {
            if (context_.LogCheckErrors) {
                WriteLogEntry(context_, path_,
                              "Не выполнены условия выполнения для " + numbers + " скрипт №" +
                                  std::to_string(elementNumber),
                              group.name() + "  " + element.firstChildValue());
            }
            return Outcome::Skipped;
        }
        const bool stopOnException = flagOn(element, "STOP_ON_EXCEPTION");
        const bool logError = flagOn(element, "LOG_ERROR");
        // Placeholders are expanded only once the condition holds; the expanded text is both what
        // runs and what is logged on failure.
        const std::string statement = run::ExpandPlaceholders(context_, element.firstChildValue());
        setCaption(context_, "группа " + std::to_string(groupNumber) + ", элемент " +
                                 std::to_string(elementNumber));
        std::string error;
        if (ExecuteStatement(engine_, statement, error)) {
            return Outcome::Ran;
        }
        // A failure with neither flag is silent and counts as Ran, so it leaves the result true.
        if (logError || stopOnException) {
            WriteLogEntry(context_, path_, error, statement);
        }
        return stopOnException ? Outcome::Stop : Outcome::Ran;
    }

    void advance(double share) {
        accumulated_ += share;
        run::setBarPosition(context_, static_cast<double>(start_) + accumulated_);
    }

    Engine& engine_;
    RunContext& context_;
    const std::string& path_;
    int start_;
    double accumulated_ = 0.0;
};

} // namespace

bool flagOn(const Element& element, const char* name) {
    // Control characters are trimmed first, so "1" followed by a line break also counts as on; any
    // other value is off.
    return platform::text::trimControls(element.attribute(name)) == "1";
}

std::optional<Document> loadScript(const std::string& path) {
    try {
        Document document = Document::load(path);
        if (document.root() && document.root().name() == "SCRIPTS") {
            return document;
        }
    } catch (const platform::xml::XmlError&) {
    }
    return std::nullopt;
}

bool ExecuteScriptFile(Engine& engine, const std::string& path) {
    RunContext& context = engine.context;
    run::reopenRunConnection(context);

    // The BLOB descriptions and last BLOB id of a previous file are dropped so they do not carry
    // into this file's filling.
    engine.BlobDescrList.clear();
    engine.lastBlobId.reset();
    // It is constructed before the load so it captures the bar position now. When loading fails,
    // the function returns before finish and the bar stays where it was.
    ScriptRun script(engine, path);
    setCaption(context, "выполнение скриптов");

    const std::optional<Document> document = loadScript(path);
    if (!document) {
        WriteLogEntry(context, path, "Ошибка доступа к файлу");
        return false;
    }
    bool result = script.runGroups(document->root());
    // The commit runs even after a Stop, so work the statements left open before the failure is
    // committed as well.
    if (!commitOpenWork(context)) {
        result = false;
        WriteLogEntry(context, path, "подтверждение транзакции");
    }
    FillBlobFields(engine, path, result);
    script.finish();
    return result;
}

} // namespace update::engine
