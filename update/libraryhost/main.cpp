// update-library-host: runs one conversion library for the updater, in a process of its own,
// so that a library that crashes, ends the process or never returns cannot take the updater
// with it. Started by the updater as
//   update-library-host LIBRARY DATABASE-TYPE
// with a socket as descriptor 3, on which it reads the updater's request (the connection
// string) and writes its reports (LibraryChannel.h). It loads the library, calls
// SetCallBackPercent, DoIt and, after a failure, GetErrorStr, and unloads it again. Started as
//   update-library-host --check LIBRARY DATABASE-TYPE
// it only loads the library as a run would and looks for its functions (the pre-flight report).
// It ends with the updater (which may be killed at any time) and is not meant to be run by
// hand.

#include "update/libraryhost/LibraryChannel.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace update::libraryhost;

extern "C" {
using PercentCallback = void (*)(double percent);
using DoItFunction = std::int32_t (*)(const char* connectionString, const char* databaseType);
using GetErrorStrFunction = void (*)(char** text);
using SetCallBackPercentFunction = void (*)(PercentCallback callback);
}

constexpr int kChannel = kChannelDescriptor;

extern "C" void reportProgress(double percent) {
    sendProgress(kChannel, percent);
}

template <class F> F find(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

// The library's own zero-terminated copy of a text.
std::vector<char> copyOf(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return copy;
}

// What a run would find in the library before it calls anything.
Result checkLibrary(void* library) {
    Result result;
    result.hasGetErrorStr = find<GetErrorStrFunction>(library, "GetErrorStr") != nullptr;
    if (find<SetCallBackPercentFunction>(library, "SetCallBackPercent") == nullptr) {
        result.outcome = Outcome::NoSetCallBackPercent;
    } else if (find<DoItFunction>(library, "DoIt") == nullptr) {
        result.outcome = Outcome::NoDoIt;
    } else {
        result.outcome = Outcome::Loadable;
    }
    return result;
}

Result runLibrary(void* library, const std::string& connectionString,
                  const std::string& databaseType) {
    Result result;
    const auto getErrorStr = find<GetErrorStrFunction>(library, "GetErrorStr");
    result.hasGetErrorStr = getErrorStr != nullptr;
    const auto setCallBackPercent = find<SetCallBackPercentFunction>(library, "SetCallBackPercent");
    if (setCallBackPercent == nullptr) {
        result.outcome = Outcome::NoSetCallBackPercent;
        return result;
    }
    sendStage(kChannel, Stage::SetCallBackPercent);
    setCallBackPercent(&reportProgress);

    const auto doIt = find<DoItFunction>(library, "DoIt");
    if (doIt == nullptr) {
        result.outcome = Outcome::NoDoIt;
        return result;
    }
    std::vector<char> connection = copyOf(connectionString);
    std::vector<char> type = copyOf(databaseType);
    sendStage(kChannel, Stage::DoIt);
    try {
        result.status = doIt(connection.data(), type.data());
    } catch (const std::exception& error) {
        result.outcome = Outcome::Threw;
        result.text = error.what();
        return result;
    } catch (...) {
        result.outcome = Outcome::Threw;
        result.text = "неизвестная ошибка";
        return result;
    }
    result.outcome = Outcome::Returned;
    if (result.status != 0 && getErrorStr != nullptr) {
        sendStage(kChannel, Stage::GetErrorStr);
        char* text = nullptr;
        getErrorStr(&text);
        result.text = text == nullptr ? std::string() : std::string(text);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 4 && std::string(argv[1]) == kCheckOption;
    if (argc != 3 && !check) {
        std::fprintf(stderr, "update-library-host: started by the updater only\n");
        return 2;
    }
    const char* path = argv[check ? 2 : 1];
    const char* databaseType = argv[check ? 3 : 2];
    // Ends with the updater, however it ends; a program the library starts does not get the
    // socket.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::fcntl(kChannel, F_SETFD, FD_CLOEXEC) != 0) {
        std::fprintf(stderr, "update-library-host: started by the updater only\n");
        return 2;
    }
    pid_t updater = 0;
    std::string connectionString;
    // The updater may have ended before the death signal was asked for.
    if (!readRequest(kChannel, updater, connectionString) || ::getppid() != updater) {
        return 2;
    }

    sendStage(kChannel, Stage::Loading);
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        Result notLoaded;
        const char* reason = dlerror();
        notLoaded.text = reason != nullptr ? reason : "";
        sendResult(kChannel, notLoaded);
        return 0;
    }
    const Result result =
        check ? checkLibrary(library) : runLibrary(library, connectionString, databaseType);
    sendResult(kChannel, result);
    sendStage(kChannel, Stage::Unloading);
    dlclose(library);
    return 0;
}
