// update-reg as administrators run it: the built program, with its own store folder.

#include "platform/registry/Registry.h"
#include "platform/text/Utf16.h"
#include "tests/support/LockHolder.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform::registry;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Upper bound that tool() hands to runProgram for each run, so one stuck run cannot hold up the
// whole test binary.
constexpr std::chrono::seconds kTimeLimit{120};

// What the tests check after a run. The status is the exit code, or 128 plus the signal number
// when a signal ended the process, so it can be compared directly with the 0, 1 and 2 the tool
// exits with.
struct ToolRun {
    int status = -1; // exit status
    std::string out;
    std::string err;
};

// Each test gets a fresh, empty store folder and a separate working folder. The in-process
// registry reads and the spawned tool both resolve the store through UPDATE_REGISTRY_DIR, so tests
// can write with one and check with the other.
class UpdateRegTest : public ::testing::Test {
protected:
    // Store folder for the tool; store() looks here for HKLM.reg and HKCU.reg.
    testsupport::TempDir dir;
    // Working directory for every run and home of the input and output .reg files, kept apart from
    // the store folder so exported files never mix with store files.
    testsupport::TempDir files;
    // Declared after dir because members are built in declaration order and this needs dir.str();
    // moving it above dir would read an unconstructed member.
    testsupport::ScopedEnv env{"UPDATE_REGISTRY_DIR", dir.str()};

    // Runs the tool with input as its standard input; a tool that hangs is stopped rather than
    // the whole test.
    ToolRun tool(const std::vector<std::string>& args, const std::string& input = "") const {
        testsupport::ProgramStreams streams;
        streams.input = input;
        streams.timeLimit = kTimeLimit;
        const testsupport::ProgramOutcome outcome = testsupport::runProgram(
            testsupport::builtProgram("update-reg"), args, files.path(), streams);
        ToolRun run;
        // For example, a run ended by signal 9 reports 137, which can never match the 0, 1 or 2
        // the tests expect.
        run.status = outcome.signal == 0 ? outcome.status : 128 + outcome.signal;
        run.out = outcome.out;
        run.err = outcome.err;
        return run;
    }

    // Runs a command that must succeed.
    std::string ok(const std::vector<std::string>& args) const {
        const ToolRun run = tool(args);
        // Success means exit status 0 and nothing at all on standard error; the message is printed
        // if the status check fails.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run.out;
    }

    // Returns the raw store file, or the marker "<no store>" when the file was never created.
    // Tests compare snapshots taken before and after a failing command to prove it wrote nothing.
    std::string store(const char* name = "HKLM.reg") const {
        return std::filesystem::exists(dir / name) ? readFile(dir / name) : "<no store>";
    }
};

} // namespace

