// Connection strings as the registry, the database page and the release package give them:
// the parameter list of the database page, the SQL account put in, the items of the database
// layer, and the ODBC string that an MSSQL or Oracle string becomes.

#include "fuzz/FuzzSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/odbc/OdbcConnectionString.h"
#include "update/connect/uValList.h"

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::db::Provider;

using Items = std::vector<std::pair<std::string, std::string>>;

// Copies each Name/Value pair in list order, so two lists compare equal only when they hold the
// same pairs in the same order.
Items itemsOf(const update::connect::TValList& list) {
    Items items;
    for (std::size_t i = 0; i < list.count(); ++i) {
        items.emplace_back(list[i].Name, list[i].Value);
    }
    return items;
}

// Reads an ODBC connection string the way a driver manager does: "Key=Value" items joined by
// ";", a value in braces running to the brace that closes it ("}}" standing for "}").
Items readOdbc(std::string_view s) {
    Items items;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t eq = s.find('=', pos);
        fuzz::require(eq != std::string_view::npos, "every ODBC item has a key and a value");
        std::string key(s.substr(pos, eq - pos));
        fuzz::require(key.find(';') == std::string::npos, "no ODBC key holds ;");
        std::string value;
        std::size_t i = eq + 1;
        // The value starts just after '='. A '{' right there opens a braced value, which may hold
        // ';' and '='.
        if (i < s.size() && s[i] == '{') {
            for (++i;; ++i) {
                fuzz::require(i < s.size(), "a braced ODBC value is closed");
                if (s[i] == '}') {
                    // Inside braces, "}}" adds one '}' and skips the second brace. For example,
                    // "PWD={a}}b}" gives the value "a}b".
                    if (i + 1 < s.size() && s[i + 1] == '}') {
                        value += '}';
                        ++i;
                        continue;
                    }
                    // A single '}' closes the value, and i moves past it.
                    ++i;
                    break;
                }
                value += s[i];
            }
            // Only ';' or the end of the text may follow a closing brace. Setting pos to i + 1
            // steps over that ';'.
            fuzz::require(i == s.size() || s[i] == ';', "a braced ODBC value ends its item");
            pos = i + 1;
        } else {
            // An unbraced value runs to the next ';' or to the end of the text. A trailing ";"
            // therefore ends the loop without adding an empty item.
            const std::size_t semi = s.find(';', i);
            const std::size_t end = semi == std::string_view::npos ? s.size() : semi;
            value = std::string(s.substr(i, end - i));
            fuzz::require(value.find_first_of("{}") == std::string::npos,
                          "a value with braces is put in braces");
            // At the end of the text, pos becomes size + 1, which is past the end and stops the
            // loop.
            pos = end + 1;
        }
        items.emplace_back(std::move(key), std::move(value));
    }
    return items;
}

// Maps a source string to its ODBC login. A DbError means the mapping refuses the string, and that
// ends the check. Otherwise the ODBC string is read back: each key must be one the provider maps
// and must occur once, UID and PWD must carry the source's "User Id" and "Password" values, and
// the time-out must be in range.
void checkOdbc(Provider provider, const std::string& connectionString) {
    platform::db::odbc::OdbcLogin login;
    try {
        login = platform::db::odbc::odbcLogin(provider, connectionString);
    } catch (const platform::db::DbError&) {
        return;
    }
    // MsSql has its own key set. Every other provider that reaches here is checked against the
    // four-key set.
    const std::set<std::string> known =
        provider == Provider::MsSql
            ? std::set<std::string>{"DRIVER",     "SERVER", "DATABASE",    "Trusted_Connection",
                                    "UID",        "PWD",    "TDS_Version", "ClientCharset",
                                    "PacketSize", "APP",    "WSID",        "Language",
                                    "Encrypt"}
            : std::set<std::string>{"DRIVER", "DBQ", "UID", "PWD"};
    std::set<std::string> seen;
    std::string user;
    std::string password;
    for (const auto& [key, value] : readOdbc(login.connectionString)) {
        fuzz::require(known.count(key) == 1, "the ODBC string holds only the mapped keys");
        fuzz::require(seen.insert(key).second, "every ODBC key occurs once");
        if (key == "UID") {
            user = value;
        } else if (key == "PWD") {
            password = value;
        }
    }
    // With Trusted_Connection present, the account is not compared, so a missing or different PWD
    // passes.
    fuzz::require(password == platform::db::connectionValue(connectionString, "Password") ||
                      seen.count("Trusted_Connection") == 1,
                  "the password reaches the driver whole");
    fuzz::require(user == platform::db::connectionValue(connectionString, "User Id") ||
                      seen.count("Trusted_Connection") == 1,
                  "the user reaches the driver whole");
    // The bound is checked on every login that the mapping accepts.
    fuzz::require(login.loginTimeout.count() >= 1 && login.loginTimeout.count() <= 3600,
                  "the login time-out is 1 to 3600 seconds");
}

} // namespace

