/*
 * Implements the update-cipher commands as a function from arguments to a result line, apart from
 * process handling. runCipherCommand parses the options and checks which ones each command
 * accepts. It then takes the single operand, reading standard input for "-", and dispatches: store
 * and read go to the new or --old stored-form functions of update::connect, while shift-encode and
 * shift-decode apply the shift cipher in mode 1 or 2 with the loaded key table. Reading a
 * new-format value reports irregular digit groups through the NoteSink, the first kMaxGroupNotes
 * by name and the rest as a count. Read results and store inputs must hold no control character.
 */
#include "tools/update-cipher/CipherCommand.h"

#include "platform/cli/ToolIo.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/connect/CredentialForms.h"
#include "update/connect/DigitText.h"
#include "update/connect/ShiftCipher.h"

#include <cstddef>
#include <optional>

namespace tools::cipher {

namespace {

using platform::text::tr;
using platform::text::trn;
using update::connect::ShiftDecode;
using update::connect::ShiftEncode;

// kHelp takes the character value 'h', matching its short option; the long-only options start at
// 256, above every single-byte character value.
enum OptionId : int {
    kHelp = 'h',
    kOld = 256,
    kMode,
    kStrict,
    kVersion,
};

// The boolean marks an option that takes an argument; only --mode does, and its value is fetched
// with line.argument(kMode).
const std::vector<platform::cli::OptionSpec> kOptions = {
    {"old", false, kOld},        {"mode", true, kMode},        {"strict", false, kStrict},
    {"help", false, kHelp, 'h'}, {"version", false, kVersion},
};

// The most that standard input may hold for a text.
constexpr std::size_t kMaxInput = 16 * 1024 * 1024;

// The first control character of a text (0 to 31, or 127), if it holds one.
std::optional<int> controlCharacter(const std::string& utf8) {
    // Bytes are compared as unsigned, so UTF-8 lead and continuation bytes (128 and above) never
    // count; for "a\tb" the result is 9.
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
        throw InputError(
            tr("the stored value does not decode to text (control character %s in the result)",
               {std::to_string(*ch)}));
    }
}

// A text to store must read back as itself: the shift cipher gives a control character back
// as a letter, and read refuses a result holding one.
void requireStorable(const std::string& utf8) {
    if (const auto ch = controlCharacter(utf8)) {
        throw InputError(tr("the text holds the control character %s, which its stored form "
                            "would not give back",
                            {std::to_string(*ch)}));
    }
}

// The text operand: itself, or standard input for "-" (without its final line break).
std::string operandText(const std::string& operand) {
    // Only the exact operand "-" means standard input; a text such as "-x", given after "--", is
    // returned as it stands.
    if (operand != "-") {
        return operand;
    }
    // The input is capped at kMaxInput bytes; the last argument is the same limit as it is written
    // in messages.
    std::string text = platform::cli::readInput("-", kMaxInput, "16 MiB");
    // At most one line ending is removed: "pw\r\n" becomes "pw", but "pw\n\n" keeps one "\n",
    // which store then refuses as a control character.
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
    const std::string number = std::to_string(group.number);
    const std::string text(group.text);
    // A group without a value did not parse as a number; reading skips it, and it is always noted.
    if (!group.value) {
        return tr("group %s \"%s\" is not a number: skipped", {number, text});
    }
    const int value = *group.value;
    const std::string byte = std::to_string(group.byte());
    // A group needs no note exactly when BytesToDigits writes back the same text for the byte it
    // reads. For example, "65" is read as 65 but would be written as three digits, so it is noted
    // as short.
    if (update::connect::BytesToDigits(std::string(1, static_cast<char>(group.byte()))) ==
        group.text) {
        return std::nullopt;
    }
    // Outside 0 to 255 the message names the low 8 bits, so "300" is reported as read as 44 (300 -
    // 256).
    const std::string reading = value < 0 || value > 255 ? tr("read as its low 8 bits, %s", {byte})
                                                         : tr("read as %s", {byte});
    // The checks run in this order, so a two-character group such as "-1" is reported as short,
    // not as negative.
    if (group.text.size() < 3) {
        return tr("group %s \"%s\" is short: %s", {number, text, reading});
    }
    if (value > 255) {
        return tr("group %s \"%s\" is above 255: %s", {number, text, reading});
    }
    if (value < 0) {
        return tr("group %s \"%s\" is negative: %s", {number, text, reading});
    }
    return tr("group %s \"%s\" is not three digits: %s", {number, text, reading});
}

// Reads a stored form as the login does, telling every group that is not three digits from
// 000 to 255; strict refuses such a form.
std::string readNew(const std::string& stored, bool strict, const NoteSink& note) {
    // With strict, the whole value is checked before the group loop runs, so a refused value
    // yields no notes at all.
    if (strict && !update::connect::isDigitText(stored)) {
        throw InputError(tr("\"%s\" is not a stored value: expected groups of three decimal "
                            "digits, each from 000 to 255",
                            {stored}));
    }
    // Every irregular group is counted, but only the first kMaxGroupNotes reach note. With 25
    // irregular groups, 20 are named and one line reports 5 more.
    std::size_t noted = 0;
    for (const update::connect::DigitGroup& group : update::connect::digitGroups(stored)) {
        if (const auto text = groupNote(group)) {
            if (++noted <= kMaxGroupNotes) {
                note(tr("stored value: %s", {*text}));
            }
        }
    }
    if (noted > kMaxGroupNotes) {
        const std::size_t more = noted - kMaxGroupNotes;
        note(trn("stored value: %s more group skipped or read otherwise",
                 "stored value: %s more groups skipped or read otherwise", more,
                 {std::to_string(more)}));
    }
    // The group loop only reports; the value is decoded separately by readStoredNew, and a decoded
    // result holding a control character is refused.
    std::string value = update::connect::readStoredNew(stored);
    requireText(value);
    return value;
}

// Only the exact strings "1" and "2" are accepted; "01" or " 1" are usage errors.
int parseMode(const std::string& text) {
    if (text == "1") {
        return 1;
    }
    if (text == "2") {
        return 2;
    }
    throw UsageError(tr("the mode must be 1 or 2, not \"%s\"", {text}));
}

} // namespace

