#include "platform/cli/ToolOptions.h"

#include "platform/text/Messages.h"

#include <algorithm>
#include <getopt.h>

namespace platform::cli {

namespace {

using platform::text::tr;

const OptionSpec* findSpec(const std::vector<OptionSpec>& options, int id) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [id](const OptionSpec& spec) { return spec.id == id; });
    return found == options.end() ? nullptr : &*found;
}

// The option getopt_long refused (optopt; given is the argument it was read from), and why. A
// known option was given a value it does not take, which only a long option can be; an unknown
// letter is named alone, also inside a group of short options.
UnknownArgument unknownOption(const std::string& given, const std::vector<OptionSpec>& options,
                              const ParseRules& rules) {
    const auto unknown = [](const std::string& option) {
        return UnknownArgument{option, tr("unknown option '%s'", {option})};
    };
    const OptionSpec* known = optopt != 0 ? findSpec(options, optopt) : nullptr;
    if (optopt != 0 && known == nullptr) {
        return unknown("-" + std::string(1, static_cast<char>(optopt)));
    }
    if (rules.namesAsWritten) {
        return unknown(given);
    }
    if (known != nullptr) {
        const std::string name = "--" + std::string(known->name);
        return {name, tr("option '%s' takes no argument", {name}), true};
    }
    return unknown(given.substr(0, given.find('=')));
}

} // namespace

bool CommandLine::has(int id) const {
    return std::any_of(options.begin(), options.end(),
                       [id](const ParsedOption& option) { return option.id == id; });
}

std::optional<std::string> CommandLine::argument(int id) const {
    const auto found = std::find_if(options.rbegin(), options.rend(),
                                    [id](const ParsedOption& option) { return option.id == id; });
    return found == options.rend() ? std::nullopt : std::optional<std::string>(found->argument);
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<OptionSpec>& options, const ParseRules& rules,
                             const OptionHandler& onOption) {
    // getopt_long reorders its argv: it works on copies.
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.emplace_back("tool");
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // ':' after the mode: a missing argument is told apart from an unknown option. '-' gives
    // back each operand in order (as 1), '+' stops at the first.
    std::string shortOptions = rules.keepUnknown ? "-:" : (rules.stopAtOperand ? "+:" : ":");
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
    opterr = 0;
    for (;;) {
        const int c =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1) {
            break;
        }
        // The argument that held what getopt_long has just read.
        const auto written = [&](int back = 1) {
            return std::string(argv[static_cast<std::size_t>(optind - back)]);
        };
        if (c == ':') {
            if (rules.namesAsWritten) {
                throw UsageError(tr("option '%s' needs a value", {written()}));
            }
            const OptionSpec* spec = findSpec(options, optopt);
            throw UsageError(tr("option '%s' needs an argument",
                                {spec ? "--" + std::string(spec->name)
                                      : "-" + std::string(1, static_cast<char>(optopt))}));
        }
        if (c == 1) {
            const std::string operand = optarg;
            result.unknown.push_back({operand, tr("unexpected argument '%s'", {operand})});
            continue;
        }
        if (c == '?') {
            UnknownArgument unknown = unknownOption(written(), options, rules);
            if (!rules.keepUnknown) {
                if (unknown.takesNoArgument) {
                    throw UsageError(unknown.problem);
                }
                throw UnknownOptionError(unknown.problem);
            }
            result.unknown.push_back(std::move(unknown));
            continue;
        }
        const OptionSpec* spec = findSpec(options, c);
        if (spec == nullptr) {
            throw UnknownOptionError(tr("unknown option"));
        }
        const std::string name = "--" + std::string(spec->name);
        if (result.has(c) && !rules.repeatsAllowed) {
            throw UsageError(tr("option '%s' is given twice", {name}));
        }
        // An argument of its own follows the option: "--opt value", "-o value".
        const bool apart =
            spec->takesArgument && optarg == argv[static_cast<std::size_t>(optind) - 1];
        result.options.push_back(
            {c, name, written(apart ? 2 : 1), spec->takesArgument ? std::string(optarg) : ""});
        if (onOption && !onOption(result.options.back())) {
            return result;
        }
    }
    for (int i = optind; i < argc; ++i) {
        const std::string operand = argv[static_cast<std::size_t>(i)];
        if (rules.keepUnknown) {
            result.unknown.push_back({operand, tr("unexpected argument '%s'", {operand})});
        } else {
            result.operands.push_back(operand);
        }
    }
    return result;
}

std::string versionLine(const std::string& program) {
    return program + " " UPDATE_VERSION;
}

} // namespace platform::cli
