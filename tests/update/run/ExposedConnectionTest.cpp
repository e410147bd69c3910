// The warning for a registry store that other users can read while it holds the product's saved
// connection.

#include "update/run/ExposedConnection.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempDir.h"
#include "update/run/SavedConnection.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::registry::Root;

namespace {

// What the machine store holds of the saved connection: a value with bytes, an empty value, the
// server type alone, or no key at all.
enum class Saved { Connection, EmptyValue, OnlyServerType, NoKey };

// Puts a machine store in place holding the saved connection as the case has it, then gives the
// store file its mode.
void putStore(Saved saved, unsigned mode) {
    using namespace platform::registry;
    // A version value is written in every case, so even NoKey leaves a store file for the chmod
    // below.
    ASSERT_EQ(
        WriteRegString(Root::LocalMachine, "Software\\Korvel\\Catalex", "CurrentVersion", "4.0"),
        kSuccess);
    const std::string key = update::run::kBdConnectionKey;
    if (saved == Saved::Connection) {
        ASSERT_EQ(WriteRegBinary(Root::LocalMachine, key, update::run::kConnectionStringValue,
                                 "\x01\x9f secret bytes"),
                  kSuccess);
    } else if (saved == Saved::EmptyValue) {
        ASSERT_EQ(WriteRegBinary(Root::LocalMachine, key, update::run::kConnectionStringValue, ""),
                  kSuccess);
    }
    if (saved != Saved::NoKey) {
        ASSERT_EQ(
            WriteRegString(Root::LocalMachine, key, update::run::kServerTypeValue, "FIREBIRD"),
            kSuccess);
    }
    // The mode is set after all writes, so it is the mode the check sees.
    ASSERT_EQ(::chmod(storeFile(Root::LocalMachine).c_str(), mode), 0);
}

} // namespace

// A warning needs a non-empty connection value and a group or others read bit: 0640 and 0604 warn,
// but 0620 (group may only write), 0400 and 0600 do not, and 0644 warns only when the value has
// bytes.
TEST(ExposedConnection, WarnsOnlyWhenOthersCanReadASavedConnection) {
    const struct {
        const char* name;
        Saved saved;
        unsigned mode;
        bool warned;
    } cases[] = {
        {"world-readable", Saved::Connection, 0644, true},
        {"group-readable", Saved::Connection, 0640, true},
        {"only-others-read", Saved::Connection, 0604, true},
        {"private", Saved::Connection, 0600, false},
        {"owner-read-only", Saved::Connection, 0400, false},
        {"group-may-only-write", Saved::Connection, 0620, false},
        {"empty-connection", Saved::EmptyValue, 0644, false},
        {"server-type-alone", Saved::OnlyServerType, 0644, false},
        {"no-saved-connection", Saved::NoKey, 0644, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // Each case gets a fresh store folder, so nothing carries over between cases.
        testsupport::ScopedEnv env("UPDATE_REGISTRY_DIR", dir.str());
        putStore(c.saved, c.mode);
        const std::string file = (dir / "HKLM.reg").string();

        const auto exposed = update::run::exposedSavedConnection();
        ASSERT_EQ(exposed.has_value(), c.warned);
        const std::string warning = update::run::savedConnectionWarning();
        if (!c.warned) {
            EXPECT_EQ(warning, "");
            continue;
        }
        EXPECT_EQ(exposed->file, file);
        EXPECT_EQ(exposed->mode, c.mode);
        EXPECT_EQ(exposed->mend, "chmod 600 " + file);
        EXPECT_EQ(warning, update::run::exposedConnectionWarning(*exposed));
        EXPECT_EQ(warning.rfind("warning: the registry store " + file + " holds ", 0), 0u)
            << warning;
        char mode[16];
        // %04o prints the mode as four octal digits, so 0644 becomes "(mode 0644)".
        std::snprintf(mode, sizeof mode, "(mode %04o)", c.mode);
        EXPECT_NE(warning.find(mode), std::string::npos) << warning;
        EXPECT_EQ(warning.substr(warning.size() - exposed->mend.size()), exposed->mend);

        // The command it names mends it.
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        EXPECT_FALSE(update::run::exposedSavedConnection());
    }
}

TEST(ExposedConnection, TheCommandQuotesAFolderThatTheShellWouldSplit) {
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir / "site's registry";
    testsupport::ScopedEnv env("UPDATE_REGISTRY_DIR", folder.string());
    putStore(Saved::Connection, 0644);
    const auto exposed = update::run::exposedSavedConnection();
    ASSERT_TRUE(exposed);
    // The path is single-quoted and the apostrophe is written as '\'' (close quote, escaped quote,
    // reopen), so "site's registry" stays one argument.
    EXPECT_EQ(exposed->mend, "chmod 600 '" + dir.str() + "/site'\\''s registry/HKLM.reg'");
}

TEST(ExposedConnection, AMissingStoreIsNotExposed) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv env("UPDATE_REGISTRY_DIR", (dir / "none").string());
    // A folder that does not exist means no store, so there is nothing to warn about.
    EXPECT_FALSE(update::run::exposedSavedConnection());
    EXPECT_EQ(update::run::savedConnectionWarning(), "");
}
