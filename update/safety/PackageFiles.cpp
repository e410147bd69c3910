#include "update/safety/PackageFiles.h"

#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "platform/xml/Xml.h"
#include "update/engine/BlobFields.h"
#include "update/engine/DbUpdate.h"
#include "update/engine/LibraryProcess.h"
#include "update/engine/ScriptFile.h"
#include "update/run/UpdatePlan.h"

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace update::safety {

namespace {

namespace fs = std::filesystem;
using platform::text::tr;
using platform::xml::Element;

Finding problem(const char* name, const std::string& subject, const std::string& detail) {
    return {name, subject, FindingResult::Problem, true, detail};
}

Finding ok(const char* name, const std::string& subject, const std::string& detail) {
    return {name, subject, FindingResult::Ok, false, detail};
}

// Whether the file is a plain file that this process may read. It is not opened: a package may
// bring thousands of data files, and the run opens each one when it fills its row.
bool readable(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

// The names in a list, the first few of them.
std::string someOf(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 3;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > kShown) {
        text += tr(" and %s more", {std::to_string(names.size() - kShown)});
    }
    return text;
}

class PackageCheck {
public:
    PackageCheck(run::RunContext& context, platform::db::Connection* keys)
        : context_(context), keys_(keys), engine_(context) {}

    std::vector<Finding> run() {
        const Element node = run::configElement(context_, "DB_UPDATE");
        const std::string configPath = engine::configPathOf(context_);
        if (!node) {
            add(problem(check::kConfiguration, configPath,
                        tr("it has no DB_UPDATE: the database update would fail")));
            return std::move(findings_);
        }
        try {
            double total = 0.0;
            const std::vector<Element> items =
                engine::selectedItems(context_, node, configPath, total);
            for (const Element& item : items) {
                this->item(item, engine::itemSource(item, configPath));
            }
            if (items.empty()) {
                add(ok(check::kConfiguration, configPath,
                       tr("no item of DB_UPDATE is meant for %s", {context_.DatabaseType})));
            }
        } catch (const engine::ItemValueError& error) {
            add(problem(check::kConfiguration, configPath, error.what()));
        }
        return std::move(findings_);
    }

private:
    void add(Finding finding) { findings_.push_back(std::move(finding)); }

    void item(const Element& item, int source) {
        const std::string path = context_.UpdaterState.ProgramFolder +
                                 platform::os::nativePath(item.attribute("FILENAME"));
        if (source == engine::kSourceScript) {
            scriptFile(path);
        } else if (source == engine::kSourceLibrary) {
            library(path);
        }
    }

    void scriptFile(const std::string& path) {
        if (!platform::os::fileExists(path)) {
            add(problem(check::kScriptFile, path, tr("missing")));
            return;
        }
        std::optional<platform::xml::Document> document;
        try {
            document = platform::xml::Document::load(path);
        } catch (const platform::xml::XmlError& error) {
            add(problem(check::kScriptFile, path, tr("cannot be parsed: %s", {error.what()})));
            return;
        }
        const Element root = document->root();
        if (!root || root.name() != "SCRIPTS") {
            add(problem(
                check::kScriptFile, path,
                tr("its top element is %s, not SCRIPTS", {root ? root.name() : tr("missing")})));
            return;
        }
        const std::vector<Element> groups = root.children();
        std::size_t statements = 0;
        engine_.BlobDescrList.clear();
        for (const Element& group : groups) {
            statements += group.children().size();
            if (engine::flagOn(group, "MOVE_BLOB")) {
                engine::collectBlobDescriptions(engine_, group);
            }
        }
        add(ok(check::kScriptFile, path,
               tr("parses: %s groups, %s statements",
                  {std::to_string(groups.size()), std::to_string(statements)})));
        for (const engine::TBlobDescr& d : engine_.BlobDescrList) {
            dataFiles(path, d);
        }
    }

    void library(const std::string& path) {
        if (!platform::os::fileExists(path)) {
            add(problem(check::kLibrary, path, tr("missing")));
            return;
        }
        const std::string reason = engine::libraryLoadProblem(path, context_.DatabaseType);
        if (!reason.empty()) {
            add(problem(check::kLibrary, path, reason));
            return;
        }
        add(ok(check::kLibrary, path,
               tr("loads in the library host and exports SetCallBackPercent and DoIt")));
    }

    // The keys that the rows hold now; none when they cannot be read.
    std::optional<std::vector<std::string>> keysNow(const engine::TBlobDescr& d, std::string& why) {
        if (keys_ == nullptr) {
            why = tr("the database was not read");
            return std::nullopt;
        }
        std::vector<std::string> found;
        try {
            const auto rows = keys_->query("SELECT " + d.GuidField + " FROM " + d.TableName +
                                           " WHERE " + d.GuidField + " IS NOT NULL");
            for (; !rows->eof(); rows->next()) {
                found.push_back(rows->text(0));
            }
        } catch (const platform::db::DbError& error) {
            // The database's message on one line.
            for (const std::string_view line : platform::text::splitLines(error.what())) {
                const std::string part = platform::text::trimControls(line);
                if (!part.empty()) {
                    why += (why.empty() ? "" : " ") + part;
                }
            }
            return std::nullopt;
        }
        return found;
    }

    void dataFiles(const std::string& script, const engine::TBlobDescr& d) {
        const std::string subject = d.TableName + "." + d.BlobField;
        const std::string of =
            " " + tr("(MOVE_BLOB group of %s, keys in %s)", {script, d.GuidField});
        std::string why;
        const auto keys = keysNow(d, why);
        if (keys && !keys->empty()) {
            std::vector<std::string> missing;
            for (const std::string& key : *keys) {
                const std::string file = engine::blobDataPath(context_, key);
                if (!engine::namesDataFile(key) || !readable(file)) {
                    missing.push_back(file);
                }
            }
            if (!missing.empty()) {
                add(problem(check::kDataFiles, subject,
                            tr("%s of %s data files missing or unreadable: %s",
                               {std::to_string(missing.size()), std::to_string(keys->size()),
                                someOf(missing)}) +
                                of));
                return;
            }
            add(ok(check::kDataFiles, subject,
                   tr("%s data files present and readable", {std::to_string(keys->size())}) + of));
            return;
        }
        // The run's own statements write the keys: every file the package brings is checked.
        const std::string later =
            keys ? tr("no row holds a key yet, the run's statements write them")
                 : tr("the keys cannot be read before the run, whose statements write them (%s)",
                      {why});
        const std::string folder = context_.UpdaterState.ProgramFolder + "Data/";
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            add(problem(check::kDataFiles, subject,
                        tr("the folder %s is missing; %s", {folder, later}) + of));
            return;
        }
        std::vector<std::string> unreadable;
        std::size_t count = 0;
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const std::string file = entries->path().string();
            ++count;
            if (!readable(file) && !fs::is_directory(entries->path())) {
                unreadable.push_back(file);
            }
        }
        if (error) {
            add(problem(check::kDataFiles, subject,
                        tr("the folder %s cannot be read: %s", {folder, error.message()}) + of));
            return;
        }
        if (!unreadable.empty()) {
            add(problem(check::kDataFiles, subject,
                        tr("unreadable data files: %s; %s", {someOf(unreadable), later}) + of));
            return;
        }
        add(ok(check::kDataFiles, subject,
               tr("the folder %s holds %s readable files; %s",
                  {folder, std::to_string(count), later}) +
                   of));
    }

    run::RunContext& context_;
    platform::db::Connection* keys_;
    // The engine state of the check: the BLOB columns a script file's groups name.
    engine::Engine engine_;
    std::vector<Finding> findings_;
};

} // namespace

std::vector<Finding> packageFileFindings(run::RunContext& context, platform::db::Connection* keys) {
    return PackageCheck(context, keys).run();
}

} // namespace update::safety
