#pragma once

// A sample site for the window: the product database, the registry entries, the stand-ins of
// the sibling programs and a copy of the sample release package, in a temporary folder with the
// runtime folder, the registry store and TEMP pointed into it; and the steps a user takes in the
// wizard, done on the widgets found by their object names.

#include "tests/support/FirebirdServer.h"
#include "tests/support/TempDir.h"
#include "tools/sample-site/SampleRegistry.h"

#include <QString>
#include <string>

class QComboBox;
class QLineEdit;
class QWidget;

namespace windowtest {

class SampleSiteWindow {
public:
    // The stand-in program and the assembled sample package (paths of the build tree). With a
    // server, the database lies in its data folder and is reached through it (the saved
    // connection names the server too).
    SampleSiteWindow(const std::string& standIn, const std::string& samplePackage,
                     const testsupport::FirebirdServer* server = nullptr);

    testsupport::TempDir temp;
    testsupport::ScopedEnv runtimeEnv;
    testsupport::ScopedEnv registryEnv;
    testsupport::ScopedEnv tempEnv;
    tools::samplesite::SiteFolders site;
    std::string package; // the release folder, with a trailing '/'

    // The registry store of HKEY_LOCAL_MACHINE as a text.
    std::string registry() const;
    // The first column of the first row of a query on the sample database.
    std::string scalar(const std::string& sql) const;
};

// The user's steps: an item chosen from a combo box (by its text), a text typed into a field
// (replacing what it held), a click.
void choose(QWidget& window, const char* comboName, const QString& item);
void type(QWidget& window, const char* editName, const QString& text);
void click(QWidget& window, const char* buttonName);

} // namespace windowtest
