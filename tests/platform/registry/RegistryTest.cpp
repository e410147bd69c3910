/*
 * Tests the registry emulation, in which each root is one text file in the Windows registry
 * editor's export format. The fixture supplies the store folder and putStore, storeText, storePath
 * and storeProblem; storePath() with no root is the local machine store. Every call returns a
 * status code, and on failure leaves its output and the store file untouched. Covered here are
 * path and name checks, type and size limits, the exact text written, case-insensitive lookup,
 * deletion, store placement from the environment, refusal of malformed or unreachable stores, and
 * the mode, owner and links of store files.
 */
#include "platform/registry/Registry.h"

#include "tests/platform/registry/RegistryFixture.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::registry;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

constexpr Root LM = Root::LocalMachine;
constexpr Root CU = Root::CurrentUser;

// Outputs start as these sentinels, so any write into them on failure is seen.
const std::string kUnchanged = "unchanged";

unsigned modeOf(const std::filesystem::path& path) {
    struct stat st {};
    // 01000000 lies outside the 07777 range, so a missing file never matches an expected mode.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}
constexpr std::int32_t kUnchangedInt = 4711;

// One call of every operation on a path, each checked for code and untouched output.
struct AllResults {
    long del, wstr, wbin, rstr, rint, rbin;
    bool exists;
    std::string str, bin;
    std::int32_t n;
};

// Reads and RegKeyExists run before the writes, and the delete runs last. On a refused path,
// nothing a write might have made can hide from the later checks.
AllResults callAll(Root root, const std::string& path, const std::string& name) {
    AllResults r{};
    r.str = kUnchanged;
    r.bin = kUnchanged;
    r.n = kUnchangedInt;
    r.rstr = ReadRegString(root, path, name, r.str);
    r.rint = ReadRegInteger(root, path, name, r.n);
    r.rbin = ReadRegBinary(root, path, name, r.bin);
    r.exists = RegKeyExists(root, path);
    r.wstr = WriteRegString(root, path, name, "text");
    r.wbin = WriteRegBinary(root, path, name, "bytes");
    r.del = DeleteRegKey(root, path);
    return r;
}

} // namespace

TEST_F(RegistryTest, BlankKeyPathIsInvalidDataAndTouchesNothing) {
    putStore("[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"x\"\n\n");
    const std::string before = storeText();
    // Empty, blank-only and backslash-only paths all name no key at all.
    for (const std::string path : {"", " ", "    ", "\\", "\\\\"}) {
        SCOPED_TRACE("path '" + path + "'");
        const AllResults r = callAll(LM, path, "v");
        EXPECT_EQ(r.del, kInvalidData);
        EXPECT_EQ(r.wstr, kInvalidData);
        EXPECT_EQ(r.wbin, kInvalidData);
        EXPECT_EQ(r.rstr, kInvalidData);
        EXPECT_EQ(r.rint, kInvalidData);
        EXPECT_EQ(r.rbin, kInvalidData);
        EXPECT_FALSE(r.exists);
        EXPECT_EQ(r.str, kUnchanged);
        EXPECT_EQ(r.bin, kUnchanged);
        EXPECT_EQ(r.n, kUnchangedInt);
    }
    // Not even a header was written, although writes were attempted.
    EXPECT_EQ(storeText(), before);
    // Nothing is created for the other root either.
    EXPECT_EQ(callAll(CU, "  ", "v").wstr, kInvalidData);
    // The current user store is not created by a refused write.
    EXPECT_FALSE(std::filesystem::exists(storePath(CU)));
}

