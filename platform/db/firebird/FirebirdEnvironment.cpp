#include "platform/db/firebird/FirebirdEnvironment.h"

#include "platform/db/Connection.h"
#include "platform/db/firebird/FirebirdSharedEngine.h"
#include "platform/os/Os.h"
#include "platform/os/RuntimeFolder.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <langinfo.h>
#include <mutex>
#include <stdexcept>

namespace platform::db::firebird {

namespace {

// The client loads the embedded engine as a plugin and unloads it again when the process ends.
// The engine keeps thread-local data, and unloading it leaves the threads' records of that data
// pointing at unmapped memory, which tools that walk the threads at exit (the leak checker of
// the test builds) trip over. Loading the engine once more with RTLD_NODELETE keeps it mapped
// for the life of the process. Without the engine (a client-only installation) nothing happens.
void pinEngine(Firebird::IMaster* master) {
    Firebird::IConfigManager* config = master->getConfigManager();
    const char* plugins = config->getDirectory(Firebird::IConfigManager::DIR_PLUGINS);
    if (plugins == nullptr) {
        return;
    }
    const std::string engine = std::string(plugins) + "/libEngine12.so";
    ::dlopen(engine.c_str(), RTLD_NOW | RTLD_NODELETE);
}

// File names are UTF-8 here and reach the client so (isc_dpb_utf8_filename); the client turns
// them into the character set of the process's LC_CTYPE before it opens the file, which under
// the C locale a program starts in is ASCII: a folder with Cyrillic letters could not be
// opened. Unless LC_CTYPE already is UTF-8, it becomes C.UTF-8, before the client's first call.
void useUtf8FileNames() {
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
        ::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

} // namespace

std::string preparePrivateLockFolder() {
    try {
        const std::string folder = os::privateRuntimeFolder() + "firebird/";
        os::preparePrivateFolder(folder, "lock folder of the embedded Firebird engine");
        return folder;
    } catch (const std::runtime_error& e) {
        throw DbError(std::string(e.what()) +
                      " (the embedded Firebird engine keeps its lock files there unless "
                      "FIREBIRD_LOCK names a folder of your own)");
    }
}

Firebird::IMaster* firebirdMaster() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (os::environment("FIREBIRD_LOCK").value_or("").empty()) {
            const std::string folder = preparePrivateLockFolder();
            ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
        }
        shareEmbeddedEngine();
        useUtf8FileNames();
    });
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    static std::once_flag pinned;
    std::call_once(pinned, [master] { pinEngine(master); });
    return master;
}

} // namespace platform::db::firebird
