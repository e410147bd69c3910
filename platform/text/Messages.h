#pragma once

// The programs' own messages in the user's language (gettext). A message is written in the code
// in English, and that English text is its key in the catalogue of the text domain
// "korvel-update"; where the catalogue has no translation for it, or the user's language is
// English or the C locale, the English text is what the user sees. Texts that belong to the
// product (run log entries, message boxes, captions) and output read by scripts (JSON reports,
// exit statuses, registry files) never go through here.

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::text {

// The text domain of the catalogue: korvel-update.mo in <locale folder>/LANG/LC_MESSAGES/.
inline constexpr const char* kMessageDomain = "korvel-update";

// The message in the user's language.
std::string tr(const char* english);
// The message in the user's language with the values filled in as fillIn fills them.
std::string tr(const char* english, std::initializer_list<std::string_view> values);
// The form of the message for count (English has two, Russian three), values filled in.
std::string trn(const char* english, const char* englishPlural, unsigned long count,
                std::initializer_list<std::string_view> values);

// Marks a message for the catalogue where it is written, for tr() to translate where it is
// shown (a table of English words that scripts read as they are and people in their language).
constexpr const char* trNoop(const char* english) {
    return english;
}

// The pattern with the values in place of its directives: each "%s" takes the next value,
// "%N$s" the N-th (so that a translation may put them in another order), "%%" is a percent
// sign. A directive without a value, and any other '%', stay as they are written.
std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

// Called by every program as it starts: the locale of the environment (LANG, LC_ALL,
// LC_MESSAGES; LANGUAGE names more languages to try), except that numbers stay in the C locale
// (JSON reports, numbers the programs read), and the catalogues from the locale folder of the
// installation, found from the program's own folder as <prefix>/share/locale for a program in
// <prefix>/bin/ or <prefix>/libexec/korvel-update/ (the build tree has the same layout).
// Messages come out in UTF-8 whatever the character set of the locale.
void useUserLanguage();

// The locale folder that useUserLanguage binds the catalogue to for a program in the folder
// (with a trailing '/'); empty when neither place exists.
std::string messageCatalogueFolder(const std::string& programFolder);

} // namespace platform::text
