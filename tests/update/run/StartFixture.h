#pragma once

// A run of its own for each start-up test: a registry store, a program folder and temporary
// folders in fresh folders, a recording window, and the tests' connection factory, which hands out
// scripted connections (or, for Firebird, the real embedded engine unless told otherwise).

#include "platform/db/ConnectionString.h"
#include "platform/registry/Registry.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ScriptedConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestConnectionFactory.h"
#include "update/run/EngineConnections.h"
#include "update/run/RunContext.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace starttest {

class StartTest : public ::testing::Test {
protected:
    StartTest() {
        context.factory = &factory;
        context.programFolder = [this] { return programDir.str() + "/"; };
        context.DatabaseType = "MSSQL";
        context.UpdaterState.RunConnectionString = "Provider=SQLOLEDB.1;Data Source=srv";
    }

    testsupport::TempDir registryDir;
    testsupport::ScopedEnv registryEnv{"UPDATE_REGISTRY_DIR", registryDir.str()};
    // Only TEMP: the embedded Firebird engine of the process keeps its lock folder under the
    // TMPDIR of its first use, which must outlive the test.
    testsupport::TempDir tempDir;
    testsupport::ScopedEnv tempEnv{"TEMP", tempDir.str()};
    testsupport::TempDir programDir;
    testsupport::RecordingHost host;
    testsupport::TestConnectionFactory factory;
    update::run::RunContext context{host};

    std::string configPath() const { return (programDir / "updcfg.xml").string(); }
    void writeConfig(const std::string& xml) const { testsupport::writeFile(configPath(), xml); }
    // A configuration whose SETTINGS element holds the given children.
    void writeSettings(const std::string& children) const {
        writeConfig("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT><SETTINGS>" + children +
                    "</SETTINGS></ROOT>\n");
    }

    std::filesystem::path storePath() const { return registryDir / "HKLM.reg"; }
    // Puts an HKLM store in place, its lines after the header (for values such as REG_DWORD
    // that the operations do not write).
    void putStore(const std::string& body) const {
        testsupport::writeFile(storePath(), "Windows Registry Editor Version 5.00\n\n" + body);
    }
    static void putString(const std::string& key, const std::string& name,
                          const std::string& value) {
        ASSERT_EQ(platform::registry::WriteRegString(platform::registry::Root::LocalMachine, key,
                                                     name, value),
                  platform::registry::kSuccess);
    }
};

} // namespace starttest
