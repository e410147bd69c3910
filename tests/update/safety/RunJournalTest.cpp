// The run journal's file: what it keeps, its privacy, and a journal that cannot be used being an
// error that names it.

#include "update/safety/RunJournal.h"

#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "update/safety/StateFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace update::safety;
using testsupport::contains;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Returns only the permission bits, so 0700 and 0600 compare directly, with file type and setuid
// bits masked off.
int modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return static_cast<int>(st.st_mode & 0777);
}

TEST(RunJournal, RecordsReadBackWithEveryByteAndAreOnTheDiskPrivately) {
    TempDir tmp;
    ScopedEnv state("UPDATE_STATE_DIR", (tmp / "deep/state").string());
    // The state folder comes from UPDATE_STATE_DIR and is returned with a trailing slash; the
    // nested "deep/state" shows that missing parent folders are made too.
    const std::string folder = prepareStateFolder();
    EXPECT_EQ(folder, (tmp / "deep/state/").string());
    EXPECT_EQ(modeOf(folder), 0700);

    const std::string file = journalFileOf(folder, "firebird:/srv/db/catalex.fdb");
    // rfind with position 0 is a prefix test: the file name starts with the database file's name
    // and a dash, and the rest tells apart two databases that share that name.
    EXPECT_EQ(file.rfind(folder + "catalex.fdb-", 0), 0U) << file;
    EXPECT_NE(file, journalFileOf(folder, "firebird:/srv/other/catalex.fdb"));

    // Tab, CR/LF, a percent sign and an embedded NUL, built by appending the NUL char, since a
    // string literal would end at it.
    const std::string odd = std::string("tab\there, line\r\nbreak, 100%, zero ") + '\0' + "end";
    RunJournal journal(file, {{event::kStarted, {"2024-01-01 00:00:00", "root"}}});
    EXPECT_EQ(modeOf(file), 0600);
    journal.append({event::kItemStarted, {odd}});
    // A journal that has no close record yet reads back as unfinished.
    EXPECT_TRUE(unfinished(*readJournal(file)));
    journal.close("exit status 0");
    const auto records = *readJournal(file);
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[1], (JournalRecord{event::kItemStarted, {odd}}));
    EXPECT_FALSE(unfinished(records));
    // A missing file gives an empty optional, not a JournalError.
    EXPECT_FALSE(readJournal(folder + "none.journal")) << "no journal is no error";
}

TEST(RunJournal, AJournalThatCannotBeUsedIsAnErrorNamingIt) {
    TempDir tmp;
    const std::string file = (tmp / "x.journal").string();
    // Each text is refused: one without the journal's first line, and two with it whose started
    // record the reader refuses, one holding %G1 and one cut off with no final newline.
    for (const std::string& text :
         {std::string("something else\n"), std::string("korvel-update-journal 1\nstarted\t%G1\n"),
          std::string("korvel-update-journal 1\nstarted\tcut")}) {
        testsupport::writeFile(file, text);
        try {
            readJournal(file);
            ADD_FAILURE() << "read: " << text;
        } catch (const JournalError& error) {
            EXPECT_TRUE(contains(error.what(), file)) << error.what();
        }
    }
    // A folder that cannot be written to.
    ::chmod(tmp.str().c_str(), 0500);
    // Root ignores the folder's permission bits, so the write refusal is checked only for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_THROW(RunJournal((tmp / "y.journal").string(), {}), JournalError);
    }
    ::chmod(tmp.str().c_str(), 0700);
    // RunJournal does not make a missing parent folder.
    EXPECT_THROW(RunJournal((tmp / "missing/y.journal").string(), {}), JournalError);
}

TEST(StateFolder, FollowsTheEnvironment) {
    // With UPDATE_STATE_DIR given no value, the expected folder comes from XDG_STATE_HOME for
    // other users and from a fixed folder under /var/lib for root; HOME is set but not expected in
    // either result.
    ScopedEnv state("UPDATE_STATE_DIR");
    ScopedEnv xdg("XDG_STATE_HOME", "/x/state");
    ScopedEnv home("HOME", "/home/ann");
    if (::geteuid() == 0) {
        EXPECT_EQ(stateFolder(), "/var/lib/korvel/update/");
    } else {
        EXPECT_EQ(stateFolder(), "/x/state/korvel/update/");
    }
    ScopedEnv set("UPDATE_STATE_DIR", "/tmp/s");
    // UPDATE_STATE_DIR wins over XDG_STATE_HOME, and gets a trailing slash.
    EXPECT_EQ(stateFolder(), "/tmp/s/");
}

} // namespace
