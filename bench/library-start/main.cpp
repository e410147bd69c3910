// bench-library-start [CALLS [ROUNDS]]: what running a conversion library in the library host
// program costs. Times CALLS calls of ExecuteLibrary on a library that returns at once (the
// program's start, the library's loading, DoIt and the program's end), and, for comparison,
// the same library loaded and called in this process, as the updater did before. Prints the
// best round of each in milliseconds per call, wall clock and processor time (this process and
// its children).

#include "tests/support/RecordingHost.h"
#include "update/engine/LibraryHost.h"
#include "update/run/RunContext.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace {

struct Figures {
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

double cpuSeconds() {
    double total = 0.0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
            total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        }
    }
    return total;
}

// The best (least) of the rounds, per call.
Figures best(int calls, int rounds, const std::function<bool()>& call) {
    Figures figures{1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            if (!call()) {
                throw std::runtime_error("the library failed");
            }
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.wallMs = std::min(figures.wallMs, wall * 1000.0 / calls);
        figures.cpuMs = std::min(figures.cpuMs, (cpuSeconds() - cpuBefore) * 1000.0 / calls);
    }
    return figures;
}

bool inProcess(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    using SetCallBack = void (*)(void (*)(double));
    using DoIt = std::int32_t (*)(const char*, const char*);
    const auto setCallBack = reinterpret_cast<SetCallBack>(dlsym(library, "SetCallBackPercent"));
    const auto doIt = reinterpret_cast<DoIt>(dlsym(library, "DoIt"));
    setCallBack(&update::engine::LibraryProgress);
    const bool succeeded = doIt("Provider=LCPI.IBProvider.2", "FIREBIRD") == 0;
    dlclose(library);
    return succeeded;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string oneMinute;
    in >> oneMinute;
    return oneMinute.empty() ? std::string("?") : oneMinute;
}

} // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (calls <= 0 || rounds <= 0) {
        std::cerr << "usage: bench-library-start [CALLS [ROUNDS]]\n";
        return 2;
    }
    const std::string library =
        (std::filesystem::absolute(argv[0]).parent_path() / "libbench_quickconv.so").string();
    testsupport::RecordingHost host;
    host.setBarMaximum(100);
    update::run::RunContext context(host);
    context.DatabaseType = "FIREBIRD";
    context.UpdaterState.RunConnectionString =
        "Provider=LCPI.IBProvider.2;Location=/nowhere.fdb;User Id=SYSDBA;Password=masterkey";
    context.CurrentItemShare = 100;
    try {
        const Figures child =
            best(calls, rounds, [&] { return update::engine::ExecuteLibrary(context, library); });
        const Figures here = best(calls, rounds, [&] { return inProcess(library); });
        std::printf("%d calls, best of %d rounds, load average %s\n", calls, rounds,
                    loadAverage().c_str());
        std::printf("library host program: %.2f ms per call wall, %.2f ms processor\n",
                    child.wallMs, child.cpuMs);
        std::printf("in this process:      %.3f ms per call wall, %.3f ms processor\n", here.wallMs,
                    here.cpuMs);
    } catch (const std::exception& error) {
        std::cerr << "bench-library-start: " << error.what() << "\n";
        for (const std::string& line : host.logLines()) {
            std::cerr << line << "\n";
        }
        return 1;
    }
    return 0;
}
