#pragma once

// The parameter list that the front end's data-link dialog edits ("Дополнительно..." on the
// database page): the items of a connection string as rows of name and value, followed by the
// keys its provider knows that the string lacks, so that the dialog can offer them. The dialog
// shows the rows, lets the administrator change values (and add or remove rows), and turns them
// back into a connection string with dataLinkConnectionString; cancelled, it returns the string
// it was given. Passwords are part of the string, as the dialog's result must carry them.

#include <string>
#include <string_view>
#include <vector>

namespace update::wizard {

// The providers a connection string can name, in the order the dialog offers them.
inline constexpr const char* kDataLinkProviders[] = {"LCPI.IBProvider.2", "SQLOLEDB.1",
                                                     "OraOLEDB.Oracle.1"};

struct DataLinkParameter {
    std::string name;
    std::string value;
    // The item is in the connection string (also with an empty value); a row offered only
    // because its provider knows the key is not.
    bool present = false;
    // The value is a password: the dialog shows it masked.
    bool secret = false;

    bool operator==(const DataLinkParameter&) const = default;
};

// "Provider" first (empty when the string has none), then the string's other items in their
// order (names as written, duplicates kept), then the keys of the provider that the string
// lacks, with empty values.
std::vector<DataLinkParameter> dataLinkParameters(std::string_view connectionString);

// The keys a provider knows, "Provider" not among them; none for an unknown provider (its
// name compared without regard to letter case).
std::vector<std::string> dataLinkKeys(std::string_view provider);

// The connection string of the rows: "Name=Value" of every row that is present or has a value,
// in row order, joined by ";" (the text form of TValList). A row without a name is dropped.
std::string dataLinkConnectionString(const std::vector<DataLinkParameter>& rows);

} // namespace update::wizard
