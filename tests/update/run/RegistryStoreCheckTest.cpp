// A refused registry store stops the update program when it starts.

#include "update/run/RegistryStoreCheck.h"

#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using platform::registry::Root;

namespace {

// Each test points the registry at its own empty folder and records message boxes on a
// RecordingHost.
class RegistryStoreCheck : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv env{"UPDATE_REGISTRY_DIR", dir.str()};
    testsupport::RecordingHost host;
};

} // namespace

TEST_F(RegistryStoreCheck, UsableStoresLetTheProgramStart) {
    // No store files yet: empty stores.
    EXPECT_TRUE(update::run::reportRefusedRegistryStore(host));
    // A store written through WriteRegString itself is accepted.
    ASSERT_EQ(platform::registry::WriteRegString(Root::LocalMachine, "Software\\Korvel", "v", "x"),
              platform::registry::kSuccess);
    EXPECT_TRUE(update::run::reportRefusedRegistryStore(host));
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_EQ(update::run::refusedRegistryStores(), "");
}

TEST_F(RegistryStoreCheck, EachRefusedStoreIsShownAndTheProgramStops) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"machine", {"HKLM.reg"}},
        {"user", {"HKCU.reg"}},
        {"both", {"HKLM.reg", "HKCU.reg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed first, so each case holds only its own damaged stores.
        std::filesystem::remove(dir / "HKLM.reg");
        std::filesystem::remove(dir / "HKCU.reg");
        for (const auto& file : c.files) {
            // One byte that is not UTF-8 refuses a whole store.
            testsupport::writeFile(dir / file, "Windows Registry Editor Version 5.00\n\n"
                                               "[HKEY_LOCAL_MACHINE\\Software\\\xCA]\n");
        }
        // A fresh host per case: even with both stores refused there is a single error box without
        // an owner, naming each file as malformed.
        testsupport::RecordingHost fresh;
        EXPECT_FALSE(update::run::reportRefusedRegistryStore(fresh));
        ASSERT_EQ(fresh.boxes().size(), 1u);
        const auto& box = fresh.boxes()[0];
        EXPECT_EQ(box.kind, testsupport::RecordingHost::BoxKind::Error);
        EXPECT_FALSE(box.withOwner);
        EXPECT_EQ(box.text.rfind("Хранилище реестра программы не может быть использовано", 0), 0u)
            << box.text;
        for (const auto& file : c.files) {
            EXPECT_NE(box.text.find((dir / file).string() + " is malformed"), std::string::npos)
                << box.text;
        }
        // Asked about the machine root alone, a refusal is found only when HKLM.reg is damaged, as
        // in the machine and both cases.
        EXPECT_EQ(update::run::refusedRegistryStores({Root::LocalMachine}).empty(),
                  c.files[0] != "HKLM.reg");
    }
}