TEST_F(RegistryTest, ReadsFollowTheTypeSizeAndTrimRules) {
    // 1023 characters plus the terminating zero fill the 1024-byte limit, so Sz1025 is one too
    // many.
    const std::string sz1023(1023, 's');
    std::string hex1024 = "hex:";
    std::string hex1025 = "hex:";
    // hex1024 holds 1024 bytes of 0x61 and hex1025 holds 1025 bytes of 0x62, comma-separated after
    // "hex:".
    for (int i = 0; i < 1025; ++i) {
        if (i < 1024) {
            hex1024 += i ? ",61" : "61";
        }
        hex1025 += i ? ",62" : "62";
    }
    putStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvel]\n"
             "\"Padded\"=\"  \t padded text \\\\ \"\n"
             "\"Trims\"=hex(1):20,00,09,00,61,00,0d,00,0a,00,00,00\n"
             "\"Expand\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\n"
             "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
             "\"Empty\"=\"\"\n"
             "\"Sz1024\"=\"" +
             sz1023 + "\"\n\"Sz1025\"=\"" + sz1023 +
             "x\"\n"
             "\"Dword\"=dword:12345678\n"
             "\"Minus\"=dword:ffffffff\n"
             "\"Big\"=hex(5):12,34,56,78\n"
             "\"Long\"=hex(4):01,02,03,04,05\n"
             "\"Short\"=hex(4):01,02\n"
             "\"Bin\"=hex:61,62,00\n"
             "\"BinEmpty\"=hex:\n"
             "\"BinOne\"=hex:00\n"
             "\"Bin1024\"=" +
             hex1024 + "\n\"Bin1025\"=" + hex1025 +
             "\n"
             "\"None\"=hex(0):61,00\n"
             "@=\"default\"\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvel\\Каталог]\n"
             "\"Путь\"=\"/opt/каталог\"\n\n");

    enum Kind { Str, Int, Bin };
    struct Case {
        Kind kind;
        std::string key;
        std::string name;
        long code;
        std::string text;    // ReadRegString, ReadRegBinary
        std::int32_t number; // ReadRegInteger
    };
    const std::string k = "SOFTWARE\\Korvel";
    // Worked traces. Padded loses its leading blanks and tab and its trailing blank, and `\\`
    // reads as one backslash. Trims holds UTF-16LE blank, tab, a, CR, LF and zero, and yields "a".
    // Expand comes back unexpanded. Multi keeps its inner zero and drops the terminators. Minus
    // ffffffff reads as -1. Big, with bytes 12,34,56,78, reads as 0x78563412. Five bytes give
    // kMoreData and two give kInvalidData. A binary read returns all but the last stored byte:
    // 61,62,00 gives "ab", 00 gives "", and 1024 'a' bytes give 1023.
    const Case cases[] = {
        {Str, k, "Padded", 0, "padded text \\", 0},
        {Str, k, "Trims", 0, "a", 0},
        {Str, k, "Expand", 0, "%PATH%", 0},
        {Str, k, "Multi", 0, std::string("a\0b", 3), 0},
        {Str, k, "Empty", 0, "", 0},
        {Str, k, "", 0, "default", 0},
        {Str, k, "Sz1024", 0, sz1023, 0},
        {Str, k, "Sz1025", kMoreData, kUnchanged, 0},
        {Str, k, "Dword", kInvalidData, kUnchanged, 0},
        {Str, k, "Bin", kInvalidData, kUnchanged, 0},
        {Str, k, "None", kInvalidData, kUnchanged, 0},
        {Str, k, "Missing", kFileNotFound, kUnchanged, 0},
        {Str, "SOFTWARE\\Nowhere", "Padded", kFileNotFound, kUnchanged, 0},
        // Keys and value names ignore case, Cyrillic letters included.
        {Str, "software\\KORVEL", "padded", 0, "padded text \\", 0},
        {Str, "Software\\Korvel\\КАТАЛОГ", "путь", 0, "/opt/каталог", 0},
        {Str, "\\Software\\\\Korvel\\", "Padded", 0, "padded text \\", 0},
        {Int, k, "Dword", 0, "", 0x12345678},
        {Int, k, "Minus", 0, "", -1},
        {Int, k, "Big", 0, "", 0x78563412},
        {Int, k, "dword", 0, "", 0x12345678},
        {Int, k, "Long", kMoreData, "", kUnchangedInt},
        {Int, k, "Short", kInvalidData, "", kUnchangedInt},
        {Int, k, "Padded", kInvalidData, "", kUnchangedInt},
        {Int, k, "Bin", kInvalidData, "", kUnchangedInt},
        {Int, k, "Missing", kFileNotFound, "", kUnchangedInt},
        {Bin, k, "Bin", 0, "ab", 0},
        {Bin, k, "BinEmpty", 0, "", 0},
        {Bin, k, "BinOne", 0, "", 0},
        {Bin, k, "Bin1024", 0, std::string(1023, 'a'), 0},
        {Bin, k, "Bin1025", kMoreData, kUnchanged, 0},
        {Bin, k, "Padded", kInvalidData, kUnchanged, 0},
        {Bin, k, "Dword", kInvalidData, kUnchanged, 0},
        {Bin, k, "Missing", kFileNotFound, kUnchanged, 0},
    };
    // Each read starts from the sentinels, so failing cases also prove that nothing was written
    // out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.name);
        std::string text = kUnchanged;
        std::int32_t number = kUnchangedInt;
        switch (c.kind) {
        case Str:
            EXPECT_EQ(ReadRegString(LM, c.key, c.name, text), c.code);
            EXPECT_EQ(text, c.text);
            break;
        case Int:
            EXPECT_EQ(ReadRegInteger(LM, c.key, c.name, number), c.code);
            EXPECT_EQ(number, c.number);
            break;
        case Bin:
            EXPECT_EQ(ReadRegBinary(LM, c.key, c.name, text), c.code);
            EXPECT_EQ(text, c.text);
            break;
        }
    }
    // The same key of the other root is a different key.
    std::string text = kUnchanged;
    EXPECT_EQ(ReadRegString(CU, k, "Padded", text), kFileNotFound);
    EXPECT_EQ(text, kUnchanged);
}

