// An update script file from a release package, walked through its groups and elements as the
// database update walks it: conditions checked and statements sent to a connection that
// records them instead of running them (the MSSQL dialect, so no server is needed).

#include "fuzz/FuzzSupport.h"
#include "platform/xml/Xml.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ScriptedConnection.h"
#include "tests/support/TempDir.h"
#include "update/engine/ScriptFile.h"
#include "update/run/RunContext.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// The share of the progress bar the script file owns.
constexpr double kShare = 60.0;

// Hands out connections that know a few tables, fail the statements that say "fail" and give
// two key values (one of them a path that leaves the data folder) to the BLOB filling. The
// catalogue queries of conditions are in upper case, so they never fail; a condition whose
// query holds "IS NOT NULL" gets the key values for an answer, which are no count: the query's
// error leaves the script file and ends the run, as a lost connection does.
class RecordingFactory : public update::run::ConnectionFactory {
public:
    std::unique_ptr<platform::db::Connection> open(const std::string&) override {
        auto connection = std::make_unique<testsupport::ScriptedConnection>();
        connection->tables = {"REG_LOK18", "CX_CATALOG"};
        connection->tableColumns = {{"CX_CATALOG", "CODE"}, {"REG_LOK18", "ID"}};
        connection->answer("COUNT(*)", {{"N"}, {}, {{"1"}}});
        connection->answer("IS NOT NULL", {{"K"}, {}, {{"g1"}, {"../g1"}, {std::nullopt}}});
        connection->fail("fail", "the statement failed");
        opened.push_back(connection.get());
        return connection;
    }
    std::vector<testsupport::ScriptedConnection*> opened;
};

// The program folder, with the data file of the key g1.
const testsupport::TempDir& folder() {
    static const testsupport::TempDir dir;
    static const bool filled = [] {
        std::filesystem::create_directory(dir / "Data");
        testsupport::writeFile(dir / "Data" / "g1.lob", "blob data");
        return true;
    }();
    (void)filled;
    return dir;
}

// The number of elements of all groups; nothing when the text is no script file.
std::optional<std::size_t> elementCount(std::string_view bytes) {
    try {
        const auto document = platform::xml::Document::parse(bytes, "script");
        if (document.root().name() != "SCRIPTS") {
            return std::nullopt;
        }
        std::size_t count = 0;
        for (const auto& group : document.root().children()) {
            count += group.children().size();
        }
        return count;
    } catch (const platform::xml::XmlError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    const std::string path = (folder() / "script.xml").string();
    fuzz::writeInputFile(path, bytes);

    testsupport::RecordingHost host;
    RecordingFactory factory;
    update::run::RunContext context{host};
    update::engine::Engine engine{context};
    context.factory = &factory;
    context.DatabaseType = "MSSQL";
    context.LogCheckErrors = true;
    context.CurrentItemShare = kShare;
    context.UpdaterState.ProgramFolder = folder().str() + "/";
    context.UpdaterState.CatalexFolder = folder().str() + "/";
    context.UpdaterState.UserName = "ADMIN";
    context.UpdaterState.RunConnectionString =
        "Provider=SQLOLEDB.1;Data Source=srv;User Id=u;Password=p";

    // An error that ends the run (a catalogue query's) leaves the script file where it stands.
    const bool completed =
        fuzz::completes([&] { update::engine::ExecuteScriptFile(engine, path); });
    const std::optional<std::size_t> elements = elementCount(bytes);

    const auto& positions = host.barPositionHistory();
    fuzz::require(std::is_sorted(positions.begin(), positions.end()),
                  "the progress bar never moves back");
    fuzz::require(positions.empty() || (positions.front() >= 0 && positions.back() <= kShare),
                  "the progress bar stays inside the script's share");
    if (!elements) {
        fuzz::require(completed, "a file that is no script file ends no run");
        fuzz::require(positions.empty(), "a file that is no script file moves no bar");
        return 0;
    }
    fuzz::require(!completed || host.barPosition() == static_cast<int>(kShare),
                  "the progress bar ends at the end of the script's share");

    std::size_t statements = 0;
    for (const auto* connection : factory.opened) {
        for (const std::string& entry : connection->journal) {
            statements += entry.starts_with("exec: ") ? 1 : 0;
        }
    }
    fuzz::require(statements <= *elements + engine.BlobDescrList.size(),
                  "at most one statement per element and one per BLOB column");
    return 0;
}
