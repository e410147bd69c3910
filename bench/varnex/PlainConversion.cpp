/*
 * Runs the lookup-form conversion directly on the Firebird OO API. Plain attaches once. convert()
 * then lists the user tables and makes sure the target tables, sequence and trigger exist. For
 * each form row it turns the form's column descriptions into REG_LOK18 rows and its data table's
 * records into REG_LOK_VALUES rows, then drops that data table. Every statement goes through
 * execute() or select(), which either join the transaction held in open_ or start one from the
 * stored TPB and commit it straight away. Result keeps fetched messages as raw bytes and decodes
 * them on demand through the metadata's offsets.
 */
#include "bench/varnex/PlainConversion.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {

namespace {

using Firebird::ThrowStatusWrapper;

// Where a result's fields lie in a fetched message, as its metadata says.
struct Field {
    std::string name;
    // The metadata's type code with its lowest bit cleared, so a nullable column compares equal to
    // the plain SQL_SHORT, SQL_TEXT and other constants.
    unsigned type = 0;
    int scale = 0;
    // Byte position of the value inside one message buffer.
    unsigned offset = 0;
    // Byte position of the two-byte null indicator for this field; a nonzero indicator means NULL.
    unsigned nullOffset = 0;
    // For SQL_TEXT this is the full declared byte length, which is why CHAR values come back
    // padded and callers trim them.
    unsigned length = 0;
};

// The rows of a query, every fetched message kept as it came.
class Result {
public:
    // Copies the layout of every column once, so later reads need only a row's buffer and a column
    // index.
    Result(ThrowStatusWrapper* status, Firebird::IMessageMetadata* meta) {
        const unsigned count = meta->getCount(status);
        for (unsigned i = 0; i < count; ++i) {
            fields_.push_back({meta->getField(status, i), meta->getType(status, i) & ~1U,
                               meta->getScale(status, i), meta->getOffset(status, i),
                               meta->getNullOffset(status, i), meta->getLength(status, i)});
        }
    }

    // Writable access so the fetch loop in select() can append each message buffer after
    // construction.
    std::vector<std::vector<unsigned char>>& messages() { return messages_; }
    std::size_t size() const { return messages_.size(); }
    // at() throws std::out_of_range for a column index outside the metadata.
    const Field& field(int column) const { return fields_.at(static_cast<std::size_t>(column)); }

    // Exact, case-sensitive match on the column name as the engine reports it; an absent name
    // throws rather than returning a sentinel.
    int column(std::string_view name) const {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].name == name) {
                return static_cast<int>(i);
            }
        }
        throw std::runtime_error("the result has no column " + std::string(name));
    }

    bool isNull(std::size_t row, int column) const {
        short null = 0;
        // memcpy avoids an unaligned read from the byte buffer.
        std::memcpy(&null, messages_[row].data() + field(column).nullOffset, sizeof null);
        return null != 0;
    }

    // Integers in decimal, character values as their bytes (CHAR with its padding).
    std::string text(std::size_t row, int column) const {
        const Field& f = field(column);
        const unsigned char* at = messages_[row].data() + f.offset;
        if (f.type == SQL_TEXT) {
            return std::string(reinterpret_cast<const char*>(at), f.length);
        }
        if (f.type == SQL_VARYING) {
            std::uint16_t length = 0;
            std::memcpy(&length, at, sizeof length);
            // A VARYING value is a two-byte length followed by the bytes, so "AB" is read as
            // length 2 and the two bytes after it.
            return std::string(reinterpret_cast<const char*>(at + sizeof length), length);
        }
        // Any other type goes through integer(), which throws for types it does not decode.
        return std::to_string(integer(row, column));
    }

    std::int32_t integer(std::size_t row, int column) const {
        const Field& f = field(column);
        const unsigned char* at = messages_[row].data() + f.offset;
        // Scaled integers (NUMERIC/DECIMAL) are refused even though their storage is SHORT, LONG
        // or INT64.
        if (f.scale != 0) {
            throw std::runtime_error("the plain conversion reads no fixed-point values");
        }
        switch (f.type) {
        case SQL_SHORT: {
            std::int16_t v = 0;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case SQL_LONG: {
            std::int32_t v = 0;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case SQL_INT64: {
            std::int64_t v = 0;
            std::memcpy(&v, at, sizeof v);
            return static_cast<std::int32_t>(v);
        }
        default:
            throw std::runtime_error("the plain conversion reads no values of the type " +
                                     std::to_string(f.type) + " (column " + f.name + ")");
        }
    }

private:
    std::vector<Field> fields_;
    std::vector<std::vector<unsigned char>> messages_;
};

// Strips spaces only, from both ends: "  AB  " gives "AB", and an all-space or empty text gives an
// empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Makes an SQL string literal by doubling each single quote, so O'Neil becomes 'O''Neil'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out.append(c == '\'' ? 2 : 1, c);
    }
    return out.append("'");
}