TEST_F(RegistryTest, TheTextLimitCountsWindows1251BytesWhereTheTextHasThem) {
    std::string cyrillic600;
    std::string cyrillic1023;
    for (int i = 0; i < 1023; ++i) {
        (i < 600 ? cyrillic600 : cyrillic1023) += "Ж";
    }
    cyrillic1023 = cyrillic600 + cyrillic1023;
    std::string cjk341; // no windows-1251 form: 3 UTF-8 bytes each
    for (int i = 0; i < 341; ++i) {
        cjk341 += "日";
    }
    const struct {
        const char* what;
        std::string text;
        long code;
    } cases[] = {
        {"600 Cyrillic letters", cyrillic600, kSuccess},
        {"1023 Cyrillic letters and the zero", cyrillic1023, kSuccess},
        {"1024 Cyrillic letters and the zero", cyrillic1023 + "Ж", kMoreData},
        {"1023 UTF-8 bytes without a windows-1251 form", cjk341, kSuccess},
        {"1026 UTF-8 bytes without a windows-1251 form", cjk341 + "日", kMoreData},
    };
    for (const auto& c : cases) {
        // Writes always succeed here; the limit applies only when reading back.
        ASSERT_EQ(WriteRegString(LM, "Software\\Long", "v", c.text), kSuccess) << c.what;
        std::string back = kUnchanged;
        // Ж has one windows-1251 byte, so 1023 of them plus the zero fit in 1024. 日 has no such
        // form and counts its 3 UTF-8 bytes: 341 × 3 = 1023 fits, 342 × 3 = 1026 does not.
        EXPECT_EQ(ReadRegString(LM, "Software\\Long", "v", back), c.code) << c.what;
        EXPECT_EQ(back, c.code == kSuccess ? c.text : kUnchanged) << c.what;
    }
}

TEST_F(RegistryTest, BinaryWriteAndReadAreInverse) {
    std::string allBytes;
    // All 256 byte values, from 255 down to 0.
    for (int b = 255; b >= 0; --b) {
        allBytes.push_back(static_cast<char>(b));
    }
    const std::string texts[] = {
        "",
        "a",
        "connection string",
        std::string("\0", 1),
        std::string("a\0b\0", 4),
        "\xFF\xFE\x80 not UTF-8",
        "  blanks and\r\ncontrols\t ",
        allBytes,
        std::string(1023, 'z'), // the longest: 1023 bytes and the zero make 1024
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        ASSERT_EQ(WriteRegBinary(LM, "Software\\Bin", "v", text), kSuccess);
        std::string back = kUnchanged;
        ASSERT_EQ(ReadRegBinary(LM, "Software\\Bin", "v", back), kSuccess);
        EXPECT_EQ(back, text);
    }
}

