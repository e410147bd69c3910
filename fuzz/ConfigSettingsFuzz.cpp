// updcfg.xml as the release package brings it: the document parsed as loading it does, every
// node of it read, and the settings read into a run state.

#include "fuzz/FuzzSupport.h"
#include "platform/text/Text.h"
#include "platform/xml/Xml.h"
#include "update/run/ConfigSettings.h"
#include "update/run/UpdaterState.h"
#include "update/run/VersionList.h"

#include <optional>
#include <vector>

namespace {

using platform::text::isValidUtf8;
using platform::xml::Document;
using platform::xml::Element;

// Every value the reader hands out is UTF-8, whatever the file declared. Iterative, so that
// the walk itself does not depend on the depth of the document.
void walk(const Element& root) {
    std::vector<Element> pending{root};
    while (!pending.empty()) {
        const Element element = pending.back();
        pending.pop_back();
        fuzz::require(isValidUtf8(element.name()), "element names are UTF-8");
        fuzz::require(isValidUtf8(element.firstChildValue()), "element texts are UTF-8");
        for (const auto& [name, value] : element.attributes()) {
            fuzz::require(isValidUtf8(name) && isValidUtf8(value), "attributes are UTF-8");
            fuzz::require(element.hasAttribute(name), "a listed attribute is found by name");
        }
        for (const Element& child : element.children()) {
            pending.push_back(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<Document> document;
    try {
        document.emplace(Document::parse(fuzz::bytesOf(data, size), "updcfg.xml"));
    } catch (const platform::xml::XmlError&) {
        return 0;
    }
    fuzz::require(static_cast<bool>(document->root()), "a loaded document has a root");
    walk(document->root());

    update::run::TBaseState state;
    if (!fuzz::completes([&] { update::run::readSettings(*document, state); })) {
        return 0;
    }
    const Element versions = document->root().name() == "ROOT"
                                 ? document->root().child("SETTINGS").child("VERSIONS")
                                 : Element();
    if (versions) {
        fuzz::require(state.StartDbVersions.ends_with(';'), "the start versions end with ;");
        update::run::versionInList(state.ResultDbVersion, state.StartDbVersions);
    } else {
        fuzz::require(state.StartDbVersions.empty(), "no VERSIONS leaves the start versions");
    }
    for (const auto& [name, value] : document->root().attributes()) {
        update::run::textToBool(value);
    }
    return 0;
}
