/*
 * Reads and builds the product's semicolon-separated "key=value" connection strings and opens a
 * database from one. parseConnectionString splits the text into items; connectionValue looks keys
 * up in them; quoteConnectionValue and makeConnectionString write items back in a form the parser
 * reads the same way. providerOf picks the backend from the Provider item, and the Firebird entry
 * points turn the string into firebird::Params through firebirdParams.
 */
#include "platform/db/ConnectionString.h"

#include "platform/db/firebird/FirebirdBackend.h"
#include "platform/text/Text.h"

#include <string_view>

#ifdef UPDATE_DB_ODBC
#include "platform/db/odbc/OdbcBackend.h"
#endif

namespace platform::db {

std::vector<ConnectionItem> parseConnectionString(const std::string& connectionString) {
    const std::string_view s(connectionString);
    std::vector<ConnectionItem> items;
    std::size_t pos = 0;
    // Each round reads one item and leaves pos just after its ';', or at the end.
    while (pos < s.size()) {
        const auto eq = s.find('=', pos);
        const auto semi = s.find(';', pos);
        // A ';' before the next '=' means the text up to it has no value (e.g. "foo;Location=x"
        // skips "foo"); with no '=' left at all the rest is dropped.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // An item without "=" names no value; skip it.
            if (semi == std::string_view::npos) {
                break;
            }
            pos = semi + 1;
            continue;
        }
        ConnectionItem item;
        item.key = text::trimBlanks(s.substr(pos, eq - pos));
        std::size_t v = eq + 1;
        while (v < s.size() && s[v] == ' ') {
            ++v;
        }
        // A quoted value keeps its spaces and may hold ';'; a doubled quote stands for one. For
        // Location = "a;b""c" ; User Id=x the value is a;b"c. Text after the closing quote up to
        // the next ';' is ignored, and a quote that is never closed runs to the end.
        if (v < s.size() && (s[v] == '"' || s[v] == '\'')) {
            const char quote = s[v];
            std::size_t i = v + 1;
            for (; i < s.size(); ++i) {
                if (s[i] == quote) {
                    if (i + 1 < s.size() && s[i + 1] == quote) {
                        item.value.push_back(quote);
                        ++i;
                        continue;
                    }
                    break;
                }
                item.value.push_back(s[i]);
            }
            const auto next = s.find(';', i);
            pos = next == std::string_view::npos ? s.size() : next + 1;
        } else {
            const auto next = s.find(';', v);
            const auto end = next == std::string_view::npos ? s.size() : next;
            // Leading spaces are skipped above, then trimBlanks trims the value; the ';' itself is
            // never part of it.
            item.value = text::trimBlanks(s.substr(v, end - v));
            pos = next == std::string_view::npos ? s.size() : next + 1;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::string connectionValue(const std::string& connectionString, const std::string& key) {
    const std::string wanted = text::trimBlanks(key);
    for (const ConnectionItem& item : parseConnectionString(connectionString)) {
        // Keys match without regard to case, and the first item with the key wins over any later
        // duplicate. A missing key and a key with an empty value both give an empty string.
        if (text::equalsNoCase(item.key, wanted)) {
            return item.value;
        }
    }
    return {};
}

std::string quoteConnectionValue(const std::string& value) {
    // Quoting is needed only where the parser would otherwise change the value: a ';' or quote
    // inside it, or a space at either end that trimming would remove.
    const bool needsQuotes = value.find_first_of(";\"'") != std::string::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsQuotes) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        // Only '"' is doubled, because the value is always wrapped in double quotes, so an
        // apostrophe inside it is read as a plain character. For a"b the result is "a""b".
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string makeConnectionString(const std::vector<ConnectionItem>& items) {
    std::string result;
    for (const ConnectionItem& item : items) {
        if (!result.empty()) {
            result += ';';
        }
        result += item.key + "=" + quoteConnectionValue(item.value);
    }
    return result;
}

std::string firebirdConnectionString(const std::string& location, const std::string& user,
                                     const std::string& password) {
    return makeConnectionString({{"Provider", "LCPI.IBProvider.2"},
                                 {"Location", location},
                                 {"User Id", user},
                                 {"Password", password}});
}

Provider providerOf(const std::string& connectionString) {
    const std::string provider = connectionValue(connectionString, "Provider");
    // Provider names compare without regard to case; an absent or unknown provider is a DbError.
    if (provider.empty()) {
        throw DbError("the connection string names no provider (\"Provider=...\")");
    }
    if (text::equalsNoCase(provider, "LCPI.IBProvider.2")) {
        return Provider::Firebird;
    }
    if (text::equalsNoCase(provider, "SQLOLEDB.1")) {
        return Provider::MsSql;
    }
    if (text::equalsNoCase(provider, "OraOLEDB.Oracle.1")) {
        return Provider::Oracle;
    }
    throw DbError("unknown database provider \"" + provider +
                  "\" (known: LCPI.IBProvider.2, SQLOLEDB.1, OraOLEDB.Oracle.1)");
}

namespace {

firebird::Params firebirdParams(const std::string& connectionString) {
    firebird::Params params;
    params.location = connectionValue(connectionString, "Location");
    if (params.location.empty()) {
        throw DbError("the connection string of the provider LCPI.IBProvider.2 names no "
                      "database (\"Location=...\")");
    }
    params.user = connectionValue(connectionString, "User Id");
    params.password = connectionValue(connectionString, "Password");
    const std::string charset = connectionValue(connectionString, "ctype");
    // ctype replaces the charset that Params holds only when the string gives one.
    if (!charset.empty()) {
        params.charset = charset;
    }
    if (const std::string timeout = connectionValue(connectionString, "Connect Timeout");
        !timeout.empty()) {
        const auto seconds = text::parseInt32(timeout);
        // A value that is not a whole number, or lies outside 1 to 3600 seconds, is refused
        // instead of being clamped.
        if (!seconds || *seconds < 1 || *seconds > 3600) {
            throw DbError("the connection string's \"Connect Timeout\" is \"" + timeout +
                          "\", not a number of seconds from 1 to 3600");
        }
        params.connectTimeout = *seconds;
    }
    return params;
}

} // namespace

std::unique_ptr<Connection> openConnection(const std::string& connectionString) {
    const Provider provider = providerOf(connectionString);
    switch (provider) {
    case Provider::Firebird:
        return firebird::attachDatabase(firebirdParams(connectionString));
    case Provider::MsSql:
    case Provider::Oracle:
#ifdef UPDATE_DB_ODBC
        return odbc::openOdbc(provider, connectionString);
#else
        throw DbError("the ODBC backend for the provider " +
                      connectionValue(connectionString, "Provider") +
                      " is not available in this build");
#endif
    }
    // Reached only for a Provider value that no case above handles.
    throw DbError("unknown database provider");
}

std::unique_ptr<Connection> createFirebirdDatabase(const std::string& connectionString) {
    // providerOf runs first, so an unknown provider gets its own message before this check.
    if (providerOf(connectionString) != Provider::Firebird) {
        throw DbError("only a Firebird database (provider LCPI.IBProvider.2) can be created, not "
                      "one of the provider " +
                      connectionValue(connectionString, "Provider"));
    }
    return firebird::createDatabase(firebirdParams(connectionString));
}

namespace {

void requireFirebird(const std::string& connectionString) {
    if (providerOf(connectionString) != Provider::Firebird) {
        throw DbError("forced writes are a setting of Firebird databases, not of the provider " +
                      connectionValue(connectionString, "Provider"));
    }
}

} // namespace

DiskFlush setFirebirdForcedWritesOn(const std::string& connectionString) {
    // The provider is checked before firebirdParams, so a non-Firebird string is refused before a
    // missing Location is reported.
    requireFirebird(connectionString);
    return firebird::switchForcedWritesOn(firebirdParams(connectionString));
}

void setFirebirdServerForcedWritesOff(const std::string& connectionString) {
    requireFirebird(connectionString);
    firebird::switchServerForcedWritesOff(firebirdParams(connectionString));
}

} // namespace platform::db
