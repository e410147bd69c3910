/*
 * Sets LOCPATH to the tests' locale folder and LANG to ru_RU.UTF-8.
 */
#include "tests/support/UserLanguage.h"

namespace testsupport {

RussianUser::RussianUser() : locales_("LOCPATH", TEST_LOCALE_DIR), lang_("LANG", "ru_RU.UTF-8") {}

} // namespace testsupport
