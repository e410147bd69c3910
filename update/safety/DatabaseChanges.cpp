/*
 * Reads a Firebird database's catalogue and row counts into a DatabaseSnapshot and writes the
 * difference between two snapshots as indented report lines. takeSnapshot runs readTables,
 * readObjects and readRows in that order inside one transaction that is always rolled back;
 * readRows depends on readTables, because it counts rows only for the tables that readTables
 * found. describeChanges compares each map by name: tables by their column definition strings, and
 * views, triggers and indices through compareMaps. Generators and row counts are compared by
 * value, and BO_VERSION rows only for rows that are new.
 */
#include "update/safety/DatabaseChanges.h"

#include "platform/db/ConnectionString.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <set>

namespace update::safety {

namespace {

using platform::db::Connection;
using platform::text::tr;
using platform::text::trimControls;

// A null cell reads as an empty string, so callers can test with empty() and never meet a null.
// Any other text goes through trimControls.
std::string field(const platform::db::Query& rows, int column) {
    return rows.isNull(column) ? std::string() : trimControls(rows.text(column));
}

// Double quotes keep a name's case and let it hold any character; a quote inside the name is
// doubled, so A"B becomes "A""B".
std::string quoted(const std::string& name) {
    std::string text = "\"";
    for (const char c : name) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + '"';
}

void readTables(Connection& connection, DatabaseSnapshot& snapshot) {
    const auto rows = connection.query(
        "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
        "F.RDB$FIELD_LENGTH, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
        "RF.RDB$NULL_FLAG FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
        "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION");
    // An empty or null cell counts as 0. Other text goes to std::stoi, which throws on text that
    // is not a number; takeSnapshot's catch then rolls back and rethrows.
    const auto number = [&rows](int column) {
        const std::string text = field(*rows, column);
        return text.empty() ? 0 : std::stoi(text);
    };
    for (; !rows->eof(); rows->next()) {
        ColumnType type;
        type.type = number(2);
        type.subType = number(3);
        type.length = number(4);
        // When the character length is null, the byte length takes its place, so CHAR and VARCHAR
        // types still get a size.
        type.characterLength = rows->isNull(5) ? type.length : number(5);
        type.scale = number(6);
        type.precision = number(7);
        snapshot.tables[field(*rows, 0)].push_back(field(*rows, 1) + " " + sqlTypeName(type) +
                                                   (field(*rows, 8) == "1" ? " NOT NULL" : ""));
    }
    // Tables without columns have no row above.
    const auto names =
        connection.query("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE "
                         "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL");
    for (; !names->eof(); names->next()) {
        // operator[] adds an empty column list for a table that has no columns and leaves a table
        // found above unchanged.
        snapshot.tables[field(*names, 0)];
    }
}

void readObjects(Connection& connection, DatabaseSnapshot& snapshot) {
    auto rows = connection.query("SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS "
                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NOT "
                                 "NULL");
    for (; !rows->eof(); rows->next()) {
        snapshot.views[field(*rows, 0)] = field(*rows, 1);
    }
    rows = connection.query(
        "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_INACTIVE "
        "FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    for (; !rows->eof(); rows->next()) {
        snapshot.triggers[field(*rows, 0)] = "on " + field(*rows, 1) + ", type " + field(*rows, 2) +
                                             (field(*rows, 3) == "1" ? ", inactive" : "");
    }
    rows = connection.query("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE "
                            "COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // All generator names are read to the end before any GEN_ID query runs on the same connection.
    std::vector<std::string> generators;
    for (; !rows->eof(); rows->next()) {
        generators.push_back(field(*rows, 0));
    }
    for (const std::string& name : generators) {
        // GEN_ID with an increment of 0 reads the generator's current value without changing it.
        const auto value =
            connection.query("SELECT GEN_ID(" + quoted(name) + ", 0) FROM RDB$DATABASE");
        snapshot.generators[name] = value->eof() ? std::string() : field(*value, 0);
    }
    rows = connection.query(
        "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, S.RDB$FIELD_NAME, I.RDB$UNIQUE_FLAG "
        "FROM RDB$INDICES I LEFT JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = "
        "I.RDB$INDEX_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
        "ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION");
    // Rows come sorted by index name and then by segment position. The first row of an index
    // starts its text and later rows append columns. An index on T with columns A and B and a
    // unique flag of "1" becomes "unique on T (A, B" here. The LEFT JOIN gives an index with no
    // segments one row with an empty column name.
    for (; !rows->eof(); rows->next()) {
        std::string& text = snapshot.indices[field(*rows, 0)];
        if (text.empty()) {
            text = (field(*rows, 3) == "1" ? "unique on " : "on ") + field(*rows, 1) + " (" +
                   field(*rows, 2);
        } else {
            text += ", " + field(*rows, 2);
        }
    }
    // Each text was left open above, so this closes the parenthesis exactly once per index.
    for (auto& [name, text] : snapshot.indices) {
        text += ")";
    }
}

void readRows(Connection& connection, DatabaseSnapshot& snapshot) {
    for (const auto& [table, columns] : snapshot.tables) {
        // Every table is counted, including those without columns, so describeChanges sees row
        // changes for all of them.
        const auto count = connection.query("SELECT COUNT(*) FROM " + quoted(table));
        snapshot.rowCounts[table] = count->eof() ? 0 : std::stoll(field(*count, 0));
    }
    // Only a table that readTables found under the exact name BO_VERSION has its rows read;
    // otherwise versionRows stays empty.
    if (snapshot.tables.count("BO_VERSION") == 0) {
        return;
    }
    const auto rows = connection.query(
        "SELECT ID, BDVERSION, UPDATEUSER, UPDATEDATE FROM BO_VERSION ORDER BY ID");
    for (; !rows->eof(); rows->next()) {
        snapshot.versionRows.push_back(
            tr("ID %s, version %s, user %s, date %s",
               {field(*rows, 0), field(*rows, 1), field(*rows, 2), field(*rows, 3)}));
    }
}

// The lines of one kind of object, each a message with the object's name for its %s.
struct ChangeTexts {
    std::string added;
    std::string changed;
    std::string dropped;
};

template <typename Value>
void compareMaps(const std::map<std::string, Value>& before,
                 const std::map<std::string, Value>& after, const ChangeTexts& texts,
                 std::vector<std::string>& lines) {
    // Entries come in the order of after's names: added or changed entries first, then dropped
    // ones in before's order. Only operator== is needed from Value.
    for (const auto& [name, value] : after) {
        const auto old = before.find(name);
        if (old == before.end()) {
            lines.push_back(platform::text::fillIn(texts.added, {name}));
        } else if (!(old->second == value)) {
            lines.push_back(platform::text::fillIn(texts.changed, {name}));
        }
    }
    for (const auto& [name, value] : before) {
        if (after.count(name) == 0) {
            lines.push_back(platform::text::fillIn(texts.dropped, {name}));
        }
    }
}

} // namespace

std::string sqlTypeName(const ColumnType& column) {
    const auto sized = [](const char* name, int size) {
        return std::string(name) + "(" + std::to_string(size) + ")";
    };
    // The scale is zero or negative. For example, type 8 with scale -2, sub-type 1 and precision 0
    // gives NUMERIC(9,2): the precision falls back to the default, and the scale is written as
    // -(-2).
    const auto exact = [&column](const char* name, int defaultPrecision) -> std::string {
        // Integers with a scale, or marked NUMERIC (1) or DECIMAL (2), are exact numbers.
        if (column.scale == 0 && column.subType == 0) {
            return name;
        }
        const int precision = column.precision > 0 ? column.precision : defaultPrecision;
        return std::string(column.subType == 2 ? "DECIMAL" : "NUMERIC") + "(" +
               std::to_string(precision) + "," + std::to_string(-column.scale) + ")";
    };
    switch (column.type) {
    case 7:
        return exact("SMALLINT", 4);
    case 8:
        return exact("INTEGER", 9);
    case 16:
        return exact("BIGINT", 18);
    case 10:
        return "FLOAT";
    case 27:
        // Only a negative scale turns this type into an exact number; a nonzero sub-type alone
        // leaves DOUBLE PRECISION.
        return column.scale < 0 ? exact("DOUBLE PRECISION", 15) : "DOUBLE PRECISION";
    case 12:
        return "DATE";
    case 13:
        return "TIME";
    case 35:
        return "TIMESTAMP";
    case 23:
        return "BOOLEAN";
    case 14:
        return sized("CHAR", column.characterLength);
    case 37:
        return sized("VARCHAR", column.characterLength);
    case 40:
        return sized("CSTRING", column.characterLength);
    case 261:
        switch (column.subType) {
        case 0:
            return "BLOB SUB_TYPE BINARY";
        case 1:
            return "BLOB SUB_TYPE TEXT";
        default:
            return "BLOB SUB_TYPE " + std::to_string(column.subType);
        }
    default:
        return "type " + std::to_string(column.type);
    }
}

DatabaseSnapshot takeSnapshot(Connection& connection) {
    DatabaseSnapshot snapshot;
    // Nothing is written, so the transaction is rolled back on success as well as on any
    // exception, which is then rethrown unchanged.
    connection.beginTransaction();
    try {
        readTables(connection, snapshot);
        readObjects(connection, snapshot);
        readRows(connection, snapshot);
    } catch (...) {
        connection.rollback();
        throw;
    }
    connection.rollback();
    return snapshot;
}

DatabaseSnapshot snapshotOfFile(run::ConnectionFactory& factory, const std::string& path,
                                const std::string& user, const std::string& password) {
    const auto connection =
        factory.open(platform::db::firebirdConnectionString(path, user, password));
    DatabaseSnapshot snapshot = takeSnapshot(*connection);
    connection->close();
    return snapshot;
}

std::string describeChanges(const DatabaseSnapshot& before, const DatabaseSnapshot& after) {
    std::vector<std::string> lines;
    for (const auto& [table, columns] : after.tables) {
        const auto old = before.tables.find(table);
        if (old == before.tables.end()) {
            lines.push_back(platform::text::trn("new table %s (%s column)",
                                                "new table %s (%s columns)", columns.size(),
                                                {table, std::to_string(columns.size())}));
            continue;
        }
        // Columns are compared as sets of whole definition strings. A type change from "A INTEGER"
        // to "A BIGINT" therefore gives one new-or-changed line and one dropped-or-changed line,
        // while a change of column order alone gives none.
        const std::set<std::string> was(old->second.begin(), old->second.end());
        const std::set<std::string> is(columns.begin(), columns.end());
        for (const std::string& column : columns) {
            if (was.count(column) == 0) {
                lines.push_back(tr("table %s: new or changed column %s", {table, column}));
            }
        }
        for (const std::string& column : old->second) {
            if (is.count(column) == 0) {
                lines.push_back(tr("table %s: dropped or changed column %s", {table, column}));
            }
        }
    }
    for (const auto& [table, columns] : before.tables) {
        if (after.tables.count(table) == 0) {
            lines.push_back(tr("dropped table %s", {table}));
        }
    }
    compareMaps(before.views, after.views,
                {tr("new view %s"), tr("changed view %s"), tr("dropped view %s")}, lines);
    compareMaps(before.triggers, after.triggers,
                {tr("new trigger %s"), tr("changed trigger %s"), tr("dropped trigger %s")}, lines);
    compareMaps(before.indices, after.indices,
                {tr("new index %s"), tr("changed index %s"), tr("dropped index %s")}, lines);
    for (const auto& [name, value] : after.generators) {
        const auto old = before.generators.find(name);
        if (old == before.generators.end()) {
            lines.push_back(tr("new generator %s = %s", {name, value}));
        } else if (old->second != value) {
            lines.push_back(tr("generator %s: %s -> %s", {name, old->second, value}));
        }
    }
    for (const auto& [name, value] : before.generators) {
        if (after.generators.count(name) == 0) {
            lines.push_back(tr("dropped generator %s", {name}));
        }
    }
    // Only tables present after the update are checked; a table missing before counts as 0 rows. A
    // dropped table is already reported above.
    for (const auto& [table, rows] : after.rowCounts) {
        const auto old = before.rowCounts.find(table);
        const std::int64_t was = old == before.rowCounts.end() ? 0 : old->second;
        if (rows != was) {
            lines.push_back(
                tr("rows of %s: %s -> %s", {table, std::to_string(was), std::to_string(rows)}));
        }
    }
    // BO_VERSION rows are only looked for as new; a row that disappeared is not reported.
    for (const std::string& row : after.versionRows) {
        if (std::find(before.versionRows.begin(), before.versionRows.end(), row) ==
            before.versionRows.end()) {
            lines.push_back(tr("new BO_VERSION row: %s", {row}));
        }
    }
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    // Every line is indented by two spaces and ends in a newline, and so is the "no change" line
    // that stands in for an empty report.
    return text.empty() ? "  " + tr("no change") + "\n" : text;
}

} // namespace update::safety
