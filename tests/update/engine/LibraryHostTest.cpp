/*
 * Tests for ExecuteLibrary, which loads a conversion library and hands it a progress callback, the
 * run's connection string and the database type. It calls DoIt in a separate process and logs any
 * failure with the library path as its source. The test libraries are steered by environment
 * variables: TESTLIB_ARGS_FILE receives DoIt's arguments, TESTLIB_PERCENTS sets the progress
 * reported, TESTLIB_ERROR the error text, and TESTLIB_PID_FILE the process id. Later tests cover
 * libraries that crash, exit, hang or throw, a signal sent during DoIt, and the load-only check
 * used by the pre-flight report.
 */
#include "update/engine/LibraryHost.h"

#include "tests/update/engine/EngineFixture.h"
#include "update/engine/LibraryProcess.h"
#include "update/run/RunConnection.h"
#include "update/run/RunLog.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using enginetest::EngineTest;
using enginetest::scalar;
using update::engine::ExecuteLibrary;

// Test libraries live in TEST_LIBRARY_DIR with the lib prefix and .so suffix.
std::string library(const std::string& name) {
    return std::string(TEST_LIBRARY_DIR) + "/lib" + name + ".so";
}

class LibraryHostTest : public EngineTest {
protected:
    LibraryHostTest() {
        // A bar of 100 with a share of 20 from position 30 maps a percent p to 30 + p*20/100,
        // clamped to 0..100. For example, 150 maps to 60 and 1000 to 230, shown as 100.
        host.setBarMaximum(100);
        context.CurrentItemShare = 20;
        context.ItemStartPosition = 30;
    }
    // The run log entry's error lines (between "Ошибка:" and the separator).
    std::vector<std::string> errorLines() const {
        const auto lines = log();
        const auto from = std::find(lines.begin(), lines.end(), "Ошибка:");
        const auto to =
            std::find(lines.begin(), lines.end(), std::string(update::run::kLogSeparator));
        // Empty when either marker is missing, so a test expecting lines fails on an empty list
        // instead of building a bad range.
        if (from == lines.end() || to == lines.end()) {
            return {};
        }
        return std::vector<std::string>(from + 1, to);
    }
    // DoIt writes its arguments to args.txt; the file's presence is the sign that DoIt was called.
    testsupport::ScopedEnv argsEnv{"TESTLIB_ARGS_FILE", (programDir / "args.txt").string()};
};

TEST_F(LibraryHostTest, AGoodLibraryMovesTheBarAndGetsTheRunsValues) {
    useFirebird();
    // An uncommitted row on the open run connection: ExecuteLibrary must commit it and close the
    // connection before the library takes the database.
    auto& connection = update::run::reopenRunConnection(context);
    connection.beginTransaction();
    connection.execute("INSERT INTO BO_VERSION VALUES (5, 'x', 'y', NULL, NULL)");
    host.setStatusCaption("Конвертация");

    EXPECT_TRUE(ExecuteLibrary(context, library("testconv_good")));
    EXPECT_EQ(host.barPositionHistory(), (std::vector<int>{30, 40, 50}));
    // The connection string and the database type, each on its own line.
    EXPECT_EQ(testsupport::readFile(programDir / "args.txt"),
              context.UpdaterState.RunConnectionString + "\nFIREBIRD\n");
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(context.connections.fibDB->connected()) << "the library has the database";
    auto c = inspect();
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM BO_VERSION WHERE ID = 5"), "1")
        << "the open transaction was committed before closing";
}

TEST_F(LibraryHostTest, ProgressBeyondTheShareIsClampedToTheBar) {
    useScripted("MSSQL");
    // 150, 1000 and -1000 give 60, then 230 and -170 clamped to 100 and 0.
    testsupport::ScopedEnv percents("TESTLIB_PERCENTS", "150,1000,-1000");
    EXPECT_TRUE(ExecuteLibrary(context, library("testconv_good")));
    EXPECT_EQ(host.barPositionHistory(), (std::vector<int>{60, 100, 0}));
}

