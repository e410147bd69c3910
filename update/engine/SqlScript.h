#pragma once

// The statements a database update would run, written as a script for the database's own
// command-line tool: isql-fb for Firebird (SET TERM to a terminator that no statement holds),
// sqlcmd batches ended by GO for MSSQL, SQL*Plus blocks ended by "/" for Oracle. Work that no
// statement can do (filling BLOB columns from files, conversion libraries) stands as comments.

#include "update/engine/RunDialect.h"

#include <string>
#include <string_view>
#include <vector>

namespace update::engine {

class SqlScript {
public:
    void statement(const std::string& text) { entries_.push_back({true, text}); }
    void comment(const std::string& text) { entries_.push_back({false, text}); }

    // The script; the header comment names how to run it.
    std::string text(Dialect dialect) const;

private:
    struct Entry {
        bool statement;
        std::string text;
    };
    std::vector<Entry> entries_;
};

// Writes the script to a file readable by its owner only (mode 0600, also when it exists; it may
// hold passwords that placeholders put in), or to standard output for "-". Throws
// std::runtime_error naming the file and the system's reason.
void writeScriptFile(const std::string& path, std::string_view bytes);

// The first of "^", "!!", "^^", "#$#", ... that no statement holds.
std::string scriptTerminator(const std::vector<std::string>& statements);

} // namespace update::engine
