#pragma once

// The language of the user the programs run for: the environment that chooses it, for the
// programs a test starts. The tests run in the C.UTF-8 locale; a test of the Russian messages
// takes a Russian user's environment for its life.

#include "tests/support/TempDir.h"

#include <string>

namespace testsupport {

// LANG=ru_RU.UTF-8 with nothing that overrides it (no LC_ALL, LC_MESSAGES or LANGUAGE). The
// locale is the one the build makes for the tests (LOCPATH names its folder), so that the tests
// need no locale generated on the machine.
class RussianUser {
public:
    RussianUser();

private:
    ScopedEnv locales_;
    ScopedEnv lang_;
    ScopedEnv all_{"LC_ALL"};
    ScopedEnv messages_{"LC_MESSAGES"};
    ScopedEnv language_{"LANGUAGE"};
};

// The C locale, as a script or a user who wants English gets it: LC_ALL=C.
class EnglishUser {
public:
    EnglishUser() = default;

private:
    ScopedEnv all_{"LC_ALL", "C"};
};

} // namespace testsupport
