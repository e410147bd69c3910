// A conversion library that does nothing: DoIt reports 0 and 100 and returns 0 at once, so that
// what is timed is the host's own cost.

#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void (*callback)(double) = nullptr;
} // namespace

EXPORT void SetCallBackPercent(void (*percent)(double)) {
    callback = percent;
}

EXPORT std::int32_t DoIt(const char*, const char*) {
    if (callback != nullptr) {
        callback(0.0);
        callback(100.0);
    }
    return 0;
}
