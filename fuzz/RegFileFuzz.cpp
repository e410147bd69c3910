// Registry-export texts: a file that update-reg imports (any of the encodings the registry
// editor writes), applied to the keys of both roots, written as a store file and read back; and
// the same bytes as the store file HKLM.reg that the store reader loads.

#include "fuzz/FuzzSupport.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <string>

namespace {

using platform::registry::KeyPath;
using platform::registry::RegFormatError;
using platform::registry::RegKey;
using platform::registry::RegSource;
using platform::registry::Root;

constexpr Root kRoots[] = {Root::LocalMachine, Root::CurrentUser};

// The store texts of both roots after the script is applied to empty trees.
std::string storeTexts(const platform::registry::RegScript& script) {
    std::string texts;
    for (const Root root : kRoots) {
        RegKey top;
        platform::registry::applyScript(script, root, top);
        texts += platform::registry::formatRegText(root, KeyPath(), top);
    }
    return texts;
}

const testsupport::TempDir& storeFolder() {
    static const testsupport::TempDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("UPDATE_REGISTRY_DIR", storeFolder().str().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    try {
        const auto script = platform::registry::parseRegText(bytes, RegSource::ImportFile);
        const std::string written = storeTexts(script);
        // Each root's text is a whole store file; read back, the trees give the same texts.
        std::string rewritten;
        for (const Root root : kRoots) {
            RegKey top;
            platform::registry::applyScript(script, root, top);
            const std::string text = platform::registry::formatRegText(root, KeyPath(), top);
            RegKey again;
            platform::registry::applyScript(
                platform::registry::parseRegText(text, RegSource::StoreFile), root, again);
            rewritten += platform::registry::formatRegText(root, KeyPath(), again);
        }
        fuzz::require(rewritten == written, "a written store reads back as the same keys");
    } catch (const RegFormatError&) {
    }

    fuzz::writeInputFile(storeFolder() / "HKLM.reg", bytes);
    try {
        const RegKey top = platform::registry::loadStore(Root::LocalMachine);
        const std::string text =
            platform::registry::formatRegText(Root::LocalMachine, KeyPath(), top);
        RegKey again;
        platform::registry::applyScript(
            platform::registry::parseRegText(text, RegSource::StoreFile), Root::LocalMachine,
            again);
        fuzz::require(platform::registry::formatRegText(Root::LocalMachine, KeyPath(), again) ==
                          text,
                      "a loaded store writes and reads back as the same keys");
    } catch (const platform::registry::StoreError&) {
    }
    return 0;
}