TEST_F(LibraryHostTest, FailuresAreLoggedWithTheLibraryAsSource) {
    useScripted("ORACLE");
    testsupport::writeFile(programDir / "notalib.so", "this is text");
    // Error text with CRLF is split into lines, and an empty text gives one empty line. Missing
    // exports, a failing connection inside the library and a file that is no library each produce
    // their own message.
    const struct {
        std::string path;
        std::optional<std::string> error; // TESTLIB_ERROR
        std::vector<std::string> expected;
        bool calledDoIt;
    } cases[] = {
        {library("testconv_fails"),
         "Нет таблицы\r\nвторая строка",
         {"Нет таблицы", "вторая строка"},
         true},
        {library("testconv_fails"), std::nullopt, {""}, true},
        {library("testconv_no_error_text"),
         "ignored",
         {"Ошибка не определена. В библиотеке не найдена функция GetErrorStr"},
         true},
        {library("testconv_no_doit"),
         std::nullopt,
         {"В библиотеке не найдена функция DoIt"},
         false},
        {library("testconv_no_callback"),
         std::nullopt,
         {"Ошибка инициализации библиотеки:", "В библиотеке не найдена функция SetCallBackPercent"},
         false},
        {library("testconv_connection_fails"),
         "I/O error during \"open\" operation",
         {"При работе библиотеки произошло исключение:", "I/O error during \"open\" operation"},
         true},
        {library("testconv_connection_fails"),
         std::nullopt,
         {"При работе библиотеки произошло исключение:", "неопределенная ошибка"},
         true},
        {(programDir / "notalib.so").string(), std::nullopt, {"Ошибка загрузки библиотеки"}, false},
        {(programDir / "missing.so").string(), std::nullopt, {"Ошибка загрузки библиотеки"}, false},
    };
    for (const auto& c : cases) {
        host.clearLog();
        std::filesystem::remove(programDir / "args.txt");
        // Each case sets TESTLIB_ERROR for its own iteration, or uses the one-argument form when
        // it has no text.
        std::optional<testsupport::ScopedEnv> error;
        if (c.error) {
            error.emplace("TESTLIB_ERROR", *c.error);
        } else {
            error.emplace("TESTLIB_ERROR");
        }
        // args.txt was removed above, so its presence afterwards tells whether this case reached
        // DoIt.
        EXPECT_FALSE(ExecuteLibrary(context, c.path)) << c.path;
        EXPECT_EQ(errorLines(), c.expected) << c.path;
        const auto lines = log();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "Источник:" + c.path);
        EXPECT_EQ(std::filesystem::exists(programDir / "args.txt"), c.calledDoIt) << c.path;
    }
}

TEST_F(LibraryHostTest, AnErrorOfTheHostDuringTheCallIsReportedAfterIt) {
    useScripted("MSSQL");
    // The callback's message pumping throws on the first progress report, so the library gets no
    // further call and the error is logged after it returns.
    host.onProcessMessages = [] { throw std::runtime_error("the window is gone"); };
    EXPECT_FALSE(ExecuteLibrary(context, library("testconv_good")));
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"При работе библиотеки произошло исключение:",
                                                      "the window is gone"}));
    EXPECT_EQ(host.barPositionHistory(), (std::vector<int>{30})) << "no call after the error";
}

// A library that takes its process down: the item fails with what happened, after the
// progress the library reported; the host goes on.
TEST_F(LibraryHostTest, ALibraryThatEndsItsProcessFailsTheItem) {
    useScripted("MSSQL");
    // Let a real segmentation fault through to the library's process.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The existing options are kept and handle_segv=0 is appended to them.
    testsupport::ScopedEnv noSegvHandler("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                                             ":handle_segv=0");
    const struct {
        std::string library;
        std::string expected;
    } cases[] = {
        {"testconv_crashes", "the library ended with signal 11 (Segmentation fault) inside DoIt"},
        {"testconv_exits_0", "the library called exit with status 0 inside DoIt"},
        {"testconv_exits_3", "the library called exit with status 3 inside DoIt"},
    };
    for (const auto& c : cases) {
        host.clearLog();
        // The bar history accumulates across cases, so only this case's positions are compared;
        // each library reports its progress before it ends.
        const std::size_t before = host.barPositionHistory().size();
        EXPECT_FALSE(ExecuteLibrary(context, library(c.library))) << c.library;
        EXPECT_EQ(errorLines(), std::vector<std::string>{c.expected}) << c.library;
        const auto lines = log();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "Источник:" + library(c.library));
        EXPECT_EQ(std::vector<int>(host.barPositionHistory().begin() +
                                       static_cast<std::ptrdiff_t>(before),
                                   host.barPositionHistory().end()),
                  (std::vector<int>{30, 40, 50}))
            << c.library;
    }
    // The host is still there for the next library.
    host.clearLog();
    // A working library after three failed ones shows the host still runs libraries.
    EXPECT_TRUE(ExecuteLibrary(context, library("testconv_good")));
    EXPECT_TRUE(log().empty());
}

