#pragma once

// The lookup-form conversion of the benchmark's generated database written plainly on the
// Firebird client API, as the measure of what the conversion costs the database itself: the
// statements that DoIt of libvarnex.so runs on that database, the same texts in the same
// order, each committed as DoIt commits it, and each query read to its end before the next
// statement runs, as DoIt reads it. What the plain program leaves out is what a general
// conversion needs and the generated database does not: error entries, names in other letter
// cases, value types other than integers and texts.

#include <string>

namespace bench {

// Attaches to the embedded database at path (account SYSDBA, character set WIN1251), converts
// it and detaches. A failure of the database throws std::runtime_error with its message.
void runPlainConversion(const std::string& path);

} // namespace bench