TEST_F(RegistryTest, BinaryValueIsTheTextAndOneZeroByteOrNothing) {
    ASSERT_EQ(WriteRegBinary(LM, "K", "x", "ab"), kSuccess);
    ASSERT_EQ(WriteRegBinary(LM, "K", "e", ""), kSuccess);
    // Text is stored with one trailing zero, but empty text is stored as a bare "hex:" with no
    // zero.
    EXPECT_NE(storeText().find("\"x\"=hex:61,62,00\n"), std::string::npos) << storeText();
    EXPECT_NE(storeText().find("\"e\"=hex:\n"), std::string::npos) << storeText();
    std::string text = kUnchanged;
    // One byte more than a read takes.
    ASSERT_EQ(WriteRegBinary(LM, "K", "x", std::string(1024, 'q')), kSuccess);
    EXPECT_EQ(ReadRegBinary(LM, "K", "x", text), kMoreData);
    EXPECT_EQ(text, kUnchanged);
}

TEST_F(RegistryTest, StringsAreStoredAsRegeditWritesThem) {
    ASSERT_EQ(WriteRegString(LM, "Software\\Korvel\\Catalex", "Folder", "C:\\Program \"Files\""),
              kSuccess);
    ASSERT_EQ(WriteRegString(LM, "Software\\Korvel\\Catalex", "", "по умолчанию"), kSuccess);
    // Parent keys get empty sections, and backslashes and quotes are escaped. The default value is
    // written as @, Cyrillic stays as UTF-8, and the file ends with a blank line.
    EXPECT_EQ(storeText(), "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software]\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Korvel]\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Korvel\\Catalex]\n"
                           "\"Folder\"=\"C:\\\\Program \\\"Files\\\"\"\n"
                           "@=\"по умолчанию\"\n\n");
    std::string text;
    ASSERT_EQ(ReadRegString(LM, "Software\\Korvel\\Catalex", "folder", text), kSuccess);
    EXPECT_EQ(text, "C:\\Program \"Files\"");
}

TEST_F(RegistryTest, StringsThatAreNotOneLineRoundTrip) {
    // CR LF, an inner zero, empty text and a trailing backslash each need an encoding other than a
    // plain quoted line, yet must read back unchanged.
    const std::string texts[] = {"line one\r\nline two", std::string("a\0b", 3), "", "trailing\\"};
    for (const auto& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        ASSERT_EQ(WriteRegString(LM, "K", "v", text), kSuccess);
        std::string back = kUnchanged;
        ASSERT_EQ(ReadRegString(LM, "K", "v", back), kSuccess);
        EXPECT_EQ(back, text);
    }
}

TEST_F(RegistryTest, WritesThatTheStoreCannotKeepAreInvalidData) {
    ASSERT_EQ(WriteRegString(LM, "K", "v", "kept"), kSuccess);
    const std::string before = storeText();
    EXPECT_EQ(WriteRegString(LM, "K", "v", "\xC0\xAF not UTF-8"), kInvalidData);
    // A line break in a value name or key path cannot live in the line-based store. These writes
    // are refused and the store stays byte for byte the same.
    EXPECT_EQ(WriteRegString(LM, "K", "bad\nname", "x"), kInvalidData);
    EXPECT_EQ(WriteRegBinary(LM, "K\\bad\r\nkey", "v", "x"), kInvalidData);
    EXPECT_EQ(storeText(), before);
}

TEST_F(RegistryTest, NamesKeepTheCaseFirstWritten) {
    ASSERT_EQ(WriteRegString(LM, "Software\\Korvel", "Name", "1"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "SOFTWARE\\KORVEL\\Ключ", "NAME", "2"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "software\\korvel", "name", "3"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "software\\korvel\\КЛЮЧ", "Имя", "4"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "software\\korvel\\ключ", "ИМЯ", "5"), kSuccess);
    // The sections keep "Software", "Korvel" and "Ключ" as first written. Value "Name" keeps its
    // case while taking 3, and "Имя" takes 5 from the later ИМЯ write.
    EXPECT_EQ(storeText(), "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software]\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Korvel]\n"
                           "\"Name\"=\"3\"\n\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Korvel\\Ключ]\n"
                           "\"NAME\"=\"2\"\n"
                           "\"Имя\"=\"5\"\n\n");
}

TEST_F(RegistryTest, WritingReplacesTheTypeOfAValue) {
    ASSERT_EQ(WriteRegBinary(LM, "K", "v", "bytes"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "K", "v", "text"), kSuccess);
    std::string text = kUnchanged;
    // The string write replaced the binary value, so a binary read now sees the wrong type.
    EXPECT_EQ(ReadRegBinary(LM, "K", "v", text), kInvalidData);
    EXPECT_EQ(ReadRegString(LM, "K", "v", text), kSuccess);
    EXPECT_EQ(text, "text");
}

