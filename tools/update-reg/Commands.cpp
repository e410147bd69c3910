/*
 * Carries out the five update-reg commands on the registry stores. runCommand dispatches on a
 * command that parseArguments has already checked. query and export read a loaded copy of a store,
 * while add, delete and import change a store through updateStore with a callback that edits the
 * top key. parseKeyName splits command-line keys into root and path; messages show names
 * shortened, and output escapes them through shownText. Missing keys or values raise ToolError,
 * and unusable names, types, data or import files raise InputError.
 */
#include "tools/update-reg/Commands.h"

#include "platform/cli/ToolIo.h"
#include "platform/registry/KeyPath.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/Store.h"
#include "platform/text/Messages.h"
#include "tools/update-reg/ValueText.h"

#include <algorithm>

namespace tools::reg {

using namespace platform::registry;
using platform::cli::shownText;
using platform::text::tr;

namespace {

// A key named on the command line: its root and the path below it (empty for the root).
struct KeyName {
    Root root = Root::LocalMachine;
    KeyPath path;
};

// A name as a message shows it: one that is too long to read is cut after its first
// characters.
std::string shortened(const std::string& name) {
    // Names up to 63 bytes are shown whole; a longer one is cut to at most 60 bytes plus "...", so
    // the result is never longer than the name itself.
    constexpr std::size_t kShown = 60;
    if (name.size() <= kShown + 3) {
        return name;
    }
    std::size_t end = kShown;
    // Moves the cut back over UTF-8 continuation bytes (10xxxxxx): if byte 60 is the second byte
    // of a two-byte letter, the cut falls at 59, before that letter.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end; // not inside a character
    }
    return name.substr(0, end) + "...";
}

KeyName parseKeyName(const std::string& text) {
    // Without a backslash, the whole text is taken as the root name.
    const std::size_t slash = text.find('\\');
    const auto root = parseRootName(std::string_view(text).substr(0, slash));
    if (!root) {
        throw InputError(tr("invalid key '%s': it must start with HKLM, HKCU, HKEY_LOCAL_MACHINE "
                            "or HKEY_CURRENT_USER",
                            {shortened(text)}));
    }
    KeyName key{*root, {}};
    // A path is parsed only when something other than backslashes follows the root, so "HKCU",
    // "HKCU\" and "HKCU\\" all name the root itself.
    if (slash != std::string::npos && text.find_first_not_of('\\', slash) != std::string::npos) {
        std::string problem;
        const auto path = splitKeyPath(text.substr(slash + 1), &problem);
        if (!path) {
            throw InputError(tr("invalid key '%s': %s", {shortened(text), problem}));
        }
        key.path = *path;
    }
    return key;
}

// add and delete use this, so a root key can never be created or deleted.
KeyName belowRoot(const std::string& text) {
    KeyName key = parseKeyName(text);
    if (key.path.empty()) {
        throw InputError(tr("'%s' is a root key: name a key below it", {text}));
    }
    return key;
}

std::string valueLabel(const std::string& name) {
    return name.empty() ? "(Default)" : name;
}

// The path of an existing key with the names in their stored case.
KeyPath storedPath(const RegKey& top, const KeyPath& path) {
    // The path must exist under top, because subkey results are not checked for null; callers
    // first pass it through existingKey.
    KeyPath stored;
    const RegKey* key = &top;
    for (const auto& name : path) {
        key = key->subkey(name);
        stored.push_back(key->name());
    }
    return stored;
}

// The full name of a key as the output shows it.
std::string fullName(Root root, const KeyPath& path) {
    return shownText(path.empty() ? rootName(root) : rootName(root) + '\\' + joinKeyPath(path));
}

const RegKey& existingKey(const RegKey& top, const KeyName& key, const std::string& text) {
    const RegKey* found = top.find(key.path);
    if (found == nullptr) {
        throw ToolError(tr("key not found: %s", {text}));
    }
    return *found;
}

void showValue(std::ostream& out, const RegValue& value) {
    out << "    " << shownText(valueLabel(value.name)) << "    " << typeName(value.type) << "    "
        << shownText(showData(value.type, value.data)) << '\n';
}

void showValues(std::ostream& out, Root root, const KeyPath& path, const RegKey& key) {
    out << fullName(root, path) << '\n';
    for (const auto& value : key.values()) {
        showValue(out, value);
    }
    out << '\n';
}

void showKey(std::ostream& out, Root root, const KeyPath& path, const RegKey& key, bool recursive) {
    if (recursive) {
        KeyPath full;
        // below is relative to the queried key, so the queried path is prefixed to give the full
        // name shown.
        visitKeys(key, [&](const KeyPath& below, const RegKey& found) {
            full = path;
            full.insert(full.end(), below.begin(), below.end());
            showValues(out, root, full, found);
        });
        return;
    }
    showValues(out, root, path, key);
    // Without --recursive, the key's values are listed first, then only the full names of its
    // direct subkeys.
    KeyPath subPath = path;
    for (const auto& sub : key.subkeys()) {
        subPath.push_back(sub.name());
        out << fullName(root, subPath) << '\n';
        subPath.pop_back();
    }
}

void query(const Arguments& args, std::ostream& out) {
    const std::string& text = args.operands[0];
    const KeyName key = parseKeyName(text);
    const RegKey top = loadStore(key.root);
    const RegKey& found = existingKey(top, key, text);
    const KeyPath path = storedPath(top, key.path);
    // With --value or --default, only that one value is shown and --recursive has no effect.
    if (args.value) {
        const RegValue* value = found.findValue(*args.value);
        if (value == nullptr) {
            throw ToolError(tr("value not found: %s in %s", {valueLabel(*args.value), text}));
        }
        out << fullName(key.root, path) << '\n';
        showValue(out, *value);
        return;
    }
    showKey(out, key.root, path, found, args.recursive);
}

void add(const Arguments& args) {
    const KeyName key = belowRoot(args.operands[0]);
    // Without a value name, add only creates the key; type and data then stay unused.
    std::uint32_t type = kRegSz;
    std::string data;
    if (args.value) {
        if (const std::string problem = valueNameProblem(*args.value); !problem.empty()) {
            throw InputError(tr("invalid value name '%s': %s", {shortened(*args.value), problem}));
        }
        // Type and data are parsed before updateStore, so an invalid TYPE or DATA fails as
        // InputError before any store is opened for change; a missing --data parses as empty data
        // for the type.
        type = args.type ? parseTypeName(*args.type) : kRegSz;
        data = parseData(type, args.data.value_or(std::string()));
    }
    updateStore(key.root, [&](RegKey& top) {
        RegKey& target = top.create(key.path);
        if (args.value) {
            target.setValue(*args.value, type, data);
        }
        return true;
    });
}

void remove(const Arguments& args) {
    const std::string& text = args.operands[0];
    const KeyName key = belowRoot(text);
    updateStore(key.root, [&](RegKey& top) {
        // Without a value name, the whole key with its subkeys is removed; remove reports false
        // when the key is absent.
        if (!args.value) {
            if (!top.remove(key.path)) {
                throw ToolError(tr("key not found: %s", {text}));
            }
            return true;
        }
        RegKey* found = top.find(key.path);
        if (found == nullptr) {
            throw ToolError(tr("key not found: %s", {text}));
        }
        if (!found->removeValue(*args.value)) {
            throw ToolError(tr("value not found: %s in %s", {valueLabel(*args.value), text}));
        }
        return true;
    });
}

// The most that a file to import may hold.
constexpr std::size_t kMaxImportSize = 64 * 1024 * 1024;

void import(const Arguments& args) {
    const std::string& file = args.operands[0];
    // The input is capped at 64 MiB; "-" stands for standard input, as the error message below
    // names it.
    const std::string bytes = platform::cli::readInput(file, kMaxImportSize, "64 MiB");
    RegScript script;
    try {
        // The whole file is parsed before any store is touched, so a format error imports nothing.
        script = parseRegText(bytes);
    } catch (const RegFormatError& e) {
        throw InputError(tr("%s: %s; nothing was imported",
                            {file == "-" ? tr("standard input") : file, e.what()}));
    }
    // A file that touches both roots changes neither when one of the stores is refused.
    for (const Root root : {Root::LocalMachine, Root::CurrentUser}) {
        if (script.touches(root)) {
            if (const std::string problem = storeProblem(root); !problem.empty()) {
                throw ToolError(tr("%s; nothing was imported", {problem}));
            }
        }
    }
    // LocalMachine is updated before CurrentUser, each store through its own updateStore call.
    for (const Root root : {Root::LocalMachine, Root::CurrentUser}) {
        if (script.touches(root)) {
            updateStore(root, [&](RegKey& top) {
                applyScript(script, root, top);
                return true;
            });
        }
    }
}

void exportKey(const Arguments& args) {
    const std::string& text = args.operands[0];
    const std::string& file = args.operands[1];
    const KeyName key = parseKeyName(text);
    const RegKey top = loadStore(key.root);
    const RegKey& found = existingKey(top, key, text);
    // The stored path is written, so the file's key names carry their stored case rather than the
    // case typed.
    platform::cli::writeOutput(file, formatRegText(key.root, storedPath(top, key.path), found));
}

} // namespace

// Names outside the five do nothing here, since parseArguments has already refused them.
void runCommand(const Arguments& args, std::ostream& out) {
    if (args.command == "query") {
        query(args, out);
    } else if (args.command == "add") {
        add(args);
    } else if (args.command == "delete") {
        remove(args);
    } else if (args.command == "import") {
        import(args);
    } else if (args.command == "export") {
        exportKey(args);
    }
}

} // namespace tools::reg
