/*
 * Parses the update-reg command line in two stages: the shared parser splits the arguments by
 * optionSpecs into options and operands, then parseArguments checks them against the per-command
 * rules table. Help and version return at once, ahead of every other check. The first operand
 * picks the command, and its rule fixes the exact number of further operands and which options it
 * accepts. Option values are copied into Arguments, with --default folded into an empty value
 * name.
 */
#include "tools/update-reg/Arguments.h"

#include "platform/text/Messages.h"

#include <algorithm>
#include <map>

namespace tools::reg {
namespace {

using platform::text::tr;

// Only help uses a character as its id, matching its short form; the other ids start at 256, above
// any byte value, so they cannot clash with an option letter.
enum OptionId : int {
    kHelp = 'h',
    kValue = 256,
    kDefault,
    kRecursive,
    kType,
    kData,
    kVersion,
};

// Only help gets a fourth field, its short letter -h; every other option exists only in its long
// form.
const std::vector<platform::cli::OptionSpec>& optionSpecs() {
    static const std::vector<platform::cli::OptionSpec> specs = {
        {"value", true, kValue},
        {"default", false, kDefault},
        {"recursive", false, kRecursive},
        {"type", true, kType},
        {"data", true, kData},
        {"help", false, kHelp, 'h'},
        {"version", false, kVersion},
    };
    return specs;
}

// operands is the exact count after the command name; options lists the ids the command may be
// given.
struct CommandRule {
    std::size_t operands;
    std::vector<int> options;
};

// For example, export needs KEY and FILE and takes no options, while import takes one FILE and no
// options.
const std::map<std::string, CommandRule>& rules() {
    static const std::map<std::string, CommandRule> table = {
        {"query", {1, {kValue, kDefault, kRecursive}}},
        {"add", {1, {kValue, kDefault, kType, kData}}},
        {"delete", {1, {kValue, kDefault}}},
        {"import", {1, {}}},
        {"export", {2, {}}},
    };
    return table;
}

} // namespace

std::string usageText() {
    return tr("Usage: update-reg COMMAND ARGUMENTS...\n"
              "Reads and changes the registry store of the Korvel update program.\n"
              "\n"
              "Commands:\n"
              "  query KEY [--value NAME | --default] [--recursive]\n"
              "                  show the values and subkeys of KEY (--recursive: of all keys "
              "below)\n"
              "  add KEY [--value NAME | --default] [--type TYPE] [--data DATA]\n"
              "                  create KEY, or set a value of it\n"
              "  delete KEY [--value NAME | --default]\n"
              "                  delete KEY with all its subkeys, or one value of it\n"
              "  import FILE.reg  apply a registry file (as the Windows registry editor writes);\n"
              "                  '-' reads standard input\n"
              "  export KEY FILE.reg\n"
              "                  write KEY with its subkeys to a registry file; '-' writes to\n"
              "                  standard output\n"
              "  --help, -h      show this text\n"
              "  --version       show the version\n"
              "\n"
              "KEY starts with its root: HKLM\\... or HKEY_LOCAL_MACHINE\\..., HKCU\\... or\n"
              "HKEY_CURRENT_USER\\...\n"
              "--default names the key's default value (\"@\" in registry files).\n"
              "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD or\n"
              "REG_BINARY. DATA of REG_DWORD and REG_QWORD is decimal or 0x-hexadecimal; of\n"
              "REG_BINARY two hex digits a byte, optionally separated by commas (\"0a,ff\" or "
              "\"0aff\");\n"
              "the items of REG_MULTI_SZ are separated by \\0. Options may also be written\n"
              "--value=NAME; '--' ends the options. Control characters in the output and in\n"
              "messages are shown escaped (\\t, \\n, \\xHH).\n"
              "\n"
              "The store folder is $UPDATE_REGISTRY_DIR when set; otherwise HKLM.reg lies in\n"
              "/var/lib/korvel/registry/ and HKCU.reg in $XDG_CONFIG_HOME/korvel/registry/\n"
              "(~/.config/korvel/registry/). A store locked by another process is waited for\n"
              "$UPDATE_REGISTRY_LOCK_TIMEOUT seconds (30 when unset), then given up.\n"
              "Exit status: 0 on success; 1 when the command fails (a key or value that does not\n"
              "exist, a store that cannot be read, is malformed or locked, output that cannot be\n"
              "written); 2 on bad usage or an input that cannot be used (an invalid key, name,\n"
              "type or data, a file to import that cannot be read or is malformed).\n");
}

Arguments parseArguments(const std::vector<std::string>& args) {
    const platform::cli::CommandLine line = platform::cli::parseCommandLine(args, optionSpecs());
    Arguments result;
    // Help and version are checked before the command, so they succeed even with no command or an
    // unknown one.
    if (line.has(kHelp)) {
        result.help = true;
        return result;
    }
    if (line.has(kVersion)) {
        result.version = true;
        return result;
    }
    if (line.operands.empty()) {
        throw UsageError(tr("no command given"));
    }
    result.command = line.operands[0];
    result.operands.assign(line.operands.begin() + 1, line.operands.end());
    const auto rule = rules().find(result.command);
    if (rule == rules().end()) {
        throw UsageError(tr("unknown command '%s'", {result.command}));
    }
    // Each option is checked against the command's list and named as written in the message, e.g.
    // "import --recursive f.reg" is refused here.
    for (const auto& option : line.options) {
        const auto& allowed = rule->second.options;
        if (std::find(allowed.begin(), allowed.end(), option.id) == allowed.end()) {
            throw UsageError(
                tr("option '%s' is not valid for '%s'", {option.name, result.command}));
        }
    }
    if (line.has(kValue) && line.has(kDefault)) {
        throw UsageError(tr("give either --value or --default, not both"));
    }
    result.value = line.argument(kValue);
    // --default is stored as the empty value name, which the commands treat as the key's default
    // value.
    if (line.has(kDefault)) {
        result.value = std::string();
    }
    result.type = line.argument(kType);
    result.data = line.argument(kData);
    result.recursive = line.has(kRecursive);
    // The operand count is checked after the options, so a wrong option is reported first; for
    // "export HKCU\X" wanted is 2 and trn picks the plural form "takes 2 arguments, 1 given".
    if (result.operands.size() != rule->second.operands) {
        const std::size_t wanted = rule->second.operands;
        throw UsageError(platform::text::trn(
            "'%s' takes %s argument, %s given", "'%s' takes %s arguments, %s given", wanted,
            {result.command, std::to_string(wanted), std::to_string(result.operands.size())}));
    }
    // Only add accepts --type and --data, so this refuses e.g. "add HKCU\X --type REG_DWORD"
    // without a value name.
    if (!result.value && (result.type || result.data)) {
        throw UsageError(tr("--type and --data need --value NAME or --default"));
    }
    return result;
}

} // namespace tools::reg
