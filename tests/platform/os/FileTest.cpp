/*
 * Tests readWholeFile, replaceWholeFile and followLinks on real files in temporary folders. Reads
 * must return the bytes exactly and report failures through FileError, which carries the errno and
 * whether opening failed. Replacing a regular file must keep its mode, owner and group and leave
 * no temporary file beside it. A user who cannot keep the old group must not inherit that group's
 * rights. Devices and FIFOs are written into rather than replaced, and a bare name resolves in the
 * current folder.
 */
#include "platform/os/File.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TEST(ReadWholeFile, GivesTheBytesOrSaysWhyNot) {
    testsupport::TempDir dir;
    // The explicit length of 5 keeps the zero byte, a high byte and CR LF. A read that stopped at
    // zero or translated line ends would fail here.
    const std::string bytes("a\0\xFF\r\n", 5);
    testsupport::writeFile(dir / "f", bytes);
    EXPECT_EQ(platform::os::readWholeFile((dir / "f").string()), bytes);

    // The registry store counts a missing file as an empty store: it needs to tell that case.
    try {
        platform::os::readWholeFile((dir / "missing").string());
        ADD_FAILURE() << "a missing file was read";
    } catch (const platform::os::FileError& e) {
        EXPECT_TRUE(e.opening());
        EXPECT_EQ(e.error(), ENOENT);
    }
    try {
        platform::os::readWholeFile(dir.str());
        ADD_FAILURE() << "a folder was read";
    } catch (const platform::os::FileError& e) {
        // A folder opens but cannot be read (EISDIR), so it must never look like the missing-file
        // case above.
        EXPECT_FALSE(e.opening() && e.error() == ENOENT);
        EXPECT_EQ(e.error(), EISDIR);
    }
}

TEST(ReplaceWholeFile, WritesIntoADeviceOrPipeInsteadOfReplacingIt) {
    struct stat before {};
    // /dev/full accepts the open but fails each write with ENOSPC. That error must come back, and
    // the node must stay the same character device, which a rename over it would break.
    ASSERT_EQ(::stat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    try {
        platform::os::replaceWholeFile("/dev/full", "x");
        FAIL() << "writing to /dev/full succeeded";
    } catch (const platform::os::FileError& error) {
        EXPECT_EQ(error.error(), ENOSPC);
    }
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);

    testsupport::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO blocks until the other end opens, so the reader runs in a forked child. It
    // exits 0 for the exact text, 1 for other text and 2 on an exception.
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        std::string bytes;
        try {
            bytes = platform::os::readWholeFile(fifo);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(bytes == "through the pipe" ? 0 : 1);
    }
    platform::os::replaceWholeFile(fifo, "through the pipe");
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat node {};
    ASSERT_EQ(::stat(fifo.c_str(), &node), 0);
    // Still a FIFO afterwards, so it was written into, not renamed over.
    EXPECT_TRUE(S_ISFIFO(node.st_mode));
}

namespace {

// The permission bits and owner of a file, as stat gives them.
struct Node {
    unsigned mode;
    uid_t uid;
    gid_t gid;
};

Node nodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The 07777 mask keeps the permission bits plus set-user-id, set-group-id and sticky, and
    // drops the file type.
    return {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// No temporary file is left beside the file replaced.
bool onlyFileIn(const testsupport::TempDir& dir, const std::string& name) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A one-name list also fails when the replaced file itself is gone.
    return names == std::vector<std::string>{name};
}

// Sets the umask for the life of the object.
class ScopedUmask {
public:
    // umask returns the previous mask, which the destructor puts back. With copying deleted, it is
    // restored only once.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

} // namespace

TEST(ReplaceWholeFile, KeepsTheModeOwnerAndGroupOfTheFileItReplaces) {
    // Root can give the file away; anyone else keeps his own ids, which must not change either.
    const bool root = ::geteuid() == 0;
    // As root the file is given other ids, so finding them afterwards proves owner and group were
    // copied. Others can only chown to their own ids.
    const uid_t owner = root ? 12345 : ::geteuid();
    const gid_t group = root ? 23456 : ::getegid();
    // The modes include read-only ones, a set-user-id one and a set-group-id one. Each must
    // survive unchanged even though 0600 is passed for new files.
    for (const unsigned mode : {0600u, 0644u, 0640u, 0755u, 0444u, 0400u, 04755u, 02750u}) {
        SCOPED_TRACE(mode);
        testsupport::TempDir dir;
        const std::string path = (dir / "site.ini").string();
        testsupport::writeFile(path, "old");
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);

        // The file exists, so the 0600 argument must not apply and `after.mode` must equal the old
        // mode.
        platform::os::replaceWholeFile(path, "new", 0600);

        EXPECT_EQ(testsupport::readFile(path), "new");
        const Node after = nodeOf(path);
        EXPECT_EQ(after.mode, mode);
        EXPECT_EQ(after.uid, owner);
        EXPECT_EQ(after.gid, group);
        EXPECT_TRUE(onlyFileIn(dir, "site.ini"));
    }
}

