#pragma once

// The product's saved connection in a registry store that other users can read. Its password is
// only lightly enciphered, with a key built into the programs, so anyone who can read the store
// can read the password: the programs that read the store warn about it, and the pre-flight
// report lists it.

#include <optional>
#include <string>

namespace update::run {

// A store file that holds the saved connection while its group or all users may read it.
struct ExposedConnection {
    std::string file;  // the store file, as the programs name it
    unsigned mode = 0; // its permission bits
    std::string mend;  // the command that makes it private: "chmod 600 " and the file
};

// The machine's store (HKLM) when its mode lets the group or all users read it and it holds a
// "ConnectionString" under the saved connection's key that is not empty; nothing otherwise, also
// when the store is missing or cannot be read (the start-up check reports that). Only the file's
// own mode counts, not the folders on its way: a folder may be opened later, and the chmod mends
// the file whatever its folder.
std::optional<ExposedConnection> exposedSavedConnection();

// The warning for such a store, one line without a line break at its end, naming the file, its
// mode and the chmod that mends it.
std::string exposedConnectionWarning(const ExposedConnection& exposed);

// exposedConnectionWarning() of exposedSavedConnection(), or the empty text when the saved
// connection is not exposed.
std::string savedConnectionWarning();

} // namespace update::run