// Counts SIGTERM deliveries to the test's handler, to prove that the updater passed the signal on;
// it is volatile sig_atomic_t because a handler writes it.
volatile std::sig_atomic_t handedOn = 0;

extern "C" void countSignal(int) {
    handedOn = handedOn + 1;
}

// SIGTERM to the updater while DoIt never returns: the library's process is ended, the item
// fails with what happened, and the signal goes on to the handling it had before.
TEST_F(LibraryHostTest, ASignalWhileDoItRunsEndsTheLibraryAndIsHandedOn) {
    useScripted("MSSQL");
    // The counting handler is the earlier handling the signal must be passed on to; the old action
    // is saved so it can be restored afterwards.
    struct sigaction counting {};
    struct sigaction previous {};
    counting.sa_handler = &countSignal;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &counting, &previous), 0);
    handedOn = 0;
    const auto pidFile = programDir / "library.pid";
    testsupport::ScopedEnv pidEnv("TESTLIB_PID_FILE", pidFile.string());
    int libraryEnd = -1;
    // Waits up to two minutes for the hanging library to write its pid. It then opens a pidfd on
    // that process so its end can be seen later, and sends SIGTERM to this process.
    std::thread sender([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (std::filesystem::exists(pidFile)) {
            const auto pid = static_cast<pid_t>(std::stol(testsupport::readFile(pidFile)));
            libraryEnd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        }
        ::kill(::getpid(), SIGTERM);
    });
    const bool result = ExecuteLibrary(context, library("testconv_hangs"));
    sender.join();
    // Restores the handler in place before the test installed its own.
    sigaction(SIGTERM, &previous, nullptr);

    EXPECT_FALSE(result);
    EXPECT_EQ(
        errorLines(),
        std::vector<std::string>{
            "the library was ended: the updater received signal 15 (Terminated) inside DoIt"});
    EXPECT_EQ(handedOn, 1);
    ASSERT_GE(libraryEnd, 0) << "DoIt was not reached";
    // A pidfd turns readable once its process has exited, so a zero-timeout poll returning 1
    // proves the library was ended.
    pollfd ended{libraryEnd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 0), 1) << "the library's process is still running";
    ::close(libraryEnd);
}

// An ordinary exception out of DoIt is rethrown to the caller with its message, not logged as an
// item failure.
TEST_F(LibraryHostTest, AnExceptionOutOfDoItStopsTheRunWithItsMessage) {
    useScripted("ORACLE");
    try {
        ExecuteLibrary(context, library("testconv_throws"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "thrown from DoIt");
    }
    EXPECT_TRUE(log().empty());
}

// The check of the pre-flight report loads each library in the library host as a run would,
// and calls nothing: libraries whose DoIt crashes, hangs or ends the process pass it, those
// that cannot be loaded, lack a function or crash while loading do not. No DoIt ran (none wrote
// its arguments).
TEST_F(LibraryHostTest, TheLoadingCheckLoadsWithoutCallingAnything) {
    testsupport::writeFile(programDir / "text.so", "not a library");
    const struct {
        std::string path;
        const char* problem; // the start of the reason, "" when the library passes
    } cases[] = {
        {library("testconv_good"), ""},
        {library("testconv_crashes"), ""},
        {library("testconv_hangs"), ""},
        {library("testconv_exits_3"), ""},
        {library("testconv_no_doit"), "it exports no function DoIt"},
        {library("testconv_no_callback"), "it exports no function SetCallBackPercent"},
        {(programDir / "text.so").string(), "it cannot be loaded: "},
        {(programDir / "missing.so").string(), "it cannot be loaded: "},
        // How it ended (the signal, or the sanitizer's exit in this build) "while loading".
        {library("testconv_crashes_on_load"), "the library "},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.path);
        // An empty English reason means the library loads; otherwise the reason must start with
        // the listed prefix.
        const std::string problem = update::engine::libraryLoadProblem(x.path, "FIREBIRD").english;
        if (std::string(x.problem).empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind(x.problem, 0), 0U) << problem;
        }
        // A library crashing during load is told apart by its reason ending in " while loading".
        if (x.path.ends_with("crashes_on_load.so")) {
            EXPECT_TRUE(problem.ends_with(" while loading")) << problem;
        }
    }
    // The program folder is fresh for this test, so any DoIt call would have left args.txt behind.
    EXPECT_FALSE(std::filesystem::exists(programDir / "args.txt")) << "DoIt was called";
}

} // namespace
