/*
 * Turns a connection string into editable rows and turns rows back into a string.
 * dataLinkParameters parses the string with TValList and emits a "Provider" row first, then the
 * other items, then any keys the provider's table lists that the string lacks.
 * dataLinkConnectionString joins the rows again. Item names are matched by their locale upper-case
 * form, and provider names by equalsNoCase.
 */
#include "update/wizard/DataLinkParameters.h"

#include "platform/text/Text.h"
#include "update/connect/uValList.h"

namespace update::wizard {
namespace {

struct ProviderKeys {
    const char* provider;
    std::vector<std::string> keys;
};

const std::vector<ProviderKeys>& providerKeys() {
    static const std::vector<ProviderKeys> table = {
        {"LCPI.IBProvider.2",
         {"User Id", "Password", "Persist Security Info", "Location", "ctype", "auto_commit",
          "unicode_mode", "unicode_stmt"}},
        {"SQLOLEDB.1",
         {"Integrated Security", "User Id", "Password", "Persist Security Info", "Data Source",
          "Initial Catalog", "Use Procedure for Prepare", "Auto Translate", "Packet Size",
          "Use Encryption for Data", "Tag with column collation when possible", "Application Name",
          "Workstation ID", "Current Language", "Connect Timeout"}},
        {"OraOLEDB.Oracle.1", {"User Id", "Password", "Persist Security Info", "Data Source"}},
    };
    return table;
}

bool sameKey(std::string_view a, std::string_view b) {
    return platform::text::localeUpper(a) == platform::text::localeUpper(b);
}

} // namespace

std::vector<std::string> dataLinkKeys(std::string_view provider) {
    for (const ProviderKeys& entry : providerKeys()) {
        // The first table entry whose provider matches wins; the caller gets its own copy of the
        // key list.
        if (platform::text::equalsNoCase(entry.provider, provider)) {
            return entry.keys;
        }
    }
    return {};
}

std::vector<DataLinkParameter> dataLinkParameters(std::string_view connectionString) {
    connect::TValList list;
    list.ParseText(connectionString);
    const std::string provider = list.GetValue("Provider");
    std::vector<DataLinkParameter> rows;
    // The Provider row starts as not present; it is marked present only when the loop meets an
    // item named Provider in any letter case.
    rows.push_back({"Provider", provider, false, false});
    for (std::size_t i = 0; i < list.count(); ++i) {
        // Every Provider item, whatever its case, is folded into the first row, so Provider never
        // appears twice; duplicates of other names each get a row.
        if (sameKey(list[i].Name, "Provider")) {
            rows.front().present = true;
            continue;
        }
        rows.push_back({list[i].Name, list[i].Value, true, sameKey(list[i].Name, "Password")});
    }
    for (const std::string& key : dataLinkKeys(provider)) {
        bool found = false;
        for (const DataLinkParameter& row : rows) {
            // Matching ignores case, so an item "user id" in the string stops "User Id" from being
            // offered again.
            found = found || sameKey(row.name, key);
        }
        if (!found) {
            // Offered rows are not present, so dataLinkConnectionString drops them unless the
            // dialog gives them a value.
            rows.push_back({key, "", false, key == "Password"});
        }
    }
    return rows;
}

std::string dataLinkConnectionString(const std::vector<DataLinkParameter>& rows) {
    std::string text;
    for (const DataLinkParameter& row : rows) {
        // For example, a present row with an empty value is kept as "Name=", while an offered row
        // left empty is dropped.
        if (row.name.empty() || (!row.present && row.value.empty())) {
            continue;
        }
        // For example, rows Provider=SQLOLEDB.1 and Data Source=srv give "Provider=SQLOLEDB.1;Data
        // Source=srv".
        text += (text.empty() ? "" : ";") + row.name + "=" + row.value;
    }
    return text;
}

} // namespace update::wizard
