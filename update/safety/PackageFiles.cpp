/*
 * Checks the files the configuration's DB_UPDATE items will use, before the run, as a list of
 * findings. PackageCheck::run reads the selected items the way the run does and sends each one to
 * the script or the library check by its source. A script file's MOVE_BLOB groups are collected
 * into the engine_ state, and each BLOB column then has its data files checked. The check uses the
 * keys read through the keys_ connection when they can be had, else every file in the package's
 * Data/ folder. Findings gather in findings_ in check order and run() moves them out, so one
 * PackageCheck serves one run().
 */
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
#include <functional>
#include <optional>
#include <unistd.h>

namespace update::safety {

namespace {

namespace fs = std::filesystem;
using platform::text::tr;
using platform::xml::Element;

// A finding whose detail say() words (in the user's language and in English).
using Words = std::function<std::string()>;

// A problem finding is always blocking and an ok finding never is; both word their detail in both
// languages through sayInBoth.
Finding problem(const char* name, const std::string& subject, const Words& say) {
    return {name, subject, FindingResult::Problem, true, platform::text::sayInBoth(say)};
}

Finding ok(const char* name, const std::string& subject, const Words& say) {
    return {name, subject, FindingResult::Ok, false, platform::text::sayInBoth(say)};
}

// Whether the file is a plain file that this process may read. It is not opened: a package may
// bring thousands of data files, and the run opens each one when it fills its row.
bool readable(const std::string& path) {
    // The error_code overload keeps a path that cannot be examined from throwing; such a path
    // counts as unreadable.
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

// The names in a list, the first few of them.
std::string someOf(const std::vector<std::string>& names) {
    // With five names this gives the first three, then ' and 2 more'; with three or fewer, all of
    // them and no tail.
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
    // keys may be null: then no keys are read and every MOVE_BLOB column falls back to the Data/
    // folder check.
    PackageCheck(run::RunContext& context, platform::db::Connection* keys)
        : context_(context), keys_(keys), engine_(context) {}

    std::vector<Finding> run() {
        const Element node = run::configElement(context_, "DB_UPDATE");
        const std::string configPath = engine::configPathOf(context_);
        // Without DB_UPDATE no item can be read, so the configuration problem is the only finding.
        if (!node) {
            add(problem(check::kConfiguration, configPath,
                        [] { return tr("it has no DB_UPDATE: the database update would fail"); }));
            return std::move(findings_);
        }
        // The items and their sources, read as the run reads them; an item value that is no
        // number is the error of the run's own words (which are read once more for each
        // language, as they cannot be had otherwise).
        const auto read = [&] {
            double total = 0.0;
            std::vector<std::pair<Element, int>> items;
            for (const Element& item : engine::selectedItems(context_, node, configPath, total)) {
                items.emplace_back(item, engine::itemSource(item, configPath));
            }
            return items;
        };
        std::vector<std::pair<Element, int>> items;
        try {
            items = read();
        } catch (const engine::ItemValueError&) {
            add(problem(check::kConfiguration, configPath, [&] {
                try {
                    read();
                } catch (const engine::ItemValueError& error) {
                    return std::string(error.what());
                }
                return std::string();
            }));
            return std::move(findings_);
        }
        for (const auto& [item, source] : items) {
            this->item(item, source);
        }
        // When items were found there is no configuration finding at all; an empty selection still
        // gets one, as ok, so the report says why nothing else was checked.
        if (items.empty()) {
            add(ok(check::kConfiguration, configPath, [&] {
                return tr("no item of DB_UPDATE is meant for %s", {context_.DatabaseType});
            }));
        }
        return std::move(findings_);
    }

private:
    void add(Finding finding) { findings_.push_back(std::move(finding)); }

    void item(const Element& item, int source) {
        // FILENAME is joined straight onto ProgramFolder, so that folder must end with its
        // delimiter.
        const std::string path = context_.UpdaterState.ProgramFolder +
                                 platform::os::nativePath(item.attribute("FILENAME"));
        // An item whose source is neither a script nor a library gets no finding.
        if (source == engine::kSourceScript) {
            scriptFile(path);
        } else if (source == engine::kSourceLibrary) {
            library(path);
        }
    }

    void scriptFile(const std::string& path) {
        if (!platform::os::fileExists(path)) {
            add(problem(check::kScriptFile, path, [] { return tr("missing"); }));
            return;
        }
        // The document is held outside the try so that root and the elements taken from it stay
        // valid after parsing.
        std::optional<platform::xml::Document> document;
        try {
            document = platform::xml::Document::load(path);
        } catch (const platform::xml::XmlError& error) {
            const std::string reason = error.what();
            add(problem(check::kScriptFile, path,
                        [&] { return tr("cannot be parsed: %s", {reason}); }));
            return;
        }
        const Element root = document->root();
        // An empty document has a null root and is reported with the word 'missing' in place of
        // the element name.
        if (!root || root.name() != "SCRIPTS") {
            add(problem(check::kScriptFile, path, [&] {
                return tr("its top element is %s, not SCRIPTS",
                          {root ? root.name() : tr("missing")});
            }));
            return;
        }
        const std::vector<Element> groups = root.children();
        std::size_t statements = 0;
        // Cleared for each script file so the MOVE_BLOB columns of an earlier script are not
        // checked again under this one.
        engine_.BlobDescrList.clear();
        for (const Element& group : groups) {
            // Statements are counted as the direct children of each group, e.g. two groups of 3
            // and 4 give '2 groups, 7 statements'.
            statements += group.children().size();
            if (engine::flagOn(group, "MOVE_BLOB")) {
                engine::collectBlobDescriptions(engine_, group);
            }
        }
        add(ok(check::kScriptFile, path, [&] {
            return tr("parses: %s groups, %s statements",
                      {std::to_string(groups.size()), std::to_string(statements)});
        }));
        for (const engine::TBlobDescr& d : engine_.BlobDescrList) {
            dataFiles(path, d);
        }
    }

    void library(const std::string& path) {
        if (!platform::os::fileExists(path)) {
            add(problem(check::kLibrary, path, [] { return tr("missing"); }));
            return;
        }
        const platform::text::Said reason = engine::libraryLoadProblem(path, context_.DatabaseType);
        // An empty English text means the library loaded; any other text is the finding's detail
        // as returned, already in both languages.
        if (!reason.english.empty()) {
            add({check::kLibrary, path, FindingResult::Problem, true, reason});
            return;
        }
        add(ok(check::kLibrary, path, [] {
            return tr("loads in the library host and exports SetCallBackPercent and DoIt");
        }));
    }

    // The keys that the rows hold now; none when they cannot be read (why: the database's
    // message, empty when it was not read).
    std::optional<std::vector<std::string>> keysNow(const engine::TBlobDescr& d, std::string& why) {
        if (keys_ == nullptr) {
            return std::nullopt;
        }
        std::vector<std::string> found;
        try {
            const auto rows = keys_->query("SELECT " + d.GuidField + " FROM " + d.TableName +
                                           " WHERE " + d.GuidField + " IS NOT NULL");
            // Every non-null key is gathered, repeats included, so the counts in the data_files
            // detail are rows rather than distinct keys.
            for (; !rows->eof(); rows->next()) {
                found.push_back(rows->text(0));
            }
        } catch (const platform::db::DbError& error) {
            // The database's message on one line.
            for (const std::string_view line : platform::text::splitLines(error.what())) {
                // Blank lines are dropped and the rest joined with single spaces.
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
        // Appended to every data_files detail so each one names the script and the key column it
        // came from.
        const auto of = [&] {
            return " " + tr("(MOVE_BLOB group of %s, keys in %s)", {script, d.GuidField});
        };
        std::string why;
        const auto keys = keysNow(d, why);
        // Keys already in the rows: a key that does not name a data file counts as missing just as
        // an unreadable file does, and is listed by the path blobDataPath gives it.
        if (keys && !keys->empty()) {
            std::vector<std::string> missing;
            for (const std::string& key : *keys) {
                const std::string file = engine::blobDataPath(context_, key);
                if (!engine::namesDataFile(key) || !readable(file)) {
                    missing.push_back(file);
                }
            }
            // One bad file among 200 keys reads '1 of 200 data files missing or unreadable:
            // <path>' and blocks.
            if (!missing.empty()) {
                add(problem(check::kDataFiles, subject, [&] {
                    return tr("%s of %s data files missing or unreadable: %s",
                              {std::to_string(missing.size()), std::to_string(keys->size()),
                               someOf(missing)}) +
                           of();
                }));
                return;
            }
            add(ok(check::kDataFiles, subject, [&] {
                return tr("%s data files present and readable", {std::to_string(keys->size())}) +
                       of();
            }));
            return;
        }
        // The run's own statements write the keys: every file the package brings is checked.
        const auto later = [&] {
            if (keys) {
                return tr("no row holds a key yet, the run's statements write them");
            }
            return tr("the keys cannot be read before the run, whose statements write them (%s)",
                      {why.empty() ? tr("the database was not read") : why});
        };
        const std::string folder = context_.UpdaterState.ProgramFolder + "Data/";
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            add(problem(check::kDataFiles, subject, [&] {
                return tr("the folder %s is missing; %s", {folder, later()}) + of();
            }));
            return;
        }
        std::vector<std::string> unreadable;
        std::size_t count = 0;
        // The error_code overloads end the loop with error set when the listing fails partway,
        // instead of throwing out of the check.
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const std::string file = entries->path().string();
            // count includes subfolders; they are left out of the readability test only.
            ++count;
            if (!readable(file) && !fs::is_directory(entries->path())) {
                unreadable.push_back(file);
            }
        }
        // A listing that fails partway discards what was gathered and reports the system's
        // message.
        if (error) {
            add(problem(check::kDataFiles, subject, [&] {
                return tr("the folder %s cannot be read: %s", {folder, error.message()}) + of();
            }));
            return;
        }
        if (!unreadable.empty()) {
            add(problem(check::kDataFiles, subject, [&] {
                return tr("unreadable data files: %s; %s", {someOf(unreadable), later()}) + of();
            }));
            return;
        }
        add(ok(check::kDataFiles, subject, [&] {
            return tr("the folder %s holds %s readable files; %s",
                      {folder, std::to_string(count), later()}) +
                   of();
        }));
    }

    run::RunContext& context_;
    platform::db::Connection* keys_;
    // The engine state of the check: the BLOB columns a script file's groups name.
    engine::Engine engine_;
    // Filled by add() in check order; run() moves it out.
    std::vector<Finding> findings_;
};

} // namespace

std::vector<Finding> packageFileFindings(run::RunContext& context, platform::db::Connection* keys) {
    return PackageCheck(context, keys).run();
}

} // namespace update::safety
