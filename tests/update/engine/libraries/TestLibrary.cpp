// Conversion libraries for the tests of the library host, one source built in several
// variants (see CMakeLists.txt). Every variant that has DoIt writes its two arguments to the
// file named by TESTLIB_ARGS_FILE, when set, and reports the percentages of TESTLIB_PERCENTS
// (comma-separated, default "0,50,100") to the registered callback. The variants that take
// their process down do so after that: a null dereference (TESTLIB_CRASHES), exit with
// TESTLIB_EXIT, a wait that never ends (TESTLIB_HANGS); TESTLIB_THROWS lets an exception out.
// When TESTLIB_PID_FILE is set, DoIt first writes the number of its process there.
// TESTLIB_CRASHES_ON_LOAD takes the process down while the library is loaded, before anything
// of it can be called.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Callback = void (*)(double);
Callback callback = nullptr;
std::string errorText;

[[maybe_unused]] void recordArguments(const char* connectionString, const char* databaseType) {
    const char* file = std::getenv("TESTLIB_ARGS_FILE");
    if (file == nullptr) {
        return;
    }
    if (std::FILE* out = std::fopen(file, "w")) {
        std::fprintf(out, "%s\n%s\n", connectionString, databaseType);
        std::fclose(out);
    }
}

// Written whole under another name and renamed, so that a reader never sees half of it.
[[maybe_unused]] void recordProcess() {
    const char* file = std::getenv("TESTLIB_PID_FILE");
    if (file == nullptr) {
        return;
    }
    const std::string part = std::string(file) + ".part";
    if (std::FILE* out = std::fopen(part.c_str(), "w")) {
        std::fprintf(out, "%ld\n", static_cast<long>(getpid()));
        std::fclose(out);
        std::rename(part.c_str(), file);
    }
}

[[maybe_unused]] void reportProgress() {
    const char* list = std::getenv("TESTLIB_PERCENTS");
    std::string percents = list != nullptr ? list : "0,50,100";
    std::size_t from = 0;
    while (from <= percents.size() && callback != nullptr) {
        const std::size_t comma = percents.find(',', from);
        const std::string item = percents.substr(from, comma - from);
        if (!item.empty()) {
            callback(std::strtod(item.c_str(), nullptr));
        }
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
}

} // namespace

#ifdef TESTLIB_CRASHES_ON_LOAD
__attribute__((constructor)) static void crashWhileLoading() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
#endif

#ifndef TESTLIB_NO_SETCALLBACK
EXPORT void SetCallBackPercent(Callback percent) {
    callback = percent;
}
#endif

#ifndef TESTLIB_NO_GETERRORSTR
EXPORT void GetErrorStr(char** text) {
    *text = errorText.empty() ? nullptr : errorText.data();
}
#endif

#ifndef TESTLIB_NO_DOIT
EXPORT std::int32_t DoIt(const char* connectionString, const char* databaseType) {
    recordProcess();
    recordArguments(connectionString, databaseType);
    reportProgress();
    const char* error = std::getenv("TESTLIB_ERROR");
    errorText = error != nullptr ? error : "";
#if defined(TESTLIB_CRASHES)
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#elif defined(TESTLIB_EXIT)
    std::exit(TESTLIB_EXIT);
#elif defined(TESTLIB_HANGS)
    for (;;) {
        pause();
    }
#elif defined(TESTLIB_THROWS)
    throw std::runtime_error("thrown from DoIt");
#endif
#if defined(TESTLIB_FAILS)
    return 1;
#elif defined(TESTLIB_CONNECTION_FAILS)
    return -1;
#else
    return 0;
#endif
}
#endif
