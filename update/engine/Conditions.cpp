/*
 * Evaluates the CONDITION attribute of a script node. The attribute is a semicolon-terminated list
 * of catalogue checks: takeCheck parses each one, and a dialect-specific query or catalogue list
 * read on the run's connection answers it. Each query text is stored in the engine's slot for its
 * dialect before it runs. Results are ANDed with no early stop, so every check before the last
 * semicolon is evaluated. A check name outside the table leaves the running value from the check
 * before it, and negation and combining still apply to it.
 */
#include "update/engine/Conditions.h"

#include "platform/text/Text.h"
#include "update/engine/RunDialect.h"
#include "update/run/RunLog.h"

#include <optional>
#include <vector>

namespace update::engine {

namespace {

using platform::db::Connection;
using platform::text::equalsNoCase;
using platform::text::sqlLiteral;
using platform::text::trimControls;

std::string strip(std::string_view text) {
    return trimControls(text);
}

// Each candidate is trimmed before the case-insensitive compare; the name passed in comes already
// trimmed by takeCheck.
bool listHolds(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& candidate : names) {
        if (equalsNoCase(strip(candidate), name)) {
            return true;
        }
    }
    return false;
}

// An empty result and a COUNT(*) of 0 both count as false.
bool countAboveZero(const platform::db::Query& rows) {
    return !rows.eof() && rows.integer(0) > 0;
}

// Replaces only the first %s with the value as a quoted SQL literal; each pattern below holds
// exactly one.
std::string withLiteral(std::string_view pattern, const std::string& value) {
    std::string sql(pattern);
    const auto at = sql.find("%s");
    return sql.replace(at, 2, sqlLiteral(value));
}

// Firebird and InterBase: the relations that are tables, not views, and not the system's.
constexpr const char* kFirebirdTables =
    "SELECT R.RDB$RELATION_NAME FROM RDB$RELATIONS R WHERE R.RDB$VIEW_BLR IS NULL AND "
    "R.RDB$SYSTEM_FLAG = 0";

// EXIST_TABLE reads every user table and compares trimmed names case-insensitively instead of
// filtering in SQL. EXIST_FIELD uses the connection's column list. The other checks count rows in
// a system table that match the name literal, and an unknown name gives nullopt.
std::optional<bool> firebirdCheck(Engine& engine, Connection& connection,
                                  const ConditionCheck& check) {
    if (check.name == "EXIST_TABLE") {
        const auto rows = queryCommitting(connection, kFirebirdTables);
        for (; !rows->eof(); rows->next()) {
            if (equalsNoCase(strip(rows->text(0)), check.first)) {
                return true;
            }
        }
        return false;
    }
    if (check.name == "EXIST_FIELD") {
        return listHolds(connection.columnNames(check.first), check.second);
    }
    const char* pattern = nullptr;
    if (check.name == "EXIST_VIEW") {
        pattern = "SELECT COUNT(*) FROM RDB$RELATIONS R WHERE (R.RDB$VIEW_SOURCE IS NOT NULL) AND "
                  "(R.RDB$RELATION_NAME=%s)";
    } else if (check.name == "EXIST_PRC") {
        pattern = "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME=%s";
    } else if (check.name == "EXIST_TRIGGER") {
        pattern = "SELECT COUNT(*) FROM RDB$TRIGGERS T LEFT JOIN RDB$CHECK_CONSTRAINTS C ON "
                  "C.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME WHERE ((T.RDB$SYSTEM_FLAG = 0) or "
                  "(T.RDB$SYSTEM_FLAG is null)) AND (C.RDB$TRIGGER_NAME IS NULL) AND "
                  "(T.RDB$TRIGGER_NAME=%s)";
    } else if (check.name == "EXIST_GENERATOR") {
        pattern = "SELECT COUNT(*) FROM RDB$GENERATORS WHERE (RDB$GENERATOR_NAME = %s) AND "
                  "((RDB$SYSTEM_FLAG IS NULL) OR (RDB$SYSTEM_FLAG <> 1))";
    } else if (check.name == "EXIST_INDEX") {
        pattern = "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME=%s";
    } else {
        return std::nullopt;
    }
    engine.queryTexts.fibQ = withLiteral(pattern, check.first);
    return countAboveZero(*queryCommitting(connection, engine.queryTexts.fibQ));
}

// On MS SQL, EXIST_GENERATOR is false before negation, so NOT_EXIST_GENERATOR(X) always holds
// here.
std::optional<bool> msSqlCheck(Engine& engine, Connection& connection,
                               const ConditionCheck& check) {
    if (check.name == "EXIST_TABLE") {
        return listHolds(connection.tableNames(), check.first);
    }
    if (check.name == "EXIST_FIELD") {
        return listHolds(connection.columnNames(check.first), check.second);
    }
    if (check.name == "EXIST_GENERATOR") {
        return false;
    }
    const char* pattern = nullptr;
    if (check.name == "EXIST_VIEW") {
        pattern = "SELECT COUNT(*) FROM sysobjects WHERE type = 'V' AND category = 0 AND name = %s";
    } else if (check.name == "EXIST_PRC") {
        pattern = "SELECT COUNT(*) FROM sysobjects WHERE type = 'P' AND category = 0 AND name = %s";
    } else if (check.name == "EXIST_TRIGGER") {
        pattern =
            "SELECT COUNT(*) FROM sysobjects WHERE type = 'TR' AND category = 0 AND name = %s";
    } else if (check.name == "EXIST_INDEX") {
        pattern = "SELECT COUNT(*) FROM sysindexes WHERE name = %s";
    } else {
        return std::nullopt;
    }
    engine.queryTexts.qCX = withLiteral(pattern, check.first);
    return countAboveZero(*connection.query(engine.queryTexts.qCX));
}

// EXIST_TABLE compares UPPER(table_name) with a name that CheckConditions has already upper-cased.
// The object checks query USER_OBJECTS by type: EXIST_GENERATOR(S1) asks for OBJECT_TYPE
// 'SEQUENCE' with OBJECT_NAME 'S1'.
std::optional<bool> oracleCheck(Engine& engine, Connection& connection,
                                const ConditionCheck& check) {
    std::string& sql = engine.queryTexts.oraQ;
    if (check.name == "EXIST_TABLE") {
        sql = "select tabs.table_name from user_All_tables tabs where UPPER(tabs.table_name)=" +
              sqlLiteral(check.first);
        return !connection.query(sql)->eof();
    }
    if (check.name == "EXIST_FIELD") {
        sql =
            "SELECT COUNT(*) FROM USER_TAB_COLUMNS WHERE TABLE_NAME = " + sqlLiteral(check.first) +
            " AND COLUMN_NAME = " + sqlLiteral(check.second);
        return countAboveZero(*connection.query(sql));
    }
    const char* type = nullptr;
    if (check.name == "EXIST_VIEW") {
        type = "VIEW";
    } else if (check.name == "EXIST_PRC") {
        type = "PROCEDURE";
    } else if (check.name == "EXIST_TRIGGER") {
        type = "TRIGGER";
    } else if (check.name == "EXIST_GENERATOR") {
        type = "SEQUENCE";
    } else if (check.name == "EXIST_INDEX") {
        type = "INDEX";
    } else {
        return std::nullopt;
    }
    sql = std::string("SELECT COUNT(*) FROM USER_OBJECTS WHERE OBJECT_TYPE = '") + type +
          "' AND OBJECT_NAME=" + sqlLiteral(check.first);
    return countAboveZero(*connection.query(sql));
}

// The value of a check; nothing for a name outside the table of checks.
std::optional<bool> evaluate(Engine& engine, const ConditionCheck& check) {
    // A DbError from opening the connection or from any catalogue query leaves CheckConditions.
    Connection& connection = runConnection(engine.context);
    switch (runDialect(engine.context)) {
    case Dialect::Oracle:
        return oracleCheck(engine, connection, check);
    case Dialect::MsSql:
        return msSqlCheck(engine, connection, check);
    case Dialect::Firebird:
        break;
    }
    return firebirdCheck(engine, connection, check);
}

// remaining is the condition text after this check, not the whole attribute. The catch keeps a
// failing log write from ending the evaluation.
void logFailure(Engine& engine, const std::string& scriptPath, const std::string& remaining,
                const ConditionCheck& check) {
    try {
        const std::string name = (check.negated ? "NOT_" : "") + check.name;
        run::WriteLogEntry(engine.context, scriptPath,
                           "Условия не выполнены:\r\n  Текст условия: '" + remaining +
                               "'\r\n  Проверяем: '" + name + "'\r\n  Параметры: '" + check.first +
                               "', '" + check.second + "'\r\n  Запрос на проверку: '" +
                               queryObjectText(engine) + "'");
    } catch (const std::exception&) {
        // A failure entry that cannot be written does not change the condition's value.
    }
}

// EXIST_FIELD always shows two parameters: EXIST_FIELD(F), parsed with F as the field, prints as
// "EXIST_FIELD(, F)". Other checks show a second parameter only when it is set.
std::string checkText(const ConditionCheck& check) {
    return (check.negated ? "NOT_" : "") + check.name + "(" + check.first +
           (check.second.empty() && check.name != "EXIST_FIELD" ? "" : ", " + check.second) + ")";
}

// What answered the check: the query text, or the catalogue list read for it.
std::string answeringQuery(Engine& engine, const ConditionCheck& check) {
    const Dialect dialect = runDialect(engine.context);
    if (dialect != Dialect::Oracle) {
        if (check.name == "EXIST_FIELD") {
            return "the column list of table " + check.first;
        }
        if (check.name == "EXIST_TABLE") {
            return dialect == Dialect::Firebird ? kFirebirdTables : "the table list";
        }
        if (check.name == "EXIST_GENERATOR" && dialect == Dialect::MsSql) {
            return "none: false on this database type";
        }
    }
    static const char* const kKnown[] = {"EXIST_TABLE", "EXIST_FIELD",   "EXIST_VIEW",
                                         "EXIST_PRC",   "EXIST_TRIGGER", "EXIST_GENERATOR",
                                         "EXIST_INDEX"};
    for (const char* known : kKnown) {
        if (check.name == known) {
            return queryObjectText(engine);
        }
    }
    return "none: an unknown check keeps the value of the check before it";
}

} // namespace

