#include "update/engine/LibraryHost.h"

#include "update/engine/LibraryProcess.h"
#include "update/run/Progress.h"
#include "update/run/RunConnection.h"
#include "update/run/RunLog.h"

#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

namespace update::engine {

namespace {

using libraryhost::Outcome;
using run::RunContext;
using run::WriteLogEntry;

constexpr const char* kLibraryException = "При работе библиотеки произошло исключение:\r\n";

// The run a library is reporting to while its DoIt runs, and the first error the host met
// inside the callback (exceptions never cross into the library).
RunContext* progressContext = nullptr;
std::optional<std::string> progressError;

class ProgressScope {
public:
    explicit ProgressScope(RunContext& context) {
        progressContext = &context;
        progressError.reset();
    }
    ~ProgressScope() { progressContext = nullptr; }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "неизвестная ошибка";
    }
}

// The messages processed while the library reports nothing. Their first error is kept like
// one of the callback's and ends this processing; the callback still moves the bar until it
// meets an error of its own.
class IdleMessages {
public:
    explicit IdleMessages(RunContext& context) : context_(context) {}

    void process() {
        if (error_ || progressError) {
            return;
        }
        try {
            context_.host.processMessages();
        } catch (...) {
            error_ = errorText(std::current_exception());
        }
    }
    const std::optional<std::string>& error() const { return error_; }

private:
    RunContext& context_;
    std::optional<std::string> error_;
};

// The entry of a library that ended as it should, after DoIt returned `status`.
bool reportReturn(RunContext& context, const std::string& path, const libraryhost::Result& result) {
    if (result.status == 0) {
        return true;
    }
    if (result.status == kLibraryConnectionFailed) {
        WriteLogEntry(context, path,
                      kLibraryException + (result.text.empty()
                                               ? std::string("неопределенная ошибка")
                                               : result.text));
    } else if (result.hasGetErrorStr) {
        WriteLogEntry(context, path, result.text);
    } else {
        WriteLogEntry(context, path,
                      "Ошибка не определена. В библиотеке не найдена функция GetErrorStr");
    }
    return false;
}

// A signal taken over while the library ran goes on to its previous handling once the item's
// entries are written, however ExecuteLibrary ends.
class HandOnAtEnd {
public:
    explicit HandOnAtEnd(const LibraryProcessEnd& end) : end_(end) {}
    ~HandOnAtEnd() { handOnSignal(end_.stopSignal); }
    HandOnAtEnd(const HandOnAtEnd&) = delete;
    HandOnAtEnd& operator=(const HandOnAtEnd&) = delete;

private:
    const LibraryProcessEnd& end_;
};

} // namespace

extern "C" void LibraryProgress(double percent) {
    if (progressContext == nullptr || progressError) {
        return;
    }
    try {
        run::setFrameProgress(*progressContext, percent);
    } catch (const std::exception& error) {
        progressError = error.what();
    } catch (...) {
        progressError = "неизвестная ошибка";
    }
}

bool ExecuteLibrary(RunContext& context, const std::string& path) {
    run::closeRunConnection(context);

    LibraryProcessEnd end;
    std::optional<std::string> hostError;
    {
        ProgressScope scope(context);
        IdleMessages idle(context);
        end = runLibraryProcess(
            path, context.DatabaseType, context.UpdaterState.RunConnectionString,
            [](double percent) { LibraryProgress(percent); }, [&idle] { idle.process(); });
        hostError = progressError ? progressError : idle.error();
    }
    const HandOnAtEnd handOn(end);
    if (end.stopped) {
        WriteLogEntry(context, path, stoppedText(end));
        return false;
    }
    if (end.startError != 0) {
        WriteLogEntry(context, path,
                      "the library host " + end.program +
                          " cannot be started: " + std::strerror(end.startError));
        return false;
    }
    if (!end.clean()) {
        WriteLogEntry(context, path, abnormalEndText(end));
        return false;
    }
    const libraryhost::Result& result = *end.result;
    switch (result.outcome) {
    case Outcome::NotLoaded:
        WriteLogEntry(context, path, "Ошибка загрузки библиотеки");
        return false;
    case Outcome::NoSetCallBackPercent:
        WriteLogEntry(context, path,
                      "Ошибка инициализации библиотеки:\r\nВ библиотеке не найдена функция "
                      "SetCallBackPercent");
        return false;
    case Outcome::NoDoIt:
        WriteLogEntry(context, path, "В библиотеке не найдена функция DoIt");
        return false;
    case Outcome::Threw:
        // An exception out of DoIt stops the run as any unexpected failure does.
        throw std::runtime_error(result.text);
    case Outcome::Loadable:
        // The answer of a check only: the program did not call DoIt.
        WriteLogEntry(context, path,
                      "the library host " + end.program +
                          " only checked the library, DoIt was "
                          "not called");
        return false;
    case Outcome::Returned:
        break;
    }
    if (hostError) {
        WriteLogEntry(context, path, kLibraryException + *hostError);
        return false;
    }
    return reportReturn(context, path, result);
}

} // namespace update::engine
