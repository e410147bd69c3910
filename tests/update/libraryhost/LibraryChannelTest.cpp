// The reports of the library host program as the updater reads them: whole reports however
// the bytes arrive, and nothing more after bytes that are no report.

#include "update/libraryhost/LibraryChannel.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace update::libraryhost;

// Runs send against the write end of a fresh pipe, closes that end so that the read loop reaches
// end of file, and returns every byte written.
std::string sent(const std::function<void(int)>& send) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    send(fds[1]);
    ::close(fds[1]);
    std::string bytes;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    return bytes;
}

TEST(LibraryChannel, ReportsComeOutWholeHoweverTheBytesArrive) {
    Result result;
    result.outcome = Outcome::Returned;
    result.status = -1;
    result.hasGetErrorStr = true;
    result.text = "I/O error\r\nвторая строка";
    const std::string bytes = sent([&](int fd) {
        sendStage(fd, Stage::DoIt);
        sendProgress(fd, 50.5);
        sendResult(fd, result);
    });
    ReportReader reader;
    std::vector<Report> reports;
    // Feeding one byte at a time and draining after each shows that next() gives a report only
    // once all of its bytes are in, keeping partial reports across feeds.
    for (const char byte : bytes) {
        reader.feed(&byte, 1);
        while (const auto report = reader.next()) {
            reports.push_back(*report);
        }
    }
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].kind, Report::Kind::Stage);
    EXPECT_EQ(reports[0].stage, Stage::DoIt);
    EXPECT_EQ(reports[1].kind, Report::Kind::Progress);
    EXPECT_EQ(reports[1].percent, 50.5);
    EXPECT_EQ(reports[2].kind, Report::Kind::Result);
    EXPECT_EQ(reports[2].result.outcome, Outcome::Returned);
    EXPECT_EQ(reports[2].result.status, -1);
    EXPECT_TRUE(reports[2].result.hasGetErrorStr);
    // The CRLF and the Cyrillic line of the error text come back byte for byte.
    EXPECT_EQ(reports[2].result.text, result.text);
    EXPECT_FALSE(reader.malformed());
}

TEST(LibraryChannel, BytesThatAreNoReportStopTheReader) {
    const std::string stage = sent([](int fd) { sendStage(fd, Stage::Loading); });
    for (const std::string& bytes : {std::string("X1234"), std::string("S\x09"),
                                     std::string("R\x7f") + std::string(9, '\0')}) {
        // A fresh reader per case: after any of these prefixes even the valid Loading stage report
        // fed next yields nothing, and malformed() stays set.
        ReportReader reader;
        reader.feed(bytes.data(), bytes.size());
        reader.feed(stage.data(), stage.size());
        EXPECT_FALSE(reader.next()) << bytes;
        EXPECT_TRUE(reader.malformed()) << bytes;
    }
}

TEST(LibraryChannel, TheRequestCarriesTheConnectionString) {
    const std::string text = "Provider=LCPI.IBProvider.2;Password=секрет;";
    const std::string bytes = encodeRequest(4242, text);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // All but the last byte: readRequest must refuse a request cut short rather than return part
    // of it.
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size() - 1),
              static_cast<ssize_t>(bytes.size() - 1));
    ::close(fds[1]);
    pid_t updater = 0;
    std::string read;
    EXPECT_FALSE(readRequest(fds[0], updater, read)) << "a request cut short";
    ::close(fds[0]);
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    // The whole request gives back the process number and the text, Cyrillic included.
    EXPECT_TRUE(readRequest(fds[0], updater, read));
    ::close(fds[0]);
    EXPECT_EQ(updater, 4242);
    EXPECT_EQ(read, text);
}

} // namespace
