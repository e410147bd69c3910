#pragma once

// What the text of a statement tells about it before the engine has seen it.

#include <string_view>

namespace platform::db::firebird {

// Whether a statement certainly yields no rows and no output values, so that it can run as one
// call of the client (execute-immediate) instead of being prepared, described, executed and
// freed: a definition (CREATE, ALTER, DROP, RECREATE, COMMENT, GRANT, REVOKE, DECLARE) or a
// change of rows (INSERT, UPDATE, DELETE, MERGE) without the word RETURNING anywhere in it.
// Leading blanks and comments are skipped. Anything else, and anything in doubt (a RETURNING
// inside a string literal), is false: such a statement takes the prepared path, which handles
// every kind.
bool yieldsNoResult(std::string_view statement);

} // namespace platform::db::firebird