TEST_F(RegistryTest, RootsAreSeparateStores) {
    ASSERT_EQ(
        WriteRegString(CU, "Software\\Korvel\\Deplox\\Messages", "ExecProcMessageError", "failed"),
        kSuccess);
    EXPECT_TRUE(RegKeyExists(CU, "Software\\Korvel\\Deplox"));
    EXPECT_FALSE(RegKeyExists(LM, "Software\\Korvel\\Deplox"));
    // No local machine file appears when only the current user store is written.
    EXPECT_FALSE(std::filesystem::exists(storePath(LM)));
    EXPECT_NE(storeText(CU).find("[HKEY_CURRENT_USER\\Software\\Korvel\\Deplox\\Messages]"),
              std::string::npos);
}

TEST_F(RegistryTest, DeleteRemovesTheKeyWithItsSubkeysOnly) {
    ASSERT_EQ(WriteRegString(LM, "Software\\Korvel\\Plexar\\4.0\\Deep", "v", "1"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "Software\\Korvel\\Plexar", "v", "1"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "Software\\Korvel\\Plexar2", "v", "1"), kSuccess);
    ASSERT_EQ(WriteRegString(LM, "Software\\Korvel", "v", "1"), kSuccess);
    // Deletion ignores case. It removes Plexar with its whole subtree but not Plexar2, which only
    // shares a prefix, nor the parent's values.
    EXPECT_EQ(DeleteRegKey(LM, "SOFTWARE\\korvel\\plexar"), kSuccess);
    EXPECT_FALSE(RegKeyExists(LM, "Software\\Korvel\\Plexar"));
    EXPECT_FALSE(RegKeyExists(LM, "Software\\Korvel\\Plexar\\4.0\\Deep"));
    EXPECT_TRUE(RegKeyExists(LM, "Software\\Korvel\\Plexar2"));
    std::string text;
    EXPECT_EQ(ReadRegString(LM, "Software\\Korvel", "v", text), kSuccess);

    const std::string before = storeText();
    // A second delete, or one under a missing parent, reports kFileNotFound and leaves the text
    // unchanged.
    EXPECT_EQ(DeleteRegKey(LM, "Software\\Korvel\\Plexar"), kFileNotFound);
    EXPECT_EQ(DeleteRegKey(LM, "Software\\Nowhere\\Plexar"), kFileNotFound);
    EXPECT_EQ(storeText(), before);
}

TEST_F(RegistryTest, WritingCreatesTheParentKeys) {
    EXPECT_FALSE(RegKeyExists(LM, "A"));
    ASSERT_EQ(WriteRegBinary(LM, "A\\B\\C", "v", "x"), kSuccess);
    EXPECT_TRUE(RegKeyExists(LM, "A"));
    EXPECT_TRUE(RegKeyExists(LM, "a\\b"));
    EXPECT_TRUE(RegKeyExists(LM, "A\\B\\C"));
    EXPECT_FALSE(RegKeyExists(LM, "A\\B\\C\\D"));
    // A key without values stays after its only subkey is deleted.
    ASSERT_EQ(DeleteRegKey(LM, "A\\B\\C"), kSuccess);
    EXPECT_TRUE(RegKeyExists(LM, "A\\B"));
}

