/*
 * Wraps gettext for the programs' own messages. tr and trn look up an English text in the
 * korvel-update domain and pass what comes back through fillIn, which puts the values into the
 * pattern in sequence or by position. useUserLanguage has to run before the first lookup, because
 * it sets the locale from the environment, binds the domain to the catalogue folder found next to
 * the program, and fixes UTF-8 as the output character set. messageCatalogueFolder tries two
 * relative places in turn and takes the first one that exists.
 */
#include "platform/text/Messages.h"

#include "platform/os/Os.h"

#include <cctype>
#include <clocale>
#include <libintl.h>
#include <sys/stat.h>
#include <vector>

namespace platform::text {

namespace {

// False both when stat fails (the path is missing or cannot be reached) and when the path is
// something other than a directory; stat follows symbolic links, so a link to a folder counts.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string tr(const char* english) {
    return ::dgettext(kMessageDomain, english);
}

std::string tr(const char* english, std::initializer_list<std::string_view> values) {
    return fillIn(::dgettext(kMessageDomain, english), values);
}

std::string trn(const char* english, const char* englishPlural, unsigned long count,
                std::initializer_list<std::string_view> values) {
    return fillIn(::dngettext(kMessageDomain, english, englishPlural, count), values);
}

std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> given(values);
    std::string out;
    out.reserve(pattern.size());
    std::size_t next = 0;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t percent = pattern.find('%', pos);
        // When no '%' is left, percent is npos, so npos - pos is larger than the rest and substr
        // copies the whole tail, for example "abc" from pos 0.
        out.append(pattern.substr(pos, percent - pos));
        if (percent == std::string_view::npos) {
            break;
        }
        pos = percent + 1;
        if (pos < pattern.size() && pattern[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        // A "%s" takes a value only while values remain. With none left it falls through, no digit
        // is read, and only the '%' is written; the 's' is then copied as plain text.
        if (pos < pattern.size() && pattern[pos] == 's' && next < given.size()) {
            out.append(given[next++]);
            ++pos;
            continue;
        }
        // "%N$s": the N-th value.
        std::size_t end = pos;
        std::size_t number = 0;
        // The loop stops once number is larger than the count of values, so a long run of digits
        // cannot overflow. With two values, "%12$s" reads 1 and then 12, which fails the range
        // check below.
        while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])) &&
               number <= given.size()) {
            number = number * 10 + static_cast<std::size_t>(pattern[end] - '0');
            ++end;
        }
        // With values {"a","b"}, "%2$s" gives number 2 and end at '$', so "b" is appended and pos
        // moves past the 's'.
        if (end > pos && end + 1 < pattern.size() && pattern[end] == '$' &&
            pattern[end + 1] == 's' && number >= 1 && number <= given.size()) {
            out.append(given[number - 1]);
            pos = end + 2;
            continue;
        }
        // Only the '%' is written and pos stays just after it, so "50%!" comes out unchanged.
        out += '%';
    }
    return out;
}

std::string messageCatalogueFolder(const std::string& programFolder) {
    // A program in <prefix>/bin/, or a private one in <prefix>/libexec/korvel-update/.
    for (const char* fromProgram : {UPDATE_LOCALE_DIR_FROM_BIN, UPDATE_LOCALE_DIR_FROM_PRIVATE}) {
        // The two build-time paths are appended as they are, and the result gets the trailing '/'
        // that callers receive.
        const std::string folder = programFolder + fromProgram + "/";
        if (isFolder(folder)) {
            return folder;
        }
    }
    return {};
}

void useUserLanguage() {
    std::setlocale(LC_ALL, "");
    // Numbers are written and read in the C locale: a decimal comma would break the JSON reports
    // and the numbers the programs take from the environment.
    std::setlocale(LC_NUMERIC, "C");
    // Without a folder of its own the catalogue is looked for in the system's locale folder.
    if (const std::string folder = messageCatalogueFolder(platform::os::programFolder());
        !folder.empty()) {
        ::bindtextdomain(kMessageDomain, folder.c_str());
    }
    ::bind_textdomain_codeset(kMessageDomain, "UTF-8");
    ::textdomain(kMessageDomain);
}

} // namespace platform::text
