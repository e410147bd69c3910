// The CONDITION attribute of a script group or element: read check by check and evaluated on
// a connection that records the catalogue queries (MSSQL or Oracle, picked by the first byte).

#include "fuzz/FuzzSupport.h"
#include "platform/text/Text.h"
#include "platform/xml/Xml.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ScriptedConnection.h"
#include "update/engine/Conditions.h"
#include "update/run/RunConnection.h"
#include "update/run/RunContext.h"

#include <memory>
#include <optional>
#include <string>

namespace {

class CatalogueFactory : public update::run::ConnectionFactory {
public:
    std::unique_ptr<platform::db::Connection> open(const std::string&) override {
        auto connection = std::make_unique<testsupport::ScriptedConnection>();
        connection->tables = {"REG_LOK18", "BO_VERSION"};
        connection->tableColumns = {{"BO_VERSION", "UPDATELOG"}};
        connection->answer("V_ONE", {{"N"}, {}, {{"1"}}});
        connection->answer("BROKEN", {{"N"}, {}, {{"x"}}});
        return connection;
    }
};

// The attribute as it stands in a script file; the text must be one the XML reader accepts.
std::string elementWithCondition(std::string_view condition) {
    std::string xml = "<GROUP CONDITION=\"";
    for (const char c : condition) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        case '\t':
            xml += "&#9;";
            break;
        case '\n':
            xml += "&#10;";
            break;
        case '\r':
            xml += "&#13;";
            break;
        default:
            xml += c;
        }
    }
    return xml + "\"/>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool oracle = (data[0] & 1) != 0;
    const std::string_view condition = fuzz::bytesOf(data + 1, size - 1);
    std::optional<platform::xml::Document> document;
    try {
        document.emplace(platform::xml::Document::parse(elementWithCondition(condition), "c"));
    } catch (const platform::xml::XmlError&) {
        return 0;
    }
    const std::string text = document->root().attribute("CONDITION");

    // Every check takes text away, so reading ends on every input.
    std::string remaining = platform::text::localeUpper(platform::text::trimControls(text));
    const bool blank = remaining.empty();
    const bool anyCheck = remaining.find(';') != std::string::npos;
    while (remaining.find(';') != std::string::npos) {
        const std::size_t before = remaining.size();
        const update::engine::ConditionCheck check = update::engine::takeCheck(remaining);
        fuzz::require(remaining.size() < before, "a check takes text away");
        fuzz::require(!check.name.starts_with("NOT_") || check.negated,
                      "a NOT_ is taken off the name of a negated check");
    }

    testsupport::RecordingHost host;
    CatalogueFactory factory;
    update::run::RunContext context{host};
    update::engine::Engine engine{context};
    context.factory = &factory;
    context.LogCheckErrors = true;
    context.DatabaseType = oracle ? "ORACLE" : "MSSQL";
    context.UpdaterState.RunConnectionString =
        oracle ? "Provider=OraOLEDB.Oracle.1;Data Source=ora;User Id=u;Password=p"
               : "Provider=SQLOLEDB.1;Data Source=srv;User Id=u;Password=p";
    bool holds = false;
    // A catalogue query that fails ends the run (the answer to BROKEN is no number).
    if (!fuzz::completes([&] {
            update::run::reopenRunConnection(context);
            holds = update::engine::CheckConditions(engine, document->root(), "script.xml");
        })) {
        return 0;
    }
    if (blank) {
        fuzz::require(holds, "a blank condition holds");
    } else if (!anyCheck) {
        fuzz::require(!holds, "a condition without a check does not hold");
    }
    return 0;
}
