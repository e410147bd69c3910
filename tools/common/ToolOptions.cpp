/*
 * Parses the administrator tools' command lines with getopt_long. The specs are turned into a
 * short-option string and a long-option table. Each option found is recorded with its spec's id
 * and its "--name", and whatever follows the options becomes operands. Every command-line error is
 * thrown as UsageError. Because getopt keeps its state in globals, each parse resets them first.
 */
#include "tools/common/ToolOptions.h"

#include <algorithm>
#include <getopt.h>

namespace tools::common {

namespace {

// A linear search by id; nullptr when no spec has that id. getopt's return value and optopt are
// both looked up this way.
const OptionSpec* findSpec(const std::vector<OptionSpec>& options, int id) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [id](const OptionSpec& spec) { return spec.id == id; });
    return found == options.end() ? nullptr : &*found;
}

} // namespace

bool CommandLine::has(int id) const {
    return std::any_of(options.begin(), options.end(),
                       [id](const ParsedOption& option) { return option.id == id; });
}

// For an option that takes no argument, this returns an empty string rather than nothing, because
// the parser stores "".
std::optional<std::string> CommandLine::argument(int id) const {
    for (const auto& option : options) {
        if (option.id == id) {
            return option.argument;
        }
    }
    return std::nullopt;
}

// For example, {"output", true, 'o', 'o'} adds "o:" to the short string and a required-argument
// entry with val 'o'. Then "-o f", "--output=f" and "--output f" all give id 'o' and argument "f".
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<OptionSpec>& options, bool stopAtOperand) {
    // getopt_long reorders its argv: it works on copies.
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    // getopt starts reading at argv[1], so a program name is put first.
    storage.emplace_back("tool");
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    // The pointers point into storage, which is not resized after this, and the trailing null ends
    // argv as getopt expects.
    argv.push_back(nullptr);

    // ':' first: a missing argument is told apart from an unknown option.
    std::string shortOptions = stopAtOperand ? "+:" : ":";
    std::vector<option> longOptions;
    for (const auto& spec : options) {
        longOptions.push_back(
            {spec.name, spec.takesArgument ? required_argument : no_argument, nullptr, spec.id});
        if (spec.shortName != 0) {
            shortOptions += spec.shortName;
            if (spec.takesArgument) {
                shortOptions += ':';
            }
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    CommandLine result;
    const int argc = static_cast<int>(storage.size());
    optind = 0; // a full restart of the parser, which may have run before
    // This keeps getopt from printing its own messages; every error is thrown instead.
    opterr = 0;
    for (;;) {
        const int c =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1) {
            break;
        }
        // With the leading ':', a missing argument returns ':' and optopt holds the option's id. A
        // spec found for it is named by its long name, even when the short letter was used.
        if (c == ':') {
            const OptionSpec* spec = findSpec(options, optopt);
            throw UsageError("option '" +
                             (spec ? "--" + std::string(spec->name)
                                   : "-" + std::string(1, static_cast<char>(optopt))) +
                             "' needs an argument");
        }
        // If optopt names a spec, a long option was given "=value" although it takes none. A
        // nonzero optopt without a spec is an unknown letter. When optopt is 0, an unknown long
        // option was given: its text is taken from argv and cut at '=', so "--colour=red" is
        // reported as "--colour".
        if (c == '?') {
            if (const OptionSpec* spec = optopt != 0 ? findSpec(options, optopt) : nullptr) {
                throw UsageError("option '--" + std::string(spec->name) + "' takes no argument");
            }
            if (optopt != 0) {
                throw UsageError("unknown option '-" + std::string(1, static_cast<char>(optopt)) +
                                 "'");
            }
            std::string given = argv[static_cast<std::size_t>(optind) - 1];
            given.resize(std::min(given.find('='), given.size()));
            throw UsageError("unknown option '" + given + "'");
        }
        const OptionSpec* spec = findSpec(options, c);
        if (spec == nullptr) {
            throw UsageError("unknown option");
        }
        const std::string name = "--" + std::string(spec->name);
        // A second use of the same option is refused, so has() and argument() see at most one
        // entry per id.
        if (result.has(c)) {
            throw UsageError("option '" + name + "' is given twice");
        }
        result.options.push_back({c, name, spec->takesArgument ? std::string(optarg) : ""});
    }
    // getopt has permuted argv, not storage, so the operands are read from argv to keep them in
    // order after the options.
    for (int i = optind; i < argc; ++i) {
        result.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return result;
}

std::string versionLine(const std::string& program) {
    // UPDATE_VERSION is joined to " " by adjacent string-literal concatenation, so the program
    // name and version are separated by one blank.
    return program + " " UPDATE_VERSION;
}

} // namespace tools::common
