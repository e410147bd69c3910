#include "platform/os/File.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ReadWholeFile, GivesTheBytesOrSaysWhyNot) {
    testsupport::TempDir dir;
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
        EXPECT_FALSE(e.opening() && e.error() == ENOENT);
        EXPECT_EQ(e.error(), EISDIR);
    }
}

TEST(ReplaceWholeFile, WritesIntoADeviceOrPipeInsteadOfReplacingIt) {
    struct stat before {};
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
    EXPECT_TRUE(S_ISFIFO(node.st_mode));
}