// For "NOT_EXIST_FIELD(BO_VERSION, UPDATELOG); EXIST_TABLE(X);" this gives name EXIST_FIELD,
// negated, first BO_VERSION, second UPDATELOG, and leaves "EXIST_TABLE(X);" in remaining.
ConditionCheck takeCheck(std::string& remaining) {
    const auto semicolon = remaining.find(';');
    const std::string text = strip(remaining.substr(0, semicolon));
    remaining =
        semicolon == std::string::npos ? std::string() : strip(remaining.substr(semicolon + 1));

    ConditionCheck check;
    const auto open = text.find('(');
    const auto from = open == std::string::npos ? 0 : open + 1;
    const auto close = text.find(')', from);
    const std::string parameters =
        close == std::string::npos ? std::string() : strip(text.substr(from, close - from));
    // Text without '(' gives an empty name, so evaluate finds no check and the previous value
    // carries over.
    check.name = open == std::string::npos ? std::string() : strip(text.substr(0, open));

    // Tested before the NOT_ prefix is removed, hence both spellings. A single parameter becomes
    // the field and leaves the table empty.
    if (check.name == "EXIST_FIELD" || check.name == "NOT_EXIST_FIELD") {
        const auto comma = parameters.find(',');
        if (comma == std::string::npos) {
            check.second = parameters;
        } else {
            check.first = strip(parameters.substr(0, comma));
            check.second = strip(parameters.substr(comma + 1));
        }
    } else {
        check.first = parameters;
    }
    if (check.name.starts_with("NOT_")) {
        check.name.erase(0, 4);
        check.negated = true;
    }
    return check;
}

