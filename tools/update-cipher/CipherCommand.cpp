#include "tools/update-cipher/CipherCommand.h"

#include "platform/cli/ToolIo.h"
#include "platform/text/Text.h"
#include "update/connect/CredentialForms.h"
#include "update/connect/DigitText.h"
#include "update/connect/ShiftCipher.h"

#include <cstddef>
#include <optional>

namespace tools::cipher {

namespace {

using update::connect::ShiftDecode;
using update::connect::ShiftEncode;

enum OptionId : int {
    kHelp = 'h',
    kOld = 256,
    kMode,
    kStrict,
    kVersion,
};

const std::vector<platform::cli::OptionSpec> kOptions = {
    {"old", false, kOld},        {"mode", true, kMode},        {"strict", false, kStrict},
    {"help", false, kHelp, 'h'}, {"version", false, kVersion},
};

// The most that standard input may hold for a text.
constexpr std::size_t kMaxInput = 16 * 1024 * 1024;

// The first control character of a text (0 to 31, or 127), if it holds one.
std::optional<int> controlCharacter(const std::string& utf8) {
    for (const char c : utf8) {
        const auto ch = static_cast<unsigned char>(c);
        if (ch < 0x20 || ch == 0x7F) {
            return ch;
        }
    }
    return std::nullopt;
}

// A value read back must be text: a control character means a wrong stored value, a
// different pass phrase or a different key table.
void requireText(const std::string& utf8) {
    if (const auto ch = controlCharacter(utf8)) {
        throw InputError("the stored value does not decode to text (control character " +
                         std::to_string(*ch) + " in the result)");
    }
}

// A text to store must read back as itself: the shift cipher gives a control character back
// as a letter, and read refuses a result holding one.
void requireStorable(const std::string& utf8) {
    if (const auto ch = controlCharacter(utf8)) {
        throw InputError("the text holds the control character " + std::to_string(*ch) +
                         ", which its stored form would not give back");
    }
}

// The text operand: itself, or standard input for "-" (without its final line break).
std::string operandText(const std::string& operand) {
    if (operand != "-") {
        return operand;
    }
    std::string text = platform::cli::readInput("-", kMaxInput, "16 MiB");
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
    return text;
}

// The most groups named one by one; the rest are counted.
constexpr std::size_t kMaxGroupNotes = 20;

// What reading a group does that BytesToDigits would not have written, if anything.
std::optional<std::string> groupNote(const update::connect::DigitGroup& group) {
    const std::string named =
        "group " + std::to_string(group.number) + " \"" + std::string(group.text) + "\" ";
    if (!group.value) {
        return named + "is not a number: skipped";
    }
    const int value = *group.value;
    const std::string byte = std::to_string(group.byte());
    if (update::connect::BytesToDigits(std::string(1, static_cast<char>(group.byte()))) ==
        group.text) {
        return std::nullopt;
    }
    const std::string reason = group.text.size() < 3 ? "is short"
                               : value > 255         ? "is above 255"
                               : value < 0           ? "is negative"
                                                     : "is not three digits";
    return named + reason + ": read as " +
           (value < 0 || value > 255 ? "its low 8 bits, " + byte : byte);
}

// Reads a stored form as the login does, telling every group that is not three digits from
// 000 to 255; strict refuses such a form.
std::string readNew(const std::string& stored, bool strict, const NoteSink& note) {
    if (strict && !update::connect::isDigitText(stored)) {
        throw InputError("\"" + stored +
                         "\" is not a stored value: expected groups of three decimal digits, "
                         "each from 000 to 255");
    }
    std::size_t noted = 0;
    for (const update::connect::DigitGroup& group : update::connect::digitGroups(stored)) {
        if (const auto text = groupNote(group)) {
            if (++noted <= kMaxGroupNotes) {
                note("stored value: " + *text);
            }
        }
    }
    if (noted > kMaxGroupNotes) {
        note("stored value: " + std::to_string(noted - kMaxGroupNotes) +
             " more groups skipped or read otherwise");
    }
    std::string value = update::connect::readStoredNew(stored);
    requireText(value);
    return value;
}

int parseMode(const std::string& text) {
    if (text == "1") {
        return 1;
    }
    if (text == "2") {
        return 2;
    }
    throw UsageError("the mode must be 1 or 2, not \"" + text + "\"");
}

} // namespace

std::string cipherUsage() {
    return "Usage: update-cipher COMMAND ...\n"
           "Enciphers and deciphers the credentials of the product's system users.\n"
           "Text is UTF-8 on the command line and in the result; the ciphers work on its\n"
           "windows-1251 bytes.\n"
           "\n"
           "  store TEXT                 stored form for databases from version 3.0.0 on\n"
           "                             (RC4 under the login's pass phrase, as digit text)\n"
           "  store --old TEXT           stored form for older databases (shift cipher, mode 1)\n"
           "  read STORED                the value of a stored form for new databases, read as\n"
           "                             the login reads it (see below)\n"
           "  read --strict STORED       the same, refusing a form that store would not write\n"
           "  read --old STORED          the value of a stored form for older databases\n"
           "  shift-encode --mode 1|2 TEXT   apply the shift cipher\n"
           "  shift-decode --mode 1|2 TEXT   undo the shift cipher\n"
           "  --help, -h                 show this text\n"
           "  --version                  show the version\n"
           "\n"
           "A TEXT or STORED given as '-' is read from standard input (one final line break\n"
           "removed), so that a password need not stand on the command line. A text that\n"
           "begins with '-' follows '--' (update-cipher store -- -x). store refuses a text\n"
           "holding a control character, which its stored form would not give back.\n"
           "\n"
           "read takes the stored value three characters at a time, fewer in the last group,\n"
           "as the login does: a group that is not a number is skipped, a group above 255\n"
           "gives its low 8 bits. Each group that is not three digits from 000 to 255 is\n"
           "named on standard error; --strict refuses the value instead.\n"
           "\n"
           "The shift cipher's key table is read from the file named by UPDATE_SHIFT_KEY_TABLE,\n"
           "else from /etc/korvel/shift-key-table when it exists, else the built-in one is used.\n"
           "Exit status: 0 on success, 2 on bad usage or a value that cannot be used, 1 on any\n"
           "other error.\n";
}

std::string runCipherCommand(const std::vector<std::string>& args, const NoteSink& note) {
    platform::cli::CommandLine line;
    try {
        line = platform::cli::parseCommandLine(args, kOptions);
    } catch (const UsageError& e) {
        const std::string message = e.what();
        if (message.rfind("unknown option", 0) == 0) {
            throw UsageError(message + " (a text that begins with '-' follows '--')");
        }
        throw;
    }
    if (line.has(kHelp)) {
        return cipherUsage();
    }
    if (line.has(kVersion)) {
        return platform::cli::versionLine("update-cipher") + "\n";
    }
    if (line.operands.empty()) {
        throw UsageError("no command given");
    }
    const std::string& command = line.operands[0];
    const std::vector<std::string> rest(line.operands.begin() + 1, line.operands.end());
    const auto oneOperand = [&](const std::string& what) {
        if (rest.empty()) {
            throw UsageError(command + ": the " + what + " is missing");
        }
        if (rest.size() > 1) {
            throw UsageError(command + ": one " + what + " expected, " +
                             std::to_string(rest.size()) +
                             " given (quote a text that holds blanks)");
        }
        return operandText(rest[0]);
    };

    if (line.has(kStrict) && (command != "read" || line.has(kOld))) {
        throw UsageError(command + ": --strict is valid only for read without --old");
    }
    if (command == "store" || command == "read") {
        if (line.has(kMode)) {
            throw UsageError(command + ": --mode is not valid here");
        }
        const bool old = line.has(kOld);
        const std::string text = oneOperand(command == "store" ? "text" : "stored value");
        if (command == "read") {
            return (old ? update::connect::readStoredOld(text, update::connect::loadShiftKeyTable())
                        : readNew(text, line.has(kStrict), note)) +
                   "\n";
        }
        requireStorable(text);
        return (old ? update::connect::storedFormOld(text, update::connect::loadShiftKeyTable())
                    : update::connect::storedFormNew(text)) +
               "\n";
    }

    if (command == "shift-encode" || command == "shift-decode") {
        if (line.has(kOld)) {
            throw UsageError(command + ": --old is not valid here");
        }
        const auto mode = line.argument(kMode);
        if (!mode) {
            throw UsageError(command + ": --mode 1|2 is missing");
        }
        const int modeNumber = parseMode(*mode);
        const std::string text = oneOperand("text");
        const update::connect::ShiftKeyTable table = update::connect::loadShiftKeyTable();
        return (command == "shift-encode" ? ShiftEncode(text, modeNumber, table)
                                          : ShiftDecode(text, modeNumber, table)) +
               "\n";
    }

    throw UsageError("unknown command \"" + command + "\"");
}

} // namespace tools::cipher
