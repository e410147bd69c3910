#pragma once

// Execution conditions of the groups and elements of an update script file: the CONDITION
// attribute, a list of catalogue checks each ended by a semicolon, such as
//   NOT_EXIST_FIELD(BO_VERSION, UPDATELOG); EXIST_TABLE(REG_LOK18);

#include "platform/xml/Xml.h"
#include "update/engine/Engine.h"

#include <string>
#include <vector>

namespace update::engine {

// One check as read from the condition text.
struct ConditionCheck {
    std::string name; // without "NOT_"
    bool negated = false;
    std::string first;  // the object name, or the table of EXIST_FIELD
    std::string second; // the field of EXIST_FIELD, empty otherwise
};

// Reads the check before the first semicolon of `remaining` (which must hold one) and leaves
// in `remaining` the text after that semicolon, both stripped of blanks.
ConditionCheck takeCheck(std::string& remaining);

// One check as it was evaluated, for reports: its text ("NOT_EXIST_FIELD(T, F)"), its value
// after negation, and the catalogue query that answered it (or what was read instead).
struct CheckedCondition {
    std::string text;
    bool value = false;
    std::string query;
};

// True when the node's condition holds on the run's database: no CONDITION attribute, a blank
// one, or at least one check of which every one holds. Every check is evaluated; with
// LogCheckErrors each failing one writes an entry with source scriptPath. A catalogue query
// that fails (platform::db::DbError) leaves the function.
// With trace, every check evaluated is appended to it.
bool CheckConditions(Engine& engine, const platform::xml::Element& node,
                     const std::string& scriptPath, std::vector<CheckedCondition>* trace = nullptr);

} // namespace update::engine