TEST_F(UpdateRegTest, AddThenQueryShowsValuesAsRegDoes) {
    const std::string key = "HKLM\\Software\\Korvel\\Catalex";
    // Keys are created as needed along the path, so no separate key creation is required before
    // adding values.
    ok({"add", key, "--value", "Folder", "--data", "/opt/catalex"});
    ok({"add", key, "--default", "--data", "по умолчанию"});
    ok({"add", key, "--value=Expand", "--type", "REG_EXPAND_SZ", "--data", "%HOME%/x"});
    // The C++ literal passes a backslash followed by 0 as two characters; the tool treats that
    // pair as the separator between multi-string items.
    ok({"add", key, "--value", "Items", "--type", "reg_multi_sz", "--data", "one\\0два"});
    ok({"add", key, "--value", "Count", "--type", "REG_DWORD", "--data", "0x1F"});
    ok({"add", key, "--value", "Decimal", "--type", "REG_DWORD", "--data", "4294967295"});
    ok({"add", key, "--value", "Bytes", "--type", "REG_BINARY", "--data", "0a,ff,01"});
    ok({"add", key, "--value", "Packed", "--type", "REG_BINARY", "--data", "00AB"});
    ok({"add", key + "\\Sub"});
    // The query uses a different spelling and case than the add, yet finds the key. Output shows
    // the key as first stored and the root in its long form. DWORDs print as lowercase hex (0x1F
    // becomes 0x1f, 4294967295 becomes 0xffffffff). Binary data given as a comma list or packed
    // prints as uppercase hex pairs. A subkey is listed by its path after the values.
    EXPECT_EQ(ok({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\KORVEL\\catalex"}),
              "HKEY_LOCAL_MACHINE\\Software\\Korvel\\Catalex\n"
              "    Folder    REG_SZ    /opt/catalex\n"
              "    (Default)    REG_SZ    по умолчанию\n"
              "    Expand    REG_EXPAND_SZ    %HOME%/x\n"
              "    Items    REG_MULTI_SZ    one\\0два\n"
              "    Count    REG_DWORD    0x1f\n"
              "    Decimal    REG_DWORD    0xffffffff\n"
              "    Bytes    REG_BINARY    0AFF01\n"
              "    Packed    REG_BINARY    00AB\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\Software\\Korvel\\Catalex\\Sub\n");
    // The value name is matched case-insensitively, so count finds Count.
    EXPECT_EQ(ok({"query", key, "--value", "count"}),
              "HKEY_LOCAL_MACHINE\\Software\\Korvel\\Catalex\n"
              "    Count    REG_DWORD    0x1f\n");
    // A recursive query prints every key beneath the start, including keys with no values, each
    // block followed by a blank line.
    EXPECT_EQ(ok({"query", "HKLM\\Software", "--recursive"}),
              "HKEY_LOCAL_MACHINE\\Software\n\n"
              "HKEY_LOCAL_MACHINE\\Software\\Korvel\n\n"
              "HKEY_LOCAL_MACHINE\\Software\\Korvel\\Catalex\n"
              "    Folder    REG_SZ    /opt/catalex\n"
              "    (Default)    REG_SZ    по умолчанию\n"
              "    Expand    REG_EXPAND_SZ    %HOME%/x\n"
              "    Items    REG_MULTI_SZ    one\\0два\n"
              "    Count    REG_DWORD    0x1f\n"
              "    Decimal    REG_DWORD    0xffffffff\n"
              "    Bytes    REG_BINARY    0AFF01\n"
              "    Packed    REG_BINARY    00AB\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\Software\\Korvel\\Catalex\\Sub\n\n");

    // The program's own reads see what the tool wrote.
    std::string text;
    EXPECT_EQ(ReadRegString(Root::LocalMachine, "Software\\Korvel\\Catalex", "Items", text), 0);
    // The length is given because the literal holds a NUL. Three bytes of "one", the separator,
    // and six UTF-8 bytes for the second item make 10.
    EXPECT_EQ(text, std::string("one\0два", 10));
    std::int32_t n = 0;
    EXPECT_EQ(ReadRegInteger(Root::LocalMachine, "Software\\Korvel\\Catalex", "Decimal", n), 0);
    // The stored 0xffffffff reads back through a signed 32-bit integer as -1.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(ReadRegBinary(Root::LocalMachine, "Software\\Korvel\\Catalex", "Packed", text), 0);
    EXPECT_EQ(text, std::string(1, '\0')); // the bytes without the last one
}

TEST_F(UpdateRegTest, DeleteRemovesValuesAndKeys) {
    // Value and key names here are later deleted using different case, so deletion matches
    // case-insensitively.
    ok({"add", "HKCU\\Software\\Korvel\\Deplox\\Messages", "--value", "ExecProcMessageError",
        "--data", "failed"});
    // With no --data the value is an empty REG_SZ, shown below as nothing after the type.
    ok({"add", "HKCU\\Software\\Korvel\\Deplox\\Messages", "--value", "Other"});
    ok({"delete", "HKEY_CURRENT_USER\\software\\korvel\\deplox\\messages", "--value",
        "execprocmessageerror"});
    EXPECT_EQ(ok({"query", "HKCU\\Software\\Korvel\\Deplox\\Messages"}),
              "HKEY_CURRENT_USER\\Software\\Korvel\\Deplox\\Messages\n"
              "    Other    REG_SZ    \n\n");
    // Deleting Deplox also removes its Messages subkey, but its parent Korvel stays.
    ok({"delete", "HKCU\\Software\\Korvel\\Deplox"});
    EXPECT_FALSE(RegKeyExists(Root::CurrentUser, "Software\\Korvel\\Deplox"));
    EXPECT_TRUE(RegKeyExists(Root::CurrentUser, "Software\\Korvel"));
    EXPECT_EQ(store(), "<no store>"); // HKCU only
}

TEST_F(UpdateRegTest, ImportsAUtf16RegeditFileWithContinuationsAndDeletions) {
    // Old has a subkey, so the [-...Old] section below must remove the whole subtree, not just an
    // empty key.
    ok({"add", "HKLM\\SOFTWARE\\Korvel\\Old\\Deep", "--value", "x"});
    // Kept is not named in the file and must survive, so an import merges into the key rather than
    // replacing it. Obsolete is removed by its =- line.
    ok({"add", "HKLM\\SOFTWARE\\Korvel\\Catalex\\4.0", "--value", "Obsolete", "--data", "1"});
    ok({"add", "HKLM\\SOFTWARE\\Korvel\\Catalex\\4.0", "--value", "Kept", "--data", "yes"});
    const std::string regedit =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; Catalex settings\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvel\\Catalex\\4.0]\r\n"
        "\"InstallDir\"=\"C:\\\\Program Files\\\\Korvel\\\\Каталекс\"\r\n"
        "\"Obsolete\"=-\r\n"
        "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
        "  16,17,18,19\r\n"
        "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
        "\"Timeout\"=dword:0000003c\r\n"
        "\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvel\\Old]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Korvel\\Plexar]\r\n"
        "@=\"user\"\r\n"
        "\r\n";
    // FF FE is the UTF-16 little-endian byte order mark, so the tool must detect the encoding and
    // convert the whole file before parsing.
    writeFile(files / "site.reg", "\xFF\xFE" + platform::text::utf8ToUtf16le(regedit));
    ok({"import", (files / "site.reg").string()});

    const Root lm = Root::LocalMachine;
    const std::string k = "SOFTWARE\\Korvel\\Catalex\\4.0";
    std::string text;
    EXPECT_EQ(ReadRegString(lm, k, "InstallDir", text), 0);
    // Doubled backslashes in the quoted .reg string come back as single ones.
    EXPECT_EQ(text, "C:\\Program Files\\Korvel\\Каталекс");
    EXPECT_EQ(ReadRegString(lm, k, "Obsolete", text), kFileNotFound);
    EXPECT_EQ(ReadRegString(lm, k, "Kept", text), 0);
    EXPECT_EQ(text, "yes");
    EXPECT_EQ(ReadRegString(lm, k, "Path", text), 0);
    // hex(2) data is UTF-16LE with a terminating zero; the string read does not include that
    // terminator.
    EXPECT_EQ(text, "%TEMP%");
    EXPECT_EQ(ReadRegBinary(lm, k, "Blob", text), 0);
    // The Blob line and its continuation hold 26 bytes. As with Packed in the first test,
    // ReadRegBinary yields all but the last byte, giving 25.
    EXPECT_EQ(text.size(), 25u);
    EXPECT_EQ(text.substr(0, 3), std::string("\0\1\2", 3));
    std::int32_t n = 0;
    EXPECT_EQ(ReadRegInteger(lm, k, "Timeout", n), 0);
    // dword:0000003c is hexadecimal, so 0x3c reads back as 60.
    EXPECT_EQ(n, 60);
    EXPECT_FALSE(RegKeyExists(lm, "SOFTWARE\\Korvel\\Old"));
    EXPECT_EQ(ReadRegString(Root::CurrentUser, "Software\\Korvel\\Plexar", "", text), 0);
    EXPECT_EQ(text, "user");
}

TEST_F(UpdateRegTest, MalformedImportChangesNothing) {
    ok({"add", "HKLM\\Software\\A", "--value", "v", "--data", "before"});
    // Snapshot of HKLM.reg, taken so each bad import can be shown to leave it byte for byte as it
    // was.
    const std::string before = store();
    // The first section is fine; the error is further down.
    for (const std::string& bad :
         {std::string("\"n\"=dword:xyz"),
          // text data that is not whole UTF-16 is not made so
          std::string("\"n\"=hex(7):61,00,62"), std::string("\"n\"=hex(1):3d,d8,00,00")}) {
        // Names the failing input in any assertion message from this loop iteration.
        SCOPED_TRACE(bad);
        writeFile(files / "bad.reg", "Windows Registry Editor Version 5.00\n\n"
                                     "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
                                     "\"v\"=\"after\"\n\n"
                                     "[HKEY_CURRENT_USER\\Software\\B]\n" +
                                         bad + "\n");
        const ToolRun run = tool({"import", (files / "bad.reg").string()});
        // Status 2 marks unusable input. The HKLM section written earlier in the file must not
        // have been applied, and the HKCU store must not even be created.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("bad.reg: line 7:"), std::string::npos) << run.err;
        EXPECT_EQ(store(), before);
        EXPECT_EQ(store("HKCU.reg"), "<no store>");
    }
}

TEST_F(UpdateRegTest, ImportInWindows1251IsRefusedUnlessHeadedRegedit4) {
    // These bytes are not valid UTF-8. The test expects them to be read as the single-byte
    // Windows-1251 encoding only under the older header.
    const std::string body = "[HKEY_CURRENT_USER\\Software\\\xCA\xEE\xF0\xE2\xE5\xEB]\n"
                             "\"\xC8\xEC\xFF\"=\"\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\"\n";
    writeFile(files / "new.reg", "Windows Registry Editor Version 5.00\n\n" + body);
    const ToolRun run = tool({"import", (files / "new.reg").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("new.reg: line 3: not UTF-8 text"), std::string::npos) << run.err;
    EXPECT_EQ(store("HKCU.reg"), "<no store>");

    writeFile(files / "old.reg", "REGEDIT4\n\n" + body);
    ok({"import", (files / "old.reg").string()});
    std::string text;
    // After the REGEDIT4 import the names and data are stored as UTF-8 and can be looked up with
    // ordinary UTF-8 strings.
    EXPECT_EQ(ReadRegString(Root::CurrentUser, "Software\\Корвел", "Имя", text), 0);
    EXPECT_EQ(text, "значение");
}

TEST_F(UpdateRegTest, ExportThenImportRestoresTheKey) {
    const std::string key = "HKLM\\Software\\Korvel\\Plexar";
    // Quotes and a backslash in the data must be escaped on export and unescaped on import for the
    // round trip to match.
    ok({"add", key + "\\4.0", "--value", "Quoted", "--data", "say \"hi\" \\ bye"});
    ok({"add", key + "\\4.0", "--value", "Lines", "--type", "REG_MULTI_SZ", "--data", "a\\0b"});
    ok({"add", key + "\\4.0\\Empty"});
    // 600 hex digits make 300 bytes of binary data.
    ok({"add", key, "--value", "Blob", "--type", "REG_BINARY", "--data", std::string(600, 'e')});
    ok({"add", "HKLM\\Software\\Other", "--value", "x"});
    // Full recursive listing kept so the restored key can be compared with it exactly.
    const std::string before = ok({"query", key, "--recursive"});

    const std::string file = (files / "plexar.reg").string();
    // The key is given in lowercase, yet the file heading uses the stored spelling and the long
    // root name. Checking rfind at position 0 tests that the file starts with that text.
    ok({"export", "hklm\\software\\korvel\\plexar", file});
    EXPECT_EQ(readFile(file).rfind("Windows Registry Editor Version 5.00\n\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Korvel\\Plexar]\n",
                                   0),
              0u)
        << readFile(file);
    // Only the named key and its subkeys are exported; the sibling Other must not appear.
    EXPECT_EQ(readFile(file).find("Other"), std::string::npos);

    ok({"delete", key});
    // A missing key is a failure (status 1), which confirms the delete took effect before the
    // import.
    EXPECT_EQ(tool({"query", key}).status, 1);
    ok({"import", file});
    EXPECT_EQ(ok({"query", key, "--recursive"}), before);
    // Importing the file only adds back what it names; the untouched sibling is still there.
    EXPECT_TRUE(RegKeyExists(Root::LocalMachine, "Software\\Other"));

    // The whole root exports as the store holds it.
    ok({"export", "HKEY_LOCAL_MACHINE", (files / "all.reg").string()});
    // Exporting a whole root gives a file identical to the store file, so the store itself is kept
    // in the same regedit text format.
    EXPECT_EQ(readFile(files / "all.reg"), store());
}

// Bad usage (2, with the pointer to --help), input that cannot be used (2) and failures (1).
TEST_F(UpdateRegTest, ErrorsExitWithTheirStatusAndAMessage) {
    ok({"add", "HKLM\\Software\\A", "--value", "v", "--data", "x"});
    const std::string before = store();
    // Usage: status 2 and the pointer to --help; Input: status 2 alone; Failure: status 1.
    enum Kind { Usage, Input, Failure };
    struct Case {
        std::vector<std::string> args;
        std::string message;
        Kind kind;
    };
    // This path lies in a folder that does not exist, so both reading and writing it fail with "No
    // such file or directory".
    const std::string f = (files / "nowhere" / "x.reg").string();
    const std::string a = "HKLM\\Software\\A";
    const std::vector<std::string> addV = {"add", a, "--value", "v"};
    // Takes the base arguments by value, so each case gets its own copy with the extra options
    // appended.
    const auto with = [&](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The key with a tab and an escape character must be echoed with those shown as \t and \x1B.
    // REG_DWORD accepts 0 to 4294967295 and rejects a minus sign or missing data. REG_QWORD
    // rejects anything past 64 bits, whether written in decimal or hex.
    const Case cases[] = {
        {{}, "no command given", Usage},
        {{"frobnicate", "HKLM\\A"}, "unknown command 'frobnicate'", Usage},
        {{"query"}, "'query' takes 1 argument, 0 given", Usage},
        {{"export", a}, "'export' takes 2 arguments, 1 given", Usage},
        {{"query", a, "--bogus"}, "unknown option '--bogus'", Usage},
        {{"query", a, "--bogus=1"}, "unknown option '--bogus'", Usage},
        {{"query", a, "-x"}, "unknown option '-x'", Usage},
        {{"query", a, "--type", "REG_SZ"}, "not valid for 'query'", Usage},
        {{"add", a, "--value"}, "'--value' needs an argument", Usage},
        {{"add", a, "--value", "a", "--default"}, "not both", Usage},
        {{"query", a, "--value", "a", "--value", "b"}, "'--value' is given twice", Usage},
        {{"add", a, "--recursive=yes"}, "'--recursive' takes no argument", Usage},
        {{"add", a, "--data", "x"}, "need --value NAME or --default", Usage},
        {{"query", "HKCR\\.txt"}, "invalid key 'HKCR\\.txt'", Input},
        {{"query", "Software\\A"}, "it must start with HKLM", Input},
        {{"add", "HKCR\\A\tB\x1b"}, "invalid key 'HKCR\\A\\tB\\x1B'", Input},
        {{"add", "HKLM"}, "'HKLM' is a root key", Input},
        {{"delete", "HKLM\\"}, "is a root key", Input},
        {with(addV, {"--type", "REG_LINK"}), "unknown value type 'REG_LINK'", Input},
        {with(addV, {"--type", "REG_DWORD", "--data", "12a"}), "bad REG_DWORD data '12a'", Input},
        {with(addV, {"--type", "REG_DWORD", "--data", "4294967296"}),
         "give a number from 0 to 4294967295", Input},
        {with(addV, {"--type", "REG_DWORD", "--data", "-1"}), "bad REG_DWORD data", Input},
        {with(addV, {"--type", "REG_DWORD"}), "bad REG_DWORD", Input},
        {with(addV, {"--type", "REG_QWORD", "--data", "18446744073709551616"}),
         "bad REG_QWORD data", Input},
        {with(addV, {"--type", "REG_QWORD", "--data", "0x10000000000000000"}), "bad REG_QWORD data",
         Input},
        {with(addV, {"--type", "REG_BINARY", "--data", "abc"}), "bad REG_BINARY data 'abc'", Input},
        {with(addV, {"--type", "REG_BINARY", "--data", "0a,f"}), "bad REG_BINARY data '0a,f'",
         Input},
        {with(addV, {"--type", "REG_BINARY", "--data", "0g"}), "bad REG_BINARY data", Input},
        {with(addV, {"--type", "REG_BINARY", "--data", "01,"}), "bad REG_BINARY data", Input},
        {with(addV, {"--type", "REG_MULTI_SZ", "--data", "a\\0\\0b"}), "an empty item", Input},
        {with(addV, {"--data", "\xC0\xAF"}), "must be UTF-8", Input},
        {{"import", f}, "cannot read " + f + ": No such file or directory", Input},
        {{"import", files.str()}, "cannot read " + files.str() + ": not a regular file", Input},
        {{"query", "HKLM\\Software\\Missing"}, "key not found: HKLM\\Software\\Missing", Failure},
        {{"query", a, "--value", "w"}, "value not found: w in", Failure},
        {{"delete", "HKLM\\Software\\Missing"}, "key not found", Failure},
        {{"delete", a, "--value", "w"}, "value not found: w", Failure},
        {{"delete", a, "--default"}, "value not found: (Default)", Failure},
        {{"export", "HKLM\\Software\\Missing", (files / "x.reg").string()},
         "key not found",
         Failure},
        {{"export", a, f}, "cannot write " + f + ": No such file or directory", Failure},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& arg : c.args) {
            shown += " " + arg;
        }
        // Rebuilds the command line so a failing case names the exact arguments it ran.
        SCOPED_TRACE("update-reg" + shown);
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.status, c.kind == Failure ? 1 : 2);
        // Every message starts with the program name, and nothing is written to standard output on
        // any error.
        EXPECT_EQ(run.err.rfind("update-reg: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The hint appears exactly when the kind is Usage, and is absent for Input and Failure.
        EXPECT_EQ(run.err.find("\nTry 'update-reg --help'.\n") != std::string::npos,
                  c.kind == Usage)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    // None of the failing commands, including the failed export, may create or change a store or
    // an output file.
    EXPECT_EQ(store(), before);
    EXPECT_EQ(store("HKCU.reg"), "<no store>");
    EXPECT_FALSE(std::filesystem::exists(files / "x.reg"));
}

TEST_F(UpdateRegTest, QueryShowsControlCharactersEscapedAndQwordsAsNumbers) {
    // A tab and an escape sequence in a value name and its data, a line break in a multi-string.
    writeFile(files / "odd.reg", "Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_CURRENT_USER\\Software\\Odd]\n"
                                 "\"a\tb\"=\"x\x1b[2Jy\"\n"
                                 "\"m\"=hex(7):61,00,0a,00,62,00,00,00,00,00\n"
                                 "\"c1\"=\"\xc2\x9b"
                                 "1m\"\n"
                                 "\"big\"=hex(b):ff,ff,ff,ff,ff,ff,ff,ff\n");
    ok({"import", (files / "odd.reg").string()});
    ok({"add", "HKCU\\Software\\Odd", "--value", "q", "--type", "reg_qword", "--data",
        "0x1122334455667788"});
    ok({"add", "HKCU\\Software\\Odd", "--value", "d", "--type", "REG_QWORD", "--data", "10"});
    EXPECT_EQ(ok({"query", "HKCU\\Software\\Odd"}), "HKEY_CURRENT_USER\\Software\\Odd\n"
                                                    "    a\\tb    REG_SZ    x\\x1B[2Jy\n"
                                                    "    m    REG_MULTI_SZ    a\\nb\n"
                                                    "    c1    REG_SZ    \\u009B1m\n"
                                                    "    big    REG_QWORD    0xffffffffffffffff\n"
                                                    "    q    REG_QWORD    0x1122334455667788\n"
                                                    "    d    REG_QWORD    0xa\n\n");
    // The store keeps the data as it was given.
    std::string text;
    EXPECT_EQ(ReadRegString(Root::CurrentUser, "Software\\Odd", "a\tb", text), 0);
    EXPECT_EQ(text, "x\x1b[2Jy");
    // The QWORD is stored little-endian, so 0x1122334455667788 appears with its bytes in reverse
    // order, 88 first.
    EXPECT_NE(store("HKCU.reg").find("\"q\"=hex(b):88,77,66,55,44,33,22,11\n"), std::string::npos)
        << store("HKCU.reg");
}

TEST_F(UpdateRegTest, DashIsStandardInputOrOutputAndDoubleDashEndsTheOptions) {
    const std::string file = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\In]\n"
                             "\"-v\"=\"from standard input\"\n";
    // An import file name of - means the file is read from standard input.
    EXPECT_EQ(tool({"import", "-"}, file).status, 0);
    // The attached --value=-v form lets a value name start with a dash, and -- ends the options
    // before the key.
    EXPECT_EQ(ok({"query", "--value=-v", "--", "HKLM\\Software\\In"}),
              "HKEY_LOCAL_MACHINE\\Software\\In\n"
              "    -v    REG_SZ    from standard input\n");
    // Exporting to - writes to standard output. The exported block ends with one more blank line
    // than the input.
    EXPECT_EQ(ok({"export", "HKLM\\Software\\In", "-"}), file + "\n");
    // Options may come before or after the key; -1 is taken as the argument of --data, not as an
    // option.
    ok({"add", "--data", "-1", "HKLM\\Software\\In", "--value", "-w", "--type=REG_EXPAND_SZ"});
    EXPECT_EQ(ok({"query", "HKLM\\Software\\In", "--value", "-w"}),
              "HKEY_LOCAL_MACHINE\\Software\\In\n    -w    REG_EXPAND_SZ    -1\n")
        << "nothing after the command is taken for an option's argument by mistake";
    const ToolRun bad = tool({"import", "-"}, "Windows Registry Editor Version 5.00\n\nx\n");
    EXPECT_EQ(bad.status, 2);
    // Errors in input read from standard input are reported under the name "standard input" with
    // the line number.
    EXPECT_NE(bad.err.find("update-reg: standard input: line 3:"), std::string::npos) << bad.err;
    // After "--" an option is an operand.
    const ToolRun after = tool({"query", "--", "HKLM\\Software\\In", "--recursive"});
    EXPECT_EQ(after.status, 2);
    EXPECT_NE(after.err.find("'query' takes 1 argument, 2 given"), std::string::npos) << after.err;
}

TEST_F(UpdateRegTest, ImportTouchingARefusedStoreChangesNeitherStore) {
    ok({"add", "HKLM\\Software\\A", "--value", "v", "--data", "before"});
    const std::string before = store();
    // A corrupt HKCU store, so an import that touches both roots hits a store it cannot load.
    writeFile(dir / "HKCU.reg", "garbage\n");
    writeFile(files / "both.reg", "Windows Registry Editor Version 5.00\n\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"v\"=\"after\"\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\B]\n\"w\"=\"x\"\n");
    const ToolRun run = tool({"import", (files / "both.reg").string()});
    // Status 1: the input file itself was fine. The HKLM section, which comes first, must not be
    // applied either, and the corrupt file is left as found.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("HKCU.reg is malformed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    EXPECT_EQ(store(), before);
    EXPECT_EQ(store("HKCU.reg"), "garbage\n");
}

TEST_F(UpdateRegTest, MalformedStoreIsReportedAndKept) {
    writeFile(dir / "HKLM.reg", "garbage\n");
    // A read and a write against the corrupt store must both fail without rewriting it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"query", "HKLM\\A"},
          std::vector<std::string>{"add", "HKLM\\A", "--value", "v"}}) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("is malformed"), std::string::npos) << run.err;
        // The error names the line of the store where parsing failed.
        EXPECT_NE(run.err.find("line 1"), std::string::npos) << run.err;
    }
    EXPECT_EQ(readFile(dir / "HKLM.reg"), "garbage\n");
}

