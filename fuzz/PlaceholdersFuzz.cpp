// Placeholders in texts from the configuration and the scripts, expanded with the values of a
// fixed run; some values hold placeholders themselves, as folders from the registry may.

#include "fuzz/FuzzSupport.h"
#include "update/connect/ShiftKeyTable.h"
#include "update/run/Placeholders.h"
#include "update/run/UpdaterState.h"

#include <algorithm>
#include <string>

namespace {

update::run::TBaseState fixedState() {
    update::run::TBaseState state;
    state.CatalexFolder = "/opt/catalex/<PLXDIR>";
    state.PlexarFolder = "/opt/plexar/<CXDIR><USER>";
    state.ProgramFolder = "/srv/release/";
    state.TempFolder = "/tmp/";
    state.WindowsFolder = "/etc/";
    state.SystemFolder = "/usr/lib/";
    state.UserName = "ADMIN<";
    state.UserPassword = "p<a>ss";
    state.UserGroup = "<GROUP>";
    state.SqlUserName = "SYSDBA";
    state.SqlPassword = "masterkey>";
    state.DbUserName = "Иванов";
    state.DbPassword = "secret";
    state.SelectedConnectionString = "Provider=SQLOLEDB.1;Data Source=<CURDIR>";
    state.OracleHome = "/u01/app/oracle";
    return state;
}

const update::run::TBaseState& state() {
    static const update::run::TBaseState fixed = fixedState();
    return fixed;
}

// The longest value any placeholder inserts in this run, before its own expansion.
std::size_t longestValue() {
    const update::run::TBaseState& s = state();
    std::size_t longest = 64; // numbers, Booleans, shifted names, the handle
    for (const std::string* value :
         {&s.CatalexFolder, &s.PlexarFolder, &s.ProgramFolder, &s.TempFolder, &s.WindowsFolder,
          &s.SystemFolder, &s.UserName, &s.UserPassword, &s.UserGroup, &s.SqlUserName,
          &s.SqlPassword, &s.SelectedConnectionString, &s.OracleHome, &s.SharedFolder,
          &s.ProgramFilesFolder, &s.CommonFilesFolder, &s.Preferences.PathSlaid,
          &s.Preferences.FontName}) {
        longest = std::max(longest, value->size());
    }
    return longest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytesOf(data, size);
    std::string out;
    if (!fuzz::completes([&] {
            out = update::run::ExpandPlaceholders(state(), "INTRBASE", 4026531840u,
                                                  update::connect::builtInShiftKeyTable(), text);
        })) {
        return 0;
    }

    // A placeholder takes at least three characters and inserts one value, whose own
    // placeholders insert one value each and are not scanned again.
    static const std::size_t longest = longestValue();
    fuzz::require(out.size() <= text.size() * (longest + 1) * (longest + 1),
                  "the expansion is bounded by the values it inserts");
    if (text.find('<') == std::string_view::npos) {
        fuzz::require(out == text, "a text without < stays as it is");
    }
    return 0;
}