TEST_F(RegistryTest, MalformedStoreIsNeitherReadNorOverwritten) {
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\Korvel]\n"
                                "\"Folder\"=\"/opt/korvel\"\n"
                                "\"Cut\"=\"no end";
    for (const std::string& content :
         {damaged, std::string("not a registry file\n"),
          std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n"),
          // One byte that is not UTF-8 (windows-1251 "Корвел") refuses the whole store.
          std::string("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Korvel]\n"
                      "\"Folder\"=\"/opt/\xCA\xEE\xF0\xE2\xE5\xEB\"\n"),
          std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel]\n"
                      "\"Folder\"=\"/opt/\xCA\xEE\xF0\xE2\xE5\xEB\"\n")}) {
        SCOPED_TRACE(content);
        writeFile(storePath(), content);
        const std::string problem = storeProblem(LM);
        // The five contents are: a string without its end quote, a file without the header, a
        // local machine store with a current user section, a byte that is not UTF-8, and an
        // old-format header. Each makes storeProblem name the file as malformed.
        EXPECT_NE(problem.find(storePath().string() + " is malformed"), std::string::npos)
            << problem;
        const AllResults r = callAll(LM, "Software\\Korvel", "Folder");
        // Every operation on a malformed store is kAccessDenied, and the file is never rewritten.
        EXPECT_EQ(r.rstr, kAccessDenied);
        EXPECT_EQ(r.rint, kAccessDenied);
        EXPECT_EQ(r.rbin, kAccessDenied);
        EXPECT_FALSE(r.exists);
        EXPECT_EQ(r.wstr, kAccessDenied);
        EXPECT_EQ(r.wbin, kAccessDenied);
        EXPECT_EQ(r.del, kAccessDenied);
        EXPECT_EQ(r.str, kUnchanged);
        EXPECT_EQ(readFile(storePath()), content);
    }
    // The other root is not affected.
    EXPECT_EQ(WriteRegString(CU, "K", "v", "x"), kSuccess);
    // A malformed local machine store leaves the current user store free of any problem.
    EXPECT_EQ(storeProblem(CU), "");
}

TEST_F(RegistryTest, StoreThatCannotBeReadOrWrittenIsAccessDenied) {
    // The store file is a folder: it can be neither read nor replaced.
    std::filesystem::create_directory(storePath());
    std::filesystem::create_directory(storePath() / "inside");
    // The store path is a non-empty folder, so it can neither be read nor replaced.
    const AllResults r = callAll(LM, "K", "v");
    EXPECT_EQ(r.rstr, kAccessDenied);
    EXPECT_EQ(r.wstr, kAccessDenied);
    EXPECT_EQ(r.wbin, kAccessDenied);
    EXPECT_EQ(r.del, kAccessDenied);
    EXPECT_EQ(r.str, kUnchanged);

    // The store folder is a file.
    testsupport::TempDir other;
    writeFile(other / "file", "x");
    // UPDATE_REGISTRY_DIR now names a regular file, so the store cannot go inside it.
    testsupport::ScopedEnv env2("UPDATE_REGISTRY_DIR", (other / "file").string());
    EXPECT_EQ(WriteRegString(LM, "K", "v", "x"), kAccessDenied);
    EXPECT_EQ(readFile(other / "file"), "x");
}

TEST_F(RegistryTest, MissingStoreIsEmptyAndCreatedOnFirstWrite) {
    testsupport::ScopedEnv env2("UPDATE_REGISTRY_DIR", (dir / "new" / "folder").string());
    std::string text = kUnchanged;
    // A missing folder and file act as an empty store: not found, and no problem reported.
    EXPECT_EQ(ReadRegString(LM, "K", "v", text), kFileNotFound);
    EXPECT_FALSE(RegKeyExists(LM, "K"));
    EXPECT_EQ(DeleteRegKey(LM, "K"), kFileNotFound);
    EXPECT_EQ(storeProblem(LM), "");
    EXPECT_EQ(WriteRegString(LM, "K", "v", "x"), kSuccess);
    // The first write creates the whole folder chain and HKLM.reg.
    EXPECT_TRUE(std::filesystem::exists(dir / "new" / "folder" / "HKLM.reg"));
}

TEST_F(RegistryTest, StoreFolderFollowsTheEnvironment) {
    {
        testsupport::ScopedEnv env2("UPDATE_REGISTRY_DIR", "/srv/reg");
        // UPDATE_REGISTRY_DIR gets a trailing slash added and is used as given.
        EXPECT_EQ(storeFolder(LM), "/srv/reg/");
        EXPECT_EQ(storeFile(CU), "/srv/reg/HKCU.reg");
    }
    testsupport::ScopedEnv unset("UPDATE_REGISTRY_DIR");
    testsupport::ScopedEnv home("HOME", "/home/admin");
    // Without UPDATE_REGISTRY_DIR, the local machine store lives in a fixed system folder, not
    // under HOME.
    EXPECT_EQ(storeFile(LM), "/var/lib/korvel/registry/HKLM.reg");
    {
        testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg/");
        // "/cfg/" yields "/cfg/korvel", so the trailing slash is not doubled.
        EXPECT_EQ(storeFile(CU), "/cfg/korvel/registry/HKCU.reg");
    }
    testsupport::ScopedEnv noXdg("XDG_CONFIG_HOME");
    // With no XDG_CONFIG_HOME, the current user store falls back to HOME/.config.
    EXPECT_EQ(storeFolder(CU), "/home/admin/.config/korvel/registry/");
}