// Leading spaces and one leading '+' are skipped, but trailing characters of any kind, spaces
// included, make the text fail. "2147483648" fails because from_chars reports it out of range.
bool isInt32(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(first);
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A number with a point or a comma; the text with the comma made a point.
bool isNumber(const std::string& pointed) {
    const std::string text = trimmed(pointed);
    double value = 0;
    // from_chars for double accepts no leading '+' and is locale-independent, which is why the
    // caller turns commas into points first; isfinite rejects "inf" and "nan".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
           std::isfinite(value);
}

// A form column on its way into REG_LOK18.
struct Column {
    std::int32_t fid = 0;
    std::string caption;
    std::int32_t order = 0;
    std::int32_t width = 0;
    std::string fieldName;
    // Defaults to 3, the code probe() gives to non-numeric columns.
    std::int32_t fieldType = 3;
    // Bit 1 is set when a REG_LOK12 row matches the field and bit 2 when a REG_LOK13 row matches,
    // so a field found in both gets 3.
    std::int32_t parameterType = 0;
    std::string compareType;
    std::string defaultValue;
    std::string reference;
    std::int32_t referenceType = 0;
    std::int32_t hidden = 0;
    std::int32_t index = 0;
    std::string inVarName;
    std::string outVarName;
    // Filled by convertColumn() with the ID the trigger assigned; copyValues() uses it as the FID
    // of every stored value.
    std::int32_t id = 0;
};

std::string columnInsert(const Column& c) {
    // ID is left out of the column list so the REG_LOK18_BI0 trigger assigns it from the sequence.
    return "insert into REG_LOK18 (FID, CAPTION, NUM_ORDER, WIDTH, FIELD_NAME, FIELD_TYPE, "
           "PARAMETER_TYPE, COMPARE_TYPE, DEFAULT_VALUE, REFERENCE, REFERENCE_TYPE, HIDDEN_FIELD, "
           "INDEX_FIELD, IN_VAR_NAME, OUT_VAR_NAME) values (" +
           std::to_string(c.fid) + ", " + quoted(c.caption) + ", " + std::to_string(c.order) +
           ", " + std::to_string(c.width) + ", " + quoted(c.fieldName) + ", " +
           std::to_string(c.fieldType) + ", " + std::to_string(c.parameterType) + ", " +
           quoted(c.compareType) + ", " + quoted(c.defaultValue) + ", " + quoted(c.reference) +
           ", " + std::to_string(c.referenceType) + ", " + std::to_string(c.hidden) + ", " +
           std::to_string(c.index) + ", " + quoted(c.inVarName) + ", " + quoted(c.outVarName) + ")";
}

// A value yields up to three columns: STR_VALUE from the text as given, INT_VALUE when it parses
// as a 32-bit integer, and FLT_VALUE when the comma-to-point form parses as a finite number. For
// example, "1,5" gives '1,5', null, 1.5; "42" gives '42', 42, 42; an empty text gives null in all
// three.
std::string valueInsert(std::int32_t record, std::int32_t fid, const std::string& text) {
    std::string pointed = text;
    for (char& c : pointed) {
        c = c == ',' ? '.' : c;
    }
    return "insert into REG_LOK_VALUES (REC_NUM, FID, STR_VALUE, INT_VALUE, FLT_VALUE) values (" +
           std::to_string(record) + ", " + std::to_string(fid) + ", " +
           (text.empty() ? "null" : quoted(text)) + ", " + (isInt32(text) ? text : "null") + ", " +
           (isNumber(pointed) ? pointed : "null") + ")";
}

// The text ends in " AND " so each caller appends its own condition. The columns are the
// constraint name, the referencing table and the referenced table.
constexpr const char* kForeignKeys =
    "SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$RELATION_NAME, PK.RDB$RELATION_NAME"
    " FROM RDB$RELATION_CONSTRAINTS RC"
    " JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME"
    " JOIN RDB$RELATION_CONSTRAINTS PK ON PK.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ"
    " WHERE RC.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' AND ";

class Plain {
public:
    // The TPB bytes are copied into tpb_ once here, so every begin() starts a write,
    // read-committed, record-version, waiting transaction without rebuilding the parameter block.
    explicit Plain(const std::string& path)
        : master_(Firebird::fb_get_master_interface()), status_(master_->getStatus()) {
        Firebird::IUtil* util = master_->getUtilInterface();
        Firebird::IXpbBuilder* dpb =
            util->getXpbBuilder(&status_, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status_, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status_, isc_dpb_password, "masterkey");
        dpb->insertString(&status_, isc_dpb_lc_ctype, "WIN1251");
        dpb->insertInt(&status_, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        dpb->insertString(&status_, isc_dpb_config, "Providers=Engine12");
        provider_ = master_->getDispatcher();
        attachment_ = provider_->attachDatabase(
            &status_, path.c_str(), dpb->getBufferLength(&status_), dpb->getBuffer(&status_));
        dpb->dispose();
        Firebird::IXpbBuilder* tpb =
            util->getXpbBuilder(&status_, Firebird::IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(&status_, isc_tpb_write);
        tpb->insertTag(&status_, isc_tpb_read_committed);
        tpb->insertTag(&status_, isc_tpb_rec_version);
        tpb->insertTag(&status_, isc_tpb_wait);
        const unsigned char* buffer = tpb->getBuffer(&status_);
        tpb_.assign(buffer, buffer + tpb->getBufferLength(&status_));
        tpb->dispose();
    }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
    // Does not detach; runPlainConversion calls detach() before the object goes out of scope on
    // the normal path.
    ~Plain() {
        provider_->release();
        status_.dispose();
    }

    void detach() { attachment_->detach(&status_); }

    void convert();

private:
    Firebird::ITransaction* begin() {
        return attachment_->startTransaction(&status_, static_cast<unsigned>(tpb_.size()),
                                             tpb_.data());
    }

    // Without an open transaction, in one of its own that commits.
    void execute(const std::string& sql) {
        // When open_ is set the statement joins that transaction and is committed later by whoever
        // set it.
        Firebird::ITransaction* t = open_ != nullptr ? open_ : begin();
        attachment_->execute(&status_, t, 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                             nullptr);
        if (open_ == nullptr) {
            t->commit(&status_);
        }
    }

    // Read to the end, and committed as the statements are, before the rows are looked at.
    Result select(const std::string& sql) {
        Firebird::ITransaction* t = open_ != nullptr ? open_ : begin();
        Firebird::IResultSet* cursor = attachment_->openCursor(
            &status_, t, 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr, 0);
        Firebird::IMessageMetadata* meta = cursor->getMetadata(&status_);
        Result result(&status_, meta);
        // One buffer is reused for every fetch, and each row is copied into the Result as it
        // arrives.
        std::vector<unsigned char> message(meta->getMessageLength(&status_));
        while (cursor->fetchNext(&status_, message.data()) == Firebird::IStatus::RESULT_OK) {
            result.messages().push_back(message);
        }
        cursor->close(&status_);
        meta->release();
        // The commit comes only after the cursor is closed and the metadata released.
        if (open_ == nullptr) {
            t->commit(&status_);
        }
        return result;
    }

    std::int32_t probe(const std::string& table, const std::string& column) {
        // The always-false condition returns no rows, so only the column's metadata is read. The
        // type is mapped to 1 for unscaled integers, 2 for scaled integers and floating types, and
        // 3 for anything else.
        const Result shape = select("select " + column + " from " + table + " where 1=2");
        const Field& f = shape.field(0);
        switch (f.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return f.scale == 0 ? 1 : 2;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return 2;
        default:
            return 3;
        }
    }

    void convertColumn(Column& c, const std::string& table);
    void copyValues(const std::string& table, const std::vector<Column>& columns);
    std::vector<std::string> triggers(const std::string& sql);
    void dropTable(const std::string& table, const std::vector<std::string>& triggers);

    Firebird::IMaster* master_;
    ThrowStatusWrapper status_;
    Firebird::IProvider* provider_ = nullptr;
    Firebird::IAttachment* attachment_ = nullptr;
    std::vector<unsigned char> tpb_;
    Firebird::ITransaction* open_ = nullptr;
};

void Plain::convert() {
    const Result names = select("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS"
                                " WHERE RDB$SYSTEM_FLAG = 0 OR RDB$SYSTEM_FLAG IS NULL"
                                " ORDER BY RDB$RELATION_NAME");
    bool lookupFields = false;
    bool values = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // RDB$RELATION_NAME is a padded CHAR, so names are trimmed before comparing.
        const std::string name = trimmed(names.text(i, 0));
        lookupFields = lookupFields || name == "REG_LOK18";
        values = values || name == "REG_LOK_VALUES";
    }
    if (!lookupFields) {
        execute("create table REG_LOK18 (ID INTEGER NOT NULL, FID INTEGER, CAPTION VARCHAR(250), "
                "NUM_ORDER INTEGER, WIDTH INTEGER, FIELD_NAME VARCHAR(250), FIELD_TYPE INTEGER, "
                "PARAMETER_TYPE INTEGER, COMPARE_TYPE VARCHAR(2), DEFAULT_VALUE VARCHAR(250), "
                "REFERENCE VARCHAR(250), REFERENCE_TYPE INTEGER, HIDDEN_FIELD INTEGER, "
                "INDEX_FIELD INTEGER, IN_VAR_NAME VARCHAR(250) , OUT_VAR_NAME VARCHAR(250) )");
        execute("alter table REG_LOK18 add constraint PK_REG_LOK18 primary key (ID)");
        execute("alter table REG_LOK18 add constraint FK_REG_LOK18_1 foreign key (FID) "
                "references REG_LOK7 (ID)");
    }
    if (!values) {
        execute("create table REG_LOK_VALUES (REC_NUM INTEGER NOT NULL, FID INTEGER, STR_VALUE "
                "VARCHAR(250), INT_VALUE INTEGER, FLT_VALUE DOUBLE PRECISION )");
        execute("alter table REG_LOK_VALUES add constraint FK_REG_LOK_VALUES_1 foreign key (FID) "
                "references REG_LOK18 (ID)");
    }
    // Values go first because REG_LOK_VALUES.FID references REG_LOK18.ID.
    execute("delete from REG_LOK_VALUES");
    execute("delete from REG_LOK18");
    // The sequence is created only when no dependency row names it.
    if (select("select * from RDB$DEPENDENCIES where RDB$DEPENDED_ON_NAME = 'GEN_REG_LOK18_ID'")
            .size() == 0) {
        execute("create sequence GEN_REG_LOK18_ID");
    }
    if (select("select * from RDB$TRIGGERS where RDB$RELATION_NAME = 'REG_LOK18' and "
               "RDB$TRIGGER_NAME = 'REG_LOK18_BI0'")
            .size() == 0) {
        // The trigger fills ID from the sequence when an insert gives none or gives 0, which is
        // how columnInsert rows get their keys.
        execute("create or alter trigger REG_LOK18_BI0 for REG_LOK18 \r\nactive before insert "
                "position 0 \r\nas begin \r\n if ((NEW.ID IS NULL) or (NEW.ID = 0)) then \r\n "
                "NEW.ID = GEN_ID(GEN_REG_LOK18_ID,1); \r\nend");
    }

    const Result forms = select("select * from REG_LOK7");
    const int formId = forms.column("ID");
    const int tableName = forms.column("TABNAME");
    for (std::size_t form = 0; form < forms.size(); ++form) {
        const std::int32_t fid = forms.integer(form, formId);
        // Used untrimmed both as a table name in SQL and in the trigger query's literal.
        const std::string table = forms.text(form, tableName);
        const Result rows = select("select * from REG_LOK_STR where FID=" + std::to_string(fid) +
                                   " order by SORT_ORDER");
        std::vector<Column> columns;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            Column c;
            c.fid = fid;
            // Each helper leaves the Column default in place when the source value is NULL.
            const auto text = [&](const char* name, std::string& target) {
                if (!rows.isNull(row, rows.column(name))) {
                    target = rows.text(row, rows.column(name));
                }
            };
            const auto integer = [&](const char* name, std::int32_t& target) {
                if (!rows.isNull(row, rows.column(name))) {
                    target = rows.integer(row, rows.column(name));
                }
            };
            text("USER_FIELD_TITLE", c.caption);
            integer("SORT_ORDER", c.order);
            integer("FIELD_WIDTH", c.width);
            text("USER_FIELD_NAME", c.fieldName); // upper case already
            text("LOOKUP_DATA", c.reference);
            integer("LOOKUP_TYPE", c.referenceType);
            integer("HIDDEN_FIELD", c.hidden);
            integer("INDEX_FIELD", c.index);
            // Must run before push_back, because it fills c.fieldType and c.id, which copyValues()
            // later needs.
            convertColumn(c, table);
            columns.push_back(std::move(c));
        }
        copyValues(table, columns);
        // The data table is dropped only after its values have been copied.
        dropTable(table,
                  triggers("select * from RDB$TRIGGERS where RDB$RELATION_NAME = '" + table + "'"));
    }

    // One list holds the triggers of both tables and is passed to both drops.
    const std::vector<std::string> old =
        triggers("select * from RDB$TRIGGERS where (RDB$RELATION_NAME = 'REG_LOK12') or "
                 "(RDB$RELATION_NAME = 'REG_LOK13')");
    dropTable("REG_LOK12", old);
    dropTable("REG_LOK13", old);
}

// The type probe, the parameter and result lookups, and the insert with the ID read back in a
// transaction of its own.
void Plain::convertColumn(Column& c, const std::string& table) {
    // The probe's code stands unless a matching REG_LOK12 row has a VALUE_TYPE above 0.
    c.fieldType = probe(table, c.fieldName);
    const std::string fid = std::to_string(c.fid);
    const Result parameter = select("select * from REG_LOK12 where FID=" + fid +
                                    " and upper(VAR_NAME) = " + quoted(c.fieldName));
    if (parameter.size() != 0) {
        c.parameterType |= 1;
        c.inVarName = c.fieldName;
        const int type = parameter.column("VALUE_TYPE");
        // Only the first matching row is read.
        if (!parameter.isNull(0, type) && parameter.integer(0, type) > 0) {
            c.fieldType = parameter.integer(0, type);
        }
        if (!parameter.isNull(0, parameter.column("COMP_DATA"))) {
            c.compareType = parameter.text(0, parameter.column("COMP_DATA"));
        }
        if (!parameter.isNull(0, parameter.column("NAME"))) {
            // A REG_LOK13 NAME read below replaces this caption.
            c.caption = parameter.text(0, parameter.column("NAME"));
        }
    }
    const Result result = select("select * from REG_LOK13 where (FID=" + fid +
                                 ") and (upper(RES_FIELD) = " + quoted(c.fieldName) + ")");
    if (result.size() != 0) {
        c.parameterType |= 2;
        if (!result.isNull(0, result.column("RES_DEF"))) {
            c.defaultValue = result.text(0, result.column("RES_DEF"));
        }
        if (!result.isNull(0, result.column("NAME"))) {
            c.caption = result.text(0, result.column("NAME"));
        }
        if (!result.isNull(0, result.column("RES_NAME"))) {
            c.outVarName = result.text(0, result.column("RES_NAME"));
        }
    }
    // The insert and the read of the highest ID share one transaction, so the new row is visible
    // to the read before anything commits.
    open_ = begin();
    execute(columnInsert(c));
    // Relies on the trigger's sequence producing the largest ID for the row just inserted.
    c.id = select("select first 1 ID from REG_LOK18 order by ID desc").integer(0, 0);
    open_->commit(&status_);
    open_ = nullptr;
}

// One insert per record and column, each committed on its own.
void Plain::copyValues(const std::string& table, const std::vector<Column>& columns) {
    // No ORDER BY, so REC_NUM is the record's position in this fetch, counted from 0.
    const Result records = select("select * from " + table);
    std::vector<int> at;
    for (const Column& c : columns) {
        // Column positions are looked up once. A form field with no such column in the table
        // throws here, before any value is inserted.
        at.push_back(records.column(c.fieldName));
    }
    for (std::size_t record = 0; record < records.size(); ++record) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string text =
                records.isNull(record, at[i]) ? std::string() : records.text(record, at[i]);
            execute(valueInsert(static_cast<std::int32_t>(record), columns[i].id, text));
        }
    }
}

