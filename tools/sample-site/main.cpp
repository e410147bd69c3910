// update-sample-site: makes a sample Catalex site to try the updater on.

#include "platform/cli/ToolIo.h"
#include "platform/cli/ToolOptions.h"
#include "platform/os/Os.h"
#include "platform/registry/Registry.h"
#include "platform/text/Messages.h"
#include "tools/sample-site/SampleRegistry.h"
#include "tools/sample-site/SampleSite.h"
#include "tools/sample-site/SampleStandIns.h"
#include "tools/sample-site/SiteFolder.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

using namespace platform::cli;
using platform::text::tr;

std::string usageText() {
    return tr(
        "Usage: update-sample-site [--replace] FOLDER\n"
        "\n"
        "Makes a sample Catalex 4.0 site in FOLDER (which must not hold a site yet):\n"
        "  FOLDER/db/catalex.fdb   the product database (Firebird, opened by the embedded engine)\n"
        "  FOLDER/catalex/         the Catalex install folder, FOLDER/plexar/ the Plexar one\n"
        "  FOLDER/registry/        the registry store with the product keys (HKLM.reg)\n"
        "  stand-ins for the products' own programs that the update starts (update-sample-child)\n"
        "  FOLDER/.update-sample-site   the mark of a folder this tool made\n"
        "Log in as ADMIN with the password \"admin\". To use the site's registry store:\n"
        "  export UPDATE_REGISTRY_DIR=FOLDER/registry\n"
        "\n"
        "  --replace     replace a sample site made before: db/, registry/, catalex/ and plexar/\n"
        "                are removed first, but only from a folder that holds the mark\n"
        "  --help, -h    show this text\n"
        "  --version     show the version\n"
        "A run that fails removes what it made.\n"
        "Exit status: 0 on success, 2 on bad usage, 1 on any other error (a site in FOLDER\n"
        "already, a folder to replace that this tool did not make, a malformed registry store in\n"
        "FOLDER/registry, a folder or the database that cannot be made).\n");
}

// kHelp takes the character value 'h', the same as its short option in the option table; kReplace
// starts at 256, above every single-byte character value, and kVersion follows as 257.
enum OptionId : int {
    kHelp = 'h',
    kReplace = 256,
    kVersion,
};

int makeSite(const std::string& folder, bool replace) {
    namespace fs = std::filesystem;
    namespace site = tools::samplesite;
    const site::SiteFolders folders = site::siteFolders(folder);
    // removeSampleSite throws for a folder that holds site parts but no mark, so --replace never
    // empties a folder this tool did not make.
    if (replace) {
        site::removeSampleSite(folders);
    }
    // This check runs before MadeFolders exists, so refusing a folder that already holds a
    // database neither creates nor removes anything.
    if (fs::exists(folders.database)) {
        throw std::runtime_error(tr("%s exists already", {folders.database}));
    }
    // The sample's registry lives in the site, never in the machine's own store.
    setenv("UPDATE_REGISTRY_DIR", folders.registry.c_str(), 1);
    // A malformed store under the site's registry folder is reported before MadeFolders runs,
    // which is why the message can say nothing was made.
    if (const std::string problem =
            platform::registry::storeProblem(platform::registry::Root::LocalMachine);
        !problem.empty()) {
        throw std::runtime_error(tr("%s; nothing was made", {problem}));
    }

    // From here until keep(), an exception leaves this scope and the destructor of made removes
    // the mark and every part it recorded.
    site::MadeFolders made(folders);
    // The registry folder is made by the store's first write, private to its owner.
    for (const std::string& path :
         {folders.catalex + "picture", folders.catalex + "temp", folders.catalex + "doc",
          folders.catalex + "Utils", folders.plexar + "Manager", folders.plexar + "Bin",
          folders.root + "db"}) {
        // create_directories also makes site.catalex and site.plexar as parents of these
        // subfolders; MadeFolders recorded them, so a later failure removes them too.
        fs::create_directories(path);
    }
    site::createSampleDatabase(folders.database);
    site::writeSampleRegistry(folders);
    site::installStandIns(folders, platform::os::programFolder() + "update-sample-child");
    made.keep();

    writeStandardOutput(tr("sample site: %s\n"
                           "  database:  %s\n"
                           "  Catalex:   %s\n"
                           "  Plexar:    %s\n"
                           "  registry:  %s\n",
                           {folders.root, folders.database, folders.catalex, folders.plexar,
                            folders.registry + "HKLM.reg"}));
    return kExitSuccess;
}

} // namespace

int main(int argc, char** argv) {
    const std::string program = "update-sample-site";
    return runTool(program, [&] {
        const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                                  {{"replace", false, kReplace},
                                                   {"help", false, kHelp, 'h'},
                                                   {"version", false, kVersion}});
        if (line.has(kHelp)) {
            return writeInformation(program, usageText());
        }
        if (line.has(kVersion)) {
            return writeInformation(program, versionLine(program) + "\n");
        }
        // An empty first operand, such as "", is reported as a missing FOLDER.
        if (line.operands.empty() || line.operands[0].empty()) {
            throw UsageError(tr("the FOLDER of the site is missing"));
        }
        if (line.operands.size() > 1) {
            throw UsageError(
                tr("one FOLDER expected, %s given", {std::to_string(line.operands.size())}));
        }
        // The path is made absolute and lexically normal, so a relative "./x/../site" becomes the
        // current folder plus "site". Every path derived from it, including the registry
        // environment value, is therefore absolute.
        return makeSite(std::filesystem::absolute(line.operands[0]).lexically_normal().string(),
                        line.has(kReplace));
    });
}