TEST_F(RegistryTest, PathsAndNamesBeyondTheRegistryLimitsAreInvalidData) {
    // deep(n) builds n components: "Deep" and n − 1 more "\L".
    const auto deep = [](std::size_t levels) {
        std::string path = "Deep";
        for (std::size_t i = 1; i < levels; ++i) {
            path += "\\L";
        }
        return path;
    };
    std::string emoji;
    for (int i = 0; i < 128; ++i) {
        emoji += "😀"; // two UTF-16 units each
    }
    std::string cyrillic;
    for (int i = 0; i < 255; ++i) {
        cyrillic += "ж"; // two bytes, one unit
    }
    struct Case {
        const char* what;
        std::string path;
        std::string name;
        bool kept;
    };
    // Key names are counted in UTF-16 units. 255 Cyrillic letters are 510 bytes but 255 units and
    // pass, while 128 emoji are 256 units and fail. Paths may have 512 levels and value names
    // 16383 characters.
    const Case cases[] = {
        {"512 levels", deep(512), "v", true},
        {"513 levels", deep(513), "v", false},
        {"30,000 levels", deep(30000), "v", false},
        {"key name of 255", "K\\" + std::string(255, 'k'), "v", true},
        {"key name of 256", "K\\" + std::string(256, 'k'), "v", false},
        {"Cyrillic key name of 255", "K\\" + cyrillic, "v", true},
        {"key name of 128 emoji", "K\\" + emoji, "v", false},
        {"value name of 16383", "K", std::string(16383, 'v'), true},
        {"value name of 16384", "K", std::string(16384, 'v'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kept) {
            // Each kept case is deleted again, so the next case starts from the same store.
            EXPECT_EQ(WriteRegString(LM, c.path, c.name, "x"), kSuccess);
            std::string text;
            EXPECT_EQ(ReadRegString(LM, c.path, c.name, text), kSuccess);
            EXPECT_EQ(DeleteRegKey(LM, c.path), kSuccess);
            continue;
        }
        const std::string before = storeText();
        const AllResults r = callAll(LM, c.path, c.name);
        EXPECT_EQ(r.wstr, kInvalidData);
        EXPECT_EQ(r.wbin, kInvalidData);
        EXPECT_EQ(r.rstr, kInvalidData);
        EXPECT_EQ(r.rint, kInvalidData);
        EXPECT_EQ(r.rbin, kInvalidData);
        EXPECT_EQ(r.str, kUnchanged);
        EXPECT_EQ(storeText(), before);
        // When only the value name is too long, delete and exists work on a valid key, so they are
        // not checked.
        if (c.name == "v") { // the key path itself is refused
            EXPECT_EQ(r.del, kInvalidData);
            EXPECT_FALSE(r.exists);
        }
    }
}

// The stores hold credentials. A store the program creates is its owner's alone, in a folder
// only its owner can open, whatever the umask; a folder that exists keeps its mode.
TEST_F(RegistryTest, ANewStoreIsPrivateWhateverTheUmask) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        mode_t umask;
    } cases[] = {{"022", 022}, {"002", 002}, {"000", 000}, {"077", 077}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name / "parent" / "registry";
        testsupport::ScopedEnv place("UPDATE_REGISTRY_DIR", folder.string() + "/");
        const mode_t oldMask = ::umask(c.umask);
        const long written = WriteRegString(CU, "Software", "First", "x");
        ::umask(oldMask);
        ASSERT_EQ(written, kSuccess);
        // Whatever the umask, the new file and its lock get 0600 and the created store folder gets
        // 0700.
        EXPECT_EQ(modeOf(folder / "HKCU.reg"), 0600u);
        EXPECT_EQ(modeOf(folder / "HKCU.reg.lock"), 0600u);
        EXPECT_EQ(modeOf(folder), 0700u);
        // The folders above are the umask's business.
        EXPECT_EQ(modeOf(folder.parent_path()), 0777u & ~c.umask);
    }
    ASSERT_EQ(::chmod(dir.str().c_str(), 0750), 0);
    // A folder that already exists with 0750 keeps that mode after the store is created in it.
    ASSERT_EQ(WriteRegString(LM, "Software", "First", "x"), kSuccess);
    EXPECT_EQ(modeOf(storePath()), 0600u);
    EXPECT_EQ(modeOf(dir.path()), 0750u);
}