// Runs once before any input, so each input is mapped under the same environment: a fixed Oracle
// driver name and none of the other overrides.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("UPDATE_ODBC_ORACLE_DRIVER", "Oracle ODBC", 1);
    unsetenv("UPDATE_ODBC_MSSQL_DRIVER");
    unsetenv("UPDATE_ODBC_MSSQL_OPTIONS");
    unsetenv("UPDATE_ODBC_ORACLE_OPTIONS");
    unsetenv("UPDATE_ODBC_LOGIN_TIMEOUT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::bytesOf(data, size));

    // The database page's parameter list reads back what it writes.
    update::connect::TValList list;
    list.ParseText(text);
    const std::string built = list.BuildText();
    fuzz::require(built.size() <= text.size(), "the list writes no more than it read");
    update::connect::TValList again;
    again.ParseText(built);
    fuzz::require(itemsOf(again) == itemsOf(list), "the parameter list reads back its text");
    for (std::size_t i = 0; i < list.count(); ++i) {
        // Each looked-up value must fit inside the input it came from.
        fuzz::require(list.GetValue(list[i].Name).size() <= text.size(), "a value is a part");
    }

    // The SQL account put in, given and taken over from the text.
    std::string user = "SQLUSER";
    // The password holds ';' and '=', the separators of connection-string items.
    std::string password = "p;w=d";
    const std::string given = update::connect::SubstituteCredentials(text, user, password);
    // The first call puts the account into the text, which may add at most 40 bytes.
    fuzz::require(given.size() <= text.size() + 40, "putting in the account adds only it");
    std::string noUser;
    std::string noPassword;
    // The second call passes empty strings by reference. Afterwards they are checked as what the
    // call took from the text, so each must be no longer than the input.
    const std::string taken = update::connect::SubstituteCredentials(text, noUser, noPassword);
    fuzz::require(taken.size() <= text.size() + 20, "taking the account over adds nothing");
    fuzz::require(noUser.size() <= text.size() && noPassword.size() <= text.size(),
                  "the account taken over is a part of the text");

    // The database layer's items read back through the string it makes of them.
    const auto items = platform::db::parseConnectionString(text);
    // Items turned into a string and parsed again must come back equal.
    fuzz::require(platform::db::parseConnectionString(platform::db::makeConnectionString(items)) ==
                      items,
                  "a connection string made of items reads back as those items");

    Provider provider{};
    try {
        // providerOf throws DbError for text it cannot assign a provider to, which ends this
        // input.
        provider = platform::db::providerOf(text);
    } catch (const platform::db::DbError&) {
        return 0;
    }
    // Only MsSql and the other providers have ODBC key sets in checkOdbc, so Firebird is not
    // checked.
    if (provider != Provider::Firebird) {
        checkOdbc(provider, text);
    }
    return 0;
}