std::vector<std::string> Plain::triggers(const std::string& sql) {
    const Result rows = select(sql);
    const int name = rows.column("RDB$TRIGGER_NAME");
    std::vector<std::string> names;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // Trigger names are padded CHARs and are trimmed so they can be used in DROP TRIGGER.
        names.push_back(trimmed(rows.text(row, name)));
    }
    return names;
}

// The foreign keys from and to the table, its triggers, the table.
void Plain::dropTable(const std::string& table, const std::vector<std::string>& triggers) {
    const Result from = select(std::string(kForeignKeys) + "RC.RDB$RELATION_NAME = '" + table +
                               "' ORDER BY RC.RDB$RELATION_NAME, RC.RDB$CONSTRAINT_NAME");
    for (std::size_t key = 0; key < from.size(); ++key) {
        // Drops the table's own foreign keys first, and then the keys in other tables that point
        // at it (column 1 names the table that holds such a key), so the DROP TABLE at the end is
        // not blocked by a constraint.
        execute("ALTER TABLE " + table + " DROP CONSTRAINT " + trimmed(from.text(key, 0)));
    }
    const Result to = select(std::string(kForeignKeys) + "PK.RDB$RELATION_NAME = '" + table +
                             "' ORDER BY RC.RDB$RELATION_NAME, RC.RDB$CONSTRAINT_NAME");
    for (std::size_t key = 0; key < to.size(); ++key) {
        execute("ALTER TABLE " + trimmed(to.text(key, 1)) + " DROP CONSTRAINT " +
                trimmed(to.text(key, 0)));
    }
    for (const std::string& trigger : triggers) {
        // Triggers are dropped before the table.
        execute("DROP TRIGGER " + trigger);
    }
    execute("DROP TABLE " + table);
}

} // namespace

void runPlainConversion(const std::string& path) {
    try {
        // On an engine error, Plain's destructor runs during unwinding before the catch formats
        // the status.
        Plain plain(path);
        plain.convert();
        plain.detach();
    } catch (const Firebird::FbException& e) {
        char text[1024] = {};
        Firebird::IUtil* util = Firebird::fb_get_master_interface()->getUtilInterface();
        // One byte less than the buffer is passed, so the zero-initialised last byte stays a
        // terminator.
        util->formatStatus(text, sizeof text - 1, e.getStatus());
        throw std::runtime_error(std::string("the plain conversion: ") + text);
    }
}

} // namespace bench
