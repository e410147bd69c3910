#pragma once

// What became of the pages a database wrote while its forced writes were off, once they are on
// again: flushed to the disk by this program, or why they could not be.

#include <string>

namespace platform::db {

struct DiskFlush {
    // The database file was flushed to the disk (fsync) once forced writes were on again.
    bool flushed = false;
    // The file that was flushed.
    std::string file;
    // Otherwise why this program could not flush it (a server on another machine, a file that
    // this program cannot open): what the database wrote then stays in the file cache of the
    // system that holds the file until that system writes it out.
    std::string notFlushed;
};

} // namespace platform::db