bool CheckConditions(Engine& engine, const platform::xml::Element& node,
                     const std::string& scriptPath, std::vector<CheckedCondition>* trace) {
    if (!node.hasAttribute("CONDITION")) {
        return true;
    }
    // Upper-cased once, so the names in the SQL literals are upper case. Text after the last
    // semicolon is never evaluated: in "EXIST_TABLE(A); EXIST_TABLE(B)" only A is checked.
    std::string remaining = platform::text::localeUpper(strip(node.attribute("CONDITION")));
    if (remaining.empty()) {
        return true;
    }
    bool result = false;
    bool evaluated = false;
    // value carries across iterations: an unknown check reuses the previous check's value, or
    // false when it comes first, and NOT_ still flips it.
    bool value = false;
    while (remaining.find(';') != std::string::npos) {
        const ConditionCheck check = takeCheck(remaining);
        if (const auto checked = evaluate(engine, check)) {
            value = *checked;
        }
        if (check.negated) {
            value = !value;
        }
        // The first check sets result, and later ones are ANDed into it. With A present and B
        // absent, "EXIST_TABLE(A); NOT_EXIST_TABLE(B);" gives true and then true, so the result is
        // true.
        result = evaluated ? result && value : value;
        evaluated = true;
        if (!value && engine.context.LogCheckErrors) {
            logFailure(engine, scriptPath, remaining, check);
        }
        if (trace != nullptr) {
            trace->push_back({checkText(check), value, answeringQuery(engine, check)});
        }
    }
    // A non-blank condition with no semicolon evaluates nothing and returns false.
    return evaluated && result;
}

} // namespace update::engine