std::string cipherUsage() {
    return tr(
        "Usage: update-cipher COMMAND ...\n"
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
        "other error.\n");
}

std::string runCipherCommand(const std::vector<std::string>& args, const NoteSink& note) {
    platform::cli::CommandLine line;
    // An unknown option is rethrown as a usage error with a hint, because a text such as "-x"
    // given without "--" is parsed as an option.
    try {
        line = platform::cli::parseCommandLine(args, kOptions);
    } catch (const platform::cli::UnknownOptionError& e) {
        throw UsageError(tr("%s (a text that begins with '-' follows '--')", {e.what()}));
    }
    // --help is checked before --version, and both come before the command checks; each returns
    // its text as the result line instead of writing it.
    if (line.has(kHelp)) {
        return cipherUsage();
    }
    if (line.has(kVersion)) {
        return platform::cli::versionLine("update-cipher") + "\n";
    }
    if (line.operands.empty()) {
        throw UsageError(tr("no command given"));
    }
    const std::string& command = line.operands[0];
    const std::vector<std::string> rest(line.operands.begin() + 1, line.operands.end());
    // The one operand after the command: a text, or a stored value.
    const auto oneOperand = [&](bool stored) {
        if (rest.empty()) {
            throw UsageError(stored ? tr("%s: the stored value is missing", {command})
                                    : tr("%s: the text is missing", {command}));
        }
        if (rest.size() > 1) {
            const std::string given = std::to_string(rest.size());
            throw UsageError(
                stored ? tr("%s: one stored value expected, %s given (quote a text that holds "
                            "blanks)",
                            {command, given})
                       : tr("%s: one text expected, %s given (quote a text that holds blanks)",
                            {command, given}));
        }
        return operandText(rest[0]);
    };

    // This runs before any operand is fetched, so a misplaced --strict is reported even when the
    // operand is missing or "-".
    if (line.has(kStrict) && (command != "read" || line.has(kOld))) {
        throw UsageError(tr("%s: --strict is valid only for read without --old", {command}));
    }
    if (command == "store" || command == "read") {
        if (line.has(kMode)) {
            throw UsageError(tr("%s: --mode is not valid here", {command}));
        }
        const bool old = line.has(kOld);
        // read takes a stored value and store takes a text, which only changes the error wording;
        // "-" is read from standard input here.
        const std::string text = oneOperand(command == "read");
        if (command == "read") {
            // The key table is loaded only on the --old path, so a key table that cannot be used
            // fails only --old and the shift commands.
            return (old ? update::connect::readStoredOld(text, update::connect::loadShiftKeyTable())
                        : readNew(text, line.has(kStrict), note)) +
                   "\n";
        }
        // The text is checked before it is enciphered, so store never writes a form that read
        // would refuse.
        requireStorable(text);
        return (old ? update::connect::storedFormOld(text, update::connect::loadShiftKeyTable())
                    : update::connect::storedFormNew(text)) +
               "\n";
    }

    if (command == "shift-encode" || command == "shift-decode") {
        if (line.has(kOld)) {
            throw UsageError(tr("%s: --old is not valid here", {command}));
        }
        // The mode is required and parsed before the operand is fetched, so a wrong mode is
        // reported before standard input is read.
        const auto mode = line.argument(kMode);
        if (!mode) {
            throw UsageError(tr("%s: --mode 1|2 is missing", {command}));
        }
        const int modeNumber = parseMode(*mode);
        const std::string text = oneOperand(false);
        const update::connect::ShiftKeyTable table = update::connect::loadShiftKeyTable();
        return (command == "shift-encode" ? ShiftEncode(text, modeNumber, table)
                                          : ShiftDecode(text, modeNumber, table)) +
               "\n";
    }

    // Any other first operand, including a misspelled command, is a usage error.
    throw UsageError(tr("unknown command \"%s\"", {command}));
}

} // namespace tools::cipher