TEST_F(UpdateRegTest, HelpDescribesTheCommands) {
    const ToolRun run = tool({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"query", "add", "delete", "import", "export", "--recursive",
                             "REG_MULTI_SZ", "UPDATE_REGISTRY_DIR"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    // -h after a command still shows help and exits with 0.
    EXPECT_EQ(tool({"query", "-h"}).status, 0);
}

TEST_F(UpdateRegTest, KeysAndNamesBeyondTheRegistryLimitsAreRefused) {
    // Software plus 29999 repeats of \L gives a key 30000 levels below the root, matching the
    // message expected below.
    std::string deep = "HKLM\\Software";
    for (int i = 1; i < 30000; ++i) {
        deep += "\\L";
    }
    const std::string h = "Windows Registry Editor Version 5.00\n\n";
    writeFile(files / "deep.reg",
              h + "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"v\"=\"x\"\n\n[" + deep + "]\n");
    writeFile(files / "name.reg",
              h + "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"" + std::string(16384, 'n') + "\"=\"x\"\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"add", deep}, "it is 30000 levels deep; a key lies at most 512 levels below its root"},
        {{"add", "HKLM\\Software\\" + std::string(256, 'k')}, "a key name is 256 characters"},
        {{"add", "HKLM\\Software\\A", "--value", std::string(16384, 'n')},
         "the value name is 16384 characters long; the longest is 16383"},
        {{"import", (files / "deep.reg").string()}, "deep.reg: line 6: invalid key: it is 30000"},
        {{"import", (files / "name.reg").string()}, "name.reg: line 4: invalid value name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A long key or name is not repeated whole in the message.
        EXPECT_LT(run.err.size(), 300u) << run.err;
    }
    EXPECT_EQ(store(), "<no store>");
}

TEST_F(UpdateRegTest, ImportReadsOnlyRegularFilesOfASaneSize) {
    // A FIFO with no writer, like /dev/zero, is not a regular file and must be refused by type,
    // not read.
    ASSERT_EQ(mkfifo((files / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(files / "folder");
    {
        // A sparse file one byte larger than the limit.
        std::ofstream big(files / "big.reg", std::ios::binary);
    }
    // 64 * 1024 * 1024 + 1 is 67108865 bytes. resize_file extends the empty file without writing
    // data, so the test stays cheap while the tool must refuse the file by its size.
    std::filesystem::resize_file(files / "big.reg", 64 * 1024 * 1024 + 1);
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {(files / "pipe").string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {(files / "folder").string(), "not a regular file"},
        {(files / "big.reg").string(), "larger than 64 MiB"},
        {(files / "missing.reg").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = tool({"import", c.file});
        // Every unreadable file is an input problem (status 2) with the file name and reason in
        // the message.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("cannot read " + c.file + ": " + c.message), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(store(), "<no store>");
}

TEST_F(UpdateRegTest, HeldLockIsWaitedForThenGivenUpWithAMessage) {
    ok({"add", "HKLM\\Software\\A", "--value", "v", "--data", "before"});
    const std::string before = store();
    const std::string lockFile = (dir / "HKLM.reg.lock").string();
    // Lock wait of 0.3 seconds for runs started in this test.
    testsupport::ScopedEnv timeout("UPDATE_REGISTRY_LOCK_TIMEOUT", "0.3");
    // Holds the lock file beside HKLM.reg for the rest of the test, so every HKLM command started
    // below finds the lock taken.
    testsupport::LockHolder holder(lockFile);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", "HKLM\\Software\\A", "--value", "v", "--data", "after"},
          std::vector<std::string>{"query", "HKLM\\Software\\A"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = tool(args);
        EXPECT_EQ(run.status, 1);
        // The whole of standard error is this single line. When standard error is not a terminal
        // there is no earlier notice that the tool is waiting.
        EXPECT_EQ(run.err, "update-reg: registry store: the lock file " + lockFile +
                               " is held by another process; gave up waiting after 0.3 s\n");
    }
    EXPECT_EQ(store(), before);

    // On a terminal the wait is announced first.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    testsupport::ProgramStreams streams;
    streams.output = "/dev/null";
    streams.errors = terminal;
    streams.timeLimit = kTimeLimit;
    const testsupport::ProgramOutcome outcome =
        testsupport::runProgram(testsupport::builtProgram("update-reg"),
                                {"query", "HKLM\\Software\\A"}, files.path() / "terminal", streams);
    std::string shown;
    char buffer[4096];
    // Reads from the master until the final message arrives. The loop also ends when read returns
    // 0 or an error once the slave side is closed, so it does not spin forever.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(n));
        if (shown.find("gave up") != std::string::npos) {
            break;
        }
    }
    close(master);
    // With standard error on a terminal the run still fails with status 1 and is not killed.
    EXPECT_TRUE(outcome.signal == 0 && outcome.status == 1)
        << outcome.status << " signal " << outcome.signal;
    EXPECT_NE(shown.find("registry store: waiting up to 0.3 s for the lock file " + lockFile +
                         ", which another process holds"),
              std::string::npos)
        << shown;
    // The waiting notice must come before the give-up message.
    EXPECT_LT(shown.find("waiting"), shown.find("gave up")) << shown;
}
