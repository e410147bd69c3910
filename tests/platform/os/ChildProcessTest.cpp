// A started program gets the descriptors passed to it under their new numbers and no other open
// file of this program, and leads a process group of its own when asked.

#include "platform/os/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using platform::os::ChildProcess;
using platform::os::WaitOutcome;

std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(ChildProcess, PassesDescriptorsUnderTheirNewNumbersAndNoOtherFile) {
    int report[2];
    int other[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe(other), 0); // not close-on-exec: still not inherited
    ChildProcess child;
    child.passDescriptor(report[1], 3);
    child.setOwnProcessGroup();
    const std::string script = "set -- $(cat /proc/$$/stat); echo pgid=$5 pid=$$ >&3; "
                               "if (: >&" +
                               std::to_string(other[1]) + ") 2>/dev/null; then echo other >&3; fi";
    ASSERT_EQ(child.start("/bin/sh", {"sh", "-c", script}, ""), 0);
    const pid_t pid = child.pid();
    ::close(report[1]);
    ::close(other[1]);
    const std::string said = readAll(report[0]);
    ASSERT_EQ(child.wait(std::chrono::minutes(1)), WaitOutcome::Ended);
    ::close(report[0]);
    ::close(other[0]);
    EXPECT_EQ(said, "pgid=" + std::to_string(pid) + " pid=" + std::to_string(pid) + "\n");
}

} // namespace