// A write replaces the store file, and the replacement is the file the administrator set up:
// his mode, owner and group.
TEST_F(RegistryTest, AReplacedStoreKeepsItsModeOwnerAndGroup) {
    ASSERT_EQ(WriteRegString(LM, "Software", "First", "x"), kSuccess);
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 12345 : ::geteuid();
    const gid_t group = root ? 23456 : ::getegid();
    ASSERT_EQ(::chown(storePath().c_str(), owner, group), 0);
    // Each mode, such as 0660, must survive a write under umask 022, which would have cleared
    // group write on a new file.
    for (const unsigned mode : {0640u, 0644u, 0600u, 0660u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(storePath().c_str(), mode), 0);
        const mode_t oldMask = ::umask(022);
        const long written = WriteRegString(LM, "Software", "Second", std::to_string(mode));
        ::umask(oldMask);
        ASSERT_EQ(written, kSuccess);
        struct stat st {};
        ASSERT_EQ(::stat(storePath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_NE(storeText().find("\"Second\"=\"" + std::to_string(mode) + "\""),
                  std::string::npos)
            << storeText();
    }
}

TEST_F(RegistryTest, StoreThatIsALinkIsWrittenThroughToItsTarget) {
    namespace fs = std::filesystem;
    testsupport::TempDir real;
    putStore("[HKEY_LOCAL_MACHINE\\Software]\n\"Old\"=\"kept\"\n\n");
    fs::rename(storePath(), real / "site.reg");
    // HKLM.reg -> hop (relative) -> the real file (absolute).
    fs::create_symlink(real / "site.reg", dir / "hop");
    // HKLM.reg → hop (relative) → site.reg (absolute) in another folder.
    fs::create_symlink("hop", storePath());
    // HKCU.reg -> a file not there yet, in a relative folder.
    fs::create_symlink(fs::path("..") / real.path().filename() / "user.reg", storePath(CU));

    ASSERT_EQ(WriteRegString(LM, "Software", "New", "written"), kSuccess);
    ASSERT_EQ(WriteRegString(CU, "Software", "User", "x"), kSuccess);
    // The links are still links, so the targets were written and not the links replaced.
    EXPECT_TRUE(fs::is_symlink(storePath()));
    EXPECT_TRUE(fs::is_symlink(dir / "hop"));
    EXPECT_TRUE(fs::is_symlink(storePath(CU)));
    EXPECT_EQ(readFile(real / "site.reg"), "Windows Registry Editor Version 5.00\n\n"
                                           "[HKEY_LOCAL_MACHINE\\Software]\n"
                                           "\"Old\"=\"kept\"\n"
                                           "\"New\"=\"written\"\n\n");
    EXPECT_NE(readFile(real / "user.reg").find("\"User\"=\"x\""), std::string::npos);
    // The lock lies beside the file written, whatever link leads to it.
    EXPECT_TRUE(fs::exists(real / "site.reg.lock"));
    EXPECT_FALSE(fs::exists(dir / "HKLM.reg.lock"));
    std::string text;
    EXPECT_EQ(ReadRegString(LM, "Software", "Old", text), kSuccess);
    EXPECT_EQ(text, "kept");
    // Delete also works through the links, and leaves HKLM.reg a link.
    EXPECT_EQ(DeleteRegKey(LM, "Software"), kSuccess);
    EXPECT_TRUE(fs::is_symlink(storePath()));
    EXPECT_FALSE(RegKeyExists(LM, "Software"));

    // Links that lead round in a circle are an error, and stay as they are.
    fs::create_symlink("loop", dir / "loop");
    fs::remove(storePath());
    fs::create_symlink("loop", storePath());
    // A circle of links refuses the write with kAccessDenied, names HKLM.reg in storeProblem, and
    // leaves the link in place.
    EXPECT_EQ(WriteRegString(LM, "Software", "New", "x"), kAccessDenied);
    EXPECT_NE(storeProblem(LM).find("HKLM.reg"), std::string::npos) << storeProblem(LM);
    EXPECT_TRUE(fs::is_symlink(storePath()));
}
