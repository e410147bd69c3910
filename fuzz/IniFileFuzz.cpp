// catalex.ini of an older site: the file read (UTF-8, else windows-1251) and the sections and
// keys it names looked up the ways the preferences read them.

#include "fuzz/FuzzSupport.h"
#include "platform/text/IniFile.h"
#include "platform/text/Text.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace {

using platform::text::IniFile;

// One temporary folder for the whole process, created on the first call and reused by every input.
const testsupport::TempDir& folder() {
    static const testsupport::TempDir dir;
    return dir;
}

// The section and key names the text itself writes, and the ones the preferences read.
void probe(const IniFile& ini, std::string_view text) {
    // Starts with the pairs the preferences read. Keys found in the text are added after them.
    std::vector<std::pair<std::string, std::string>> names{
        {"user", "FlagWinUser"}, {"path", "PathSlaid"}, {"Script", "Timeout"},
        {"font", "FontSize"},    {"user", "SwapLine"},  {"Debugger", "FlagDebugger"}};
    std::string section;
    for (const std::string_view line : platform::text::splitLines(text)) {
        const std::string trimmed = platform::text::trimControls(line);
        if (trimmed.starts_with('[') && trimmed.find(']') != std::string::npos) {
            // Takes the text between '[' and the first ']'; for example, "[user]x" gives "user".
            // Keys before any header get an empty section name.
            section = trimmed.substr(1, trimmed.find(']') - 1);
        } else if (const auto equals = trimmed.find('='); equals != std::string::npos) {
            // The key is everything before the first '=' on its trimmed line.
            names.emplace_back(section, trimmed.substr(0, equals));
        }
        // Parsing stops once the list exceeds 64 names, so at most 65 pairs are looked up per
        // input.
        if (names.size() > 64) {
            break;
        }
    }
    for (const auto& [sectionName, key] : names) {
        const std::optional<std::string> value = ini.value(sectionName, key);
        if (value) {
            fuzz::require(platform::text::isValidUtf8(*value), "values are UTF-8");
            fuzz::require(ini.hasSection(sectionName), "a key's section is there");
        }
        const std::int32_t number = ini.readInteger(sectionName, key, 7);
        // The default 1 for readInteger matches the default true for readBool, so absent keys
        // agree as well.
        fuzz::require(ini.readBool(sectionName, key, true) ==
                          (ini.readInteger(sectionName, key, 1) != 0),
                      "a Boolean is an integer compared with 0");
        fuzz::require(value || number == 7, "an absent key gives the default");
        fuzz::require(ini.readString(sectionName, key, "def") == value.value_or("def"),
                      "a string is the value or the default");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(fuzz::bytesOf(data, size));
    const std::string path = (folder() / "catalex.ini").string();
    fuzz::writeInputFile(path, bytes);
    const IniFile ini = IniFile::load(path);
    const std::string text =
        platform::text::isValidUtf8(bytes) ? bytes : platform::text::cp1251ToUtf8(bytes);
    probe(ini, text);
    return 0;
}