// A user who may replace a file of someone else's group (the folder lets him) cannot keep that
// group: what the old mode allowed that group must not pass to his own group.
TEST(ReplaceWholeFile, AGroupThatCannotBeKeptGetsNoneOfTheOldGroupsRights) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    // Each case traces one outcome. Root's group 0640 becomes 0600, and the writer's file in
    // root's group 0664 becomes 0604. In both, the group bits are cleared and the others' bits
    // kept. 02750 becomes 0700, losing set-group-id with the group bits. Only a group the writer
    // keeps, 0640, stays as it was.
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        unsigned mode;
        unsigned expectedMode;
        gid_t expectedGroup;
    } cases[] = {
        {"root's group", 0, 0, 0640, 0600, kNoGroup},
        {"his own file in root's group", kNobody, 0, 0664, 0604, kNoGroup},
        {"set-group-id in root's group", 0, 0, 02750, 0700, kNoGroup},
        {"his own group", 0, kNoGroup, 0640, 0640, kNoGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // The folder is opened to everyone so the unprivileged child can create and rename files
        // in it.
        ASSERT_EQ(::chmod(dir.str().c_str(), 0777), 0);
        const std::string path = (dir / "HKLM.reg").string();
        testsupport::writeFile(path, "old");
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);

        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Supplementary groups and the gid are dropped before setuid, because after setuid
            // they could no longer be changed. Exit 3 means a drop failed; exit 2 means the
            // replace threw.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(3);
            }
            try {
                platform::os::replaceWholeFile(path, "new");
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        EXPECT_EQ(testsupport::readFile(path), "new");
        const Node after = nodeOf(path);
        EXPECT_EQ(after.mode, c.expectedMode);
        // The new file is created by the child, so it is owned by kNobody whoever owned the old
        // one.
        EXPECT_EQ(after.uid, kNobody);
        EXPECT_EQ(after.gid, c.expectedGroup);
        EXPECT_TRUE(onlyFileIn(dir, "HKLM.reg"));
    }
}

TEST(ReplaceWholeFile, ANewFileGetsTheModeAskedForOrTheUmasksDefault) {
    // With umask 077, the default 0666 becomes 0600. The asked 0644 stays 0644, so an explicit
    // mode is not cut by the umask.
    const ScopedUmask mask(077);
    testsupport::TempDir dir;
    const struct {
        const char* name;
        std::optional<unsigned> asked;
        unsigned expected;
    } cases[] = {
        {"asked", 0644u, 0644u},
        {"asked-private", 0600u, 0600u},
        {"default", std::nullopt, 0600u}, // 0666 less the umask
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        // The case name serves both as the file name and as its content.
        platform::os::replaceWholeFile(path, c.name, c.asked);
        EXPECT_EQ(testsupport::readFile(path), c.name);
        EXPECT_EQ(nodeOf(path).mode, c.expected);
    }
}

// A name without a folder is replaced in the current folder, which is flushed after the rename
// as any other folder is.
TEST(ReplaceWholeFile, ANameWithoutAFolderIsReplacedInTheCurrentFolder) {
    testsupport::TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative name "plain" below is resolved against the temporary folder.
    std::filesystem::current_path(dir.path());
    testsupport::writeFile(dir / "plain", "old");
    platform::os::replaceWholeFile("plain", "new");
    std::filesystem::current_path(before);
    EXPECT_EQ(testsupport::readFile(dir / "plain"), "new");
    EXPECT_TRUE(onlyFileIn(dir, "plain"));
}

TEST(FollowLinks, GivesTheFileALinkLeadsToOrRefusesACircle) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    fs::create_directory(dir / "real");
    // The chain link → hop (relative) → real/file (absolute) ends at a file that does not exist.
    // followLinks still returns that final path.
    fs::create_symlink(dir / "real" / "file", dir / "hop");
    fs::create_symlink("hop", dir / "link");
    EXPECT_EQ(platform::os::followLinks((dir / "link").string()), (dir / "real" / "file").string());
    // A name that is not a link comes back unchanged.
    EXPECT_EQ(platform::os::followLinks((dir / "none").string()), (dir / "none").string());
    // A link to itself must yield ELOOP rather than loop forever.
    fs::create_symlink("loop", dir / "loop");
    try {
        (void)platform::os::followLinks((dir / "loop").string());
        ADD_FAILURE() << "a circle of links was followed";
    } catch (const platform::os::FileError& e) {
        EXPECT_EQ(e.error(), ELOOP);
    }
}
