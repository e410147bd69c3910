// update-notify: sends a report of a sibling program to the update program that started it
// (the messages 0x402, 0x403, 0x404 and WM_COPYDATA, see platform/os/UpdateNotify.h).

#include "platform/cli/ToolIo.h"
#include "platform/cli/ToolOptions.h"
#include "platform/os/UpdateNotify.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

std::string usageText() {
    return platform::text::tr(
        "Usage: update-notify --handle N progress PERCENT\n"
        "       update-notify --handle N done [CODE]\n"
        "       update-notify --handle N error TEXT\n"
        "       update-notify --handle N text TEXT\n"
        "Sends a report to the update program whose window handle is N (the number it passes on\n"
        "the command line as WNDHANDLE=N or <HANDLE>):\n"
        "  progress PERCENT  PERCENT of this program's work is done (0x402)\n"
        "  done [CODE]       the settings element succeeded (CODE 0, the default) or failed\n"
        "                    (any other CODE) (0x403)\n"
        "  error TEXT        an error; the update program logs at most 254 characters (0x404)\n"
        "  text TEXT         an error of the transfer, or the status text of the settings\n"
        "                    update, at most 64 KiB (WM_COPYDATA)\n"
        "Options:\n"
        "  -H, --handle N    the update program's window handle (required)\n"
        "  -h, --help        show this help and exit\n"
        "  -V, --version     show the version and exit\n"
        "Exit status: 0 sent, 1 the update program could not be reached, 2 bad usage.\n");
}

using platform::cli::UsageError;
using platform::text::tr;

// Accepts only 1 to 10 decimal digits, so stoull can neither throw nor overflow; signs and spaces
// are refused, leading zeros are allowed ("0007" gives 7), and ten digits above 0xFFFFFFFF
// ("4294967296") give nullopt.
std::optional<std::uint32_t> parseHandle(const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

int main(int argc, char** argv) {
    const std::string program = "update-notify";
    return platform::cli::runTool(program, [&] {
        std::optional<std::uint32_t> handle;
        bool help = false;
        bool version = false;
        // Taken in the order given: --help and --version end the reading of the options.
        const auto take = [&](const platform::cli::ParsedOption& option) {
            if (option.id == 'H') {
                handle = parseHandle(option.argument);
                if (!handle) {
                    throw UsageError(tr("not a window handle: '%s'", {option.argument}));
                }
            }
            help = option.id == 'h';
            version = option.id == 'V';
            return !help && !version;
        };
        // Options end at the first command, so that a text may begin with '-'.
        const platform::cli::CommandLine line = platform::cli::parseCommandLine(
            std::vector<std::string>(argv + 1, argv + argc),
            {{"handle", true, 'H', 'H'}, {"help", false, 'h', 'h'}, {"version", false, 'V', 'V'}},
            {.stopAtOperand = true, .repeatsAllowed = true, .namesAsWritten = true}, take);
        if (help) {
            return platform::cli::writeInformation(program, usageText());
        }
        if (version) {
            return platform::cli::writeInformation(program,
                                                   platform::cli::versionLine(program) + "\n");
        }
        // The handle is demanded only after the --help and --version checks, so both work without
        // one.
        if (!handle) {
            throw UsageError(tr("the option --handle is required"));
        }
        const std::vector<std::string>& rest = line.operands;
        if (rest.empty()) {
            throw UsageError(tr("a command is required: progress, done, error or text"));
        }
        const std::string& command = rest[0];
        // Only done may omit its argument: "progress" alone fails as needing an argument, and
        // three operands fail as too many.
        const bool optionalArgument = command == "done";
        if (rest.size() > 2 || (rest.size() == 1 && !optionalArgument)) {
            throw UsageError(rest.size() > 2 ? tr("too many arguments")
                                             : tr("'%s' needs an argument", {command}));
        }
        // The argument is null only for a bare done.
        const char* argument = rest.size() >= 2 ? rest[1].c_str() : nullptr;
        int sent = -1;
        if (command == "progress" || command == "done") {
            // A bare done sends 0, the success code; parseInt32 refuses anything outside 32 bits,
            // e.g. "2147483648".
            const std::optional<std::int32_t> value = argument != nullptr
                                                          ? platform::text::parseInt32(argument)
                                                          : std::optional<std::int32_t>(0);
            if (!value) {
                throw UsageError(tr("not a 32-bit integer: '%s'", {argument}));
            }
            sent = command == "progress" ? updateNotifyProgress(*handle, *value)
                                         : updateNotifyDone(*handle, *value);
        } else if (command == "error") {
            sent = updateNotifyError(*handle, argument);
        } else if (command == "text") {
            sent = updateNotifyText(*handle, argument);
        } else {
            // The command name is checked only after the operand count, so a lone "foo" is
            // reported as needing an argument rather than as unknown.
            throw UsageError(tr("unknown command '%s'", {command}));
        }
        // Any nonzero result counts as not reached; errno is saved first because the translation
        // and stream output that follow may change it.
        if (sent != 0) {
            const int error = errno;
            std::cerr << program << ": "
                      << tr("cannot reach the update program with handle %s: %s",
                            {std::to_string(*handle), std::strerror(error)})
                      << '\n';
            return platform::cli::kExitFailed;
        }
        return platform::cli::kExitSuccess;
    });
}
