/*
 * Prepares a private Firebird root folder so that the embedded engine runs with the system's
 * installation under ServerMode SuperClassic, then points FIREBIRD at it for this process. An
 * existing non-empty FIREBIRD is returned unchanged, and an empty string means no system engine
 * was found and nothing was prepared. The folder holds a firebird.conf that includes the system's,
 * links to the system's files, and a real copy of the character-set module. Filesystem failures
 * are thrown as DbError.
 */
#include "platform/db/firebird/FirebirdSharedEngine.h"

#include "platform/db/Connection.h"
#include "platform/os/File.h"
#include "platform/os/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <firebird/Interface.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::db::firebird {
namespace {

namespace fs = std::filesystem;

// The system's Firebird root: the folder firebird/3.0 beside the client library.
std::string systemRoot() {
    // dladdr names the shared object that holds fb_get_master_interface. The root is therefore
    // found beside the client library actually loaded, with links resolved by weakly_canonical: a
    // client in /usr/lib/x86_64-linux-gnu gives /usr/lib/x86_64-linux-gnu/firebird/3.0.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const fs::path client = fs::weakly_canonical(info.dli_fname);
    return (client.parent_path() / "firebird/3.0").string();
}

void link(const std::string& target, const std::string& name) {
    // An existing name is accepted, so a later run reuses the links it finds without checking
    // their targets.
    if (::symlink(target.c_str(), name.c_str()) != 0 && errno != EEXIST) {
        throw DbError("cannot prepare the Firebird root folder: " + name + ": " +
                      std::strerror(errno));
    }
}

} // namespace

std::string shareEmbeddedEngine() {
    if (const char* root = std::getenv("FIREBIRD"); root != nullptr && *root != '\0') {
        return root;
    }
    const std::string system = systemRoot();
    std::error_code ec;
    // The engine plugin marks a system installation that can run embedded. Without it, nothing is
    // prepared.
    if (system.empty() || !fs::exists(system + "/plugins/libEngine12.so", ec)) {
        return {};
    }
    try {
        const std::string root = os::privateRuntimeFolder() + "firebird-root";
        os::preparePrivateFolder(root, "Firebird root folder");
        fs::create_directories(root + "/intl");
        // The configuration is rewritten on each call and only includes the system's file, so the
        // system's settings are kept with the server mode set on top.
        os::replaceWholeFile(root + "/firebird.conf",
                             "# The system's settings, with the embedded engine shared between\n"
                             "# the processes of an update run (made by the update program).\n"
                             "include " +
                                 system + "/firebird.conf\nServerMode = SuperClassic\n");
        // Only entries that exist in the system's folder are linked.
        for (const char* name : {"firebird.msg", "lib", "plugins", "plugins.conf", "UDF"}) {
            if (fs::exists(system + "/" + name, ec)) {
                link(system + "/" + name, root + "/" + name);
            }
        }
        // The engine reads the character sets' settings from the system's folder but loads
        // their module from this root, and only a file that really lies here (no link).
        const std::string module = system + "/intl/libfbintl.so";
        const std::string copy = root + "/intl/libfbintl.so";
        // The module is copied when the copy is missing or its size differs from the module's.
        if (fs::exists(module, ec) &&
            (!fs::exists(copy, ec) || fs::file_size(copy) != fs::file_size(module))) {
            // The copy gets the module's permissions, as a copy of the file would.
            os::replaceWholeFile(copy, os::readWholeFile(module),
                                 static_cast<unsigned>(fs::status(module).permissions()));
        }
        ::setenv("FIREBIRD", root.c_str(), 1);
        return root;
    } catch (const DbError&) {
        throw;
    } catch (const std::exception& error) {
        throw DbError(std::string("cannot prepare the Firebird root folder: ") + error.what());
    }
}

} // namespace platform::db::firebird
