#pragma once

// What update and update-db both say of the machine's registry store when others can read it
// while it holds the product's saved connection (whose password anyone who reads the file can
// decipher): a warning naming the file with the chmod that mends it, and the program goes on.
// The cases and the check of a program's standard error are the same for both programs.

#include "tests/support/TextMatch.h"

#include <gtest/gtest.h>
#include <string>

namespace testsupport {

struct ReadableStoreCase {
    const char* name;
    unsigned mode; // of the store file
    bool saved;    // the store holds the saved connection
    bool warned;   // the program warns of it
};

inline constexpr ReadableStoreCase kReadableStoreCases[] = {
    {"readable, saved connection", 0644, true, true},
    {"private, saved connection", 0600, true, false},
    {"readable, no saved connection", 0644, false, false},
};

// The warning of program ("update", "update-db") about store on its standard error err, with
// the chmod that mends it, when warned; neither otherwise.
inline void expectReadableStoreWarning(const std::string& program, const std::string& store,
                                       const std::string& err, bool warned) {
    EXPECT_EQ(contains(err, program + ": warning: the registry store " + store + " holds"), warned)
        << err;
    EXPECT_EQ(contains(err, "chmod 600 " + store + "\n"), warned) << err;
}

} // namespace testsupport
