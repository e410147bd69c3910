// Texts cross the connection as UTF-8 and are stored in windows-1251.

#include "tests/platform/db/TestDatabase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform::db;
using dbtest::scalar;

namespace {

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

class FirebirdText : public ::testing::Test {
protected:
    void SetUp() override {
        c = db.create();
        c->execute("CREATE TABLE NAMES (ID INTEGER, NAME VARCHAR(40), CODE CHAR(6),"
                   " NOTE BLOB SUB_TYPE TEXT)");
    }
    dbtest::TestDatabase db;
    std::unique_ptr<Connection> c;
};

TEST_F(FirebirdText, CyrillicSurvivesTheWin1251Columns) {
    const std::string name = "Справочник «Ёлки» №5 — €";
    c->execute("INSERT INTO NAMES VALUES (1, '" + name +
               "', 'ЖЁЛТЫ', 'Примечание: длинный текст')");
    // The bytes reach the database in windows-1251, one byte per letter.
    EXPECT_EQ(scalar(*c, "SELECT CHAR_LENGTH(NAME) FROM NAMES"), "24");
    EXPECT_EQ(scalar(*c, "SELECT OCTET_LENGTH(NAME) FROM NAMES"), "24");
    EXPECT_EQ(scalar(*c, "SELECT NAME FROM NAMES"), name);
    EXPECT_EQ(scalar(*c, "SELECT NOTE FROM NAMES"), "Примечание: длинный текст");
    // Fixed-length columns keep their padding.
    EXPECT_EQ(scalar(*c, "SELECT CODE FROM NAMES"), "ЖЁЛТЫ ");
    // Upper case and comparison happen in the database, on the stored letters.
    EXPECT_EQ(scalar(*c, "SELECT ID FROM NAMES WHERE UPPER(NAME) = 'СПРАВОЧНИК «ЁЛКИ» №5 — €'"),
              "1");
    // A fresh connection reads what the first one stored.
    c->close();
    EXPECT_EQ(scalar(*db.open(), "SELECT NAME FROM NAMES WHERE ID = 1"), name);
}

TEST_F(FirebirdText, CharacterOutsideWin1251IsAnErrorNotALoss) {
    const std::string message =
        messageOf([&] { c->execute("INSERT INTO NAMES (ID, NAME) VALUES (2, '漢字')"); });
    EXPECT_NE(message.find("WIN1251"), std::string::npos) << message;
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM NAMES"), "0");
    EXPECT_NE(messageOf([&] { c->query("SELECT '漢' FROM RDB$DATABASE"); }), "<no error>");
}

TEST_F(FirebirdText, ErrorsCarryTheDatabaseMessageInUtf8) {
    const std::string missing = messageOf([&] { c->query("SELECT * FROM NO_SUCH_TABLE"); });
    EXPECT_NE(missing.find("Table unknown"), std::string::npos) << missing;
    EXPECT_NE(missing.find("NO_SUCH_TABLE"), std::string::npos) << missing;

    const std::string cyrillic = messageOf([&] { c->execute("DELETE FROM \"Таблица\""); });
    EXPECT_NE(cyrillic.find("Таблица"), std::string::npos) << cyrillic;

    const std::string tooLong =
        messageOf([&] { c->execute("INSERT INTO NAMES (CODE) VALUES ('Слишком длинно')"); });
    EXPECT_NE(tooLong.find("string right truncation"), std::string::npos) << tooLong;
    // The lines of the status vector are kept apart.
    EXPECT_NE(tooLong.find('\n'), std::string::npos) << tooLong;
}

TEST_F(FirebirdText, ColumnsOfAnotherCharacterSetAreConverted) {
    c->execute("CREATE TABLE WIDE (NAME VARCHAR(20) CHARACTER SET UTF8,"
               " NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8, RAW CHAR(4) CHARACTER SET OCTETS)");
    c->execute("INSERT INTO WIDE VALUES ('Ёлка', 'Длинная ёлка', 'ab')");
    EXPECT_EQ(scalar(*c, "SELECT NAME FROM WIDE"), "Ёлка");
    EXPECT_EQ(scalar(*c, "SELECT NOTE FROM WIDE"), "Длинная ёлка");
    // Bytes stay bytes.
    EXPECT_EQ(scalar(*c, "SELECT RAW FROM WIDE"), std::string("ab\0\0", 4));
}

// The account and its password reach the engine in UTF-8, as the engine reads every string of
// the connection's parameters. The embedded engine checks no password, so the connection must
// open and the name must come back as the engine took it: a name of ASCII letters in upper
// case, any other as given. The name is read as the engine's own bytes, so that a letter the
// connection's windows-1251 cannot hold shows too.
TEST_F(FirebirdText, AccountNamesWithCyrillicLettersConnect) {
    const struct {
        const char* user;
        const char* password;
        const char* currentUser;
    } cases[] = {
        {"Сисдба", "пароль", "Сисдба"},       {"Сисдба", "masterkey", "Сисдба"},
        {"SYSDBA", "Пароль№1", "SYSDBA"},     {"sysdba", "пароль", "SYSDBA"},
        {"ann_Ёлкина", "ключ", "ann_Ёлкина"}, {"Ωmega", "пароль", "Ωmega"},
    };
    for (const auto& x : cases) {
        try {
            const auto account =
                openConnection(firebirdConnectionString(db.path(), x.user, x.password));
            EXPECT_EQ(scalar(*account, "SELECT CAST(CURRENT_USER AS VARCHAR(252) CHARACTER SET "
                                       "OCTETS) FROM RDB$DATABASE"),
                      x.currentUser)
                << x.user;
        } catch (const DbError& e) {
            ADD_FAILURE() << x.user << " / " << x.password << ": " << e.what();
        }
    }
    // Read in the connection's character set.
    const auto account = openConnection(firebirdConnectionString(db.path(), "Сисдба", "пароль"));
    EXPECT_EQ(scalar(*account, "SELECT CURRENT_USER FROM RDB$DATABASE"), "Сисдба");
}

TEST(FirebirdAccount, ADatabaseCreatedByACyrillicAccountIsOwnedByIt) {
    const testsupport::TempDir dir;
    const std::string path = (dir / "owned.fdb").string();
    const auto c = createFirebirdDatabase(firebirdConnectionString(path, "Сисдба", "пароль"));
    EXPECT_EQ(scalar(*c, "SELECT TRIM(MON$OWNER) FROM MON$DATABASE"), "Сисдба");
    c->close();
    const auto again = openConnection(firebirdConnectionString(path, "Сисдба", "пароль"));
    EXPECT_EQ(scalar(*again, "SELECT CURRENT_USER FROM RDB$DATABASE"), "Сисдба");
}
