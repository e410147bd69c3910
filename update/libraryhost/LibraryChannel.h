#pragma once

// What the updater and its library host program (update-library-host) say to each other over
// the socket that is descriptor 3 of the program. The updater sends one request: its process
// id and the run's connection string (which never appears on a command line, where every user
// of the machine could read it). The program answers with reports: the stage it has reached,
// each progress value of the library, and one result. Records are binary, in this machine's
// byte order: one kind byte, then the fields.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace update::libraryhost {

// The name of the program and the descriptor the socket is in the program.
inline constexpr const char* kProgramName = "update-library-host";
inline constexpr int kChannelDescriptor = 3;

// Where the program is in its work with the library; when it ends without a result, the last
// stage says where the library was.
enum class Stage : std::uint8_t {
    Starting = 0,       // nothing reported yet
    Loading = 1,        // loading the library (its initialisation runs)
    SetCallBackPercent, // inside SetCallBackPercent
    DoIt,               // inside DoIt
    GetErrorStr,        // inside GetErrorStr
    Unloading,          // the result is sent; unloading the library
};

// How the work with the library ended.
enum class Outcome : std::uint8_t {
    NotLoaded = 1,        // the library could not be loaded; `text` is the loader's reason
    NoSetCallBackPercent, // the library has no SetCallBackPercent; DoIt was not called
    NoDoIt,               // the library has no DoIt
    Returned,             // DoIt returned `status`
    Threw,                // DoIt let a C++ exception out; `text` is its message
    Loadable,             // a check of loading only (kCheckOption): loaded, exports both
};

// The option that makes the program check a library instead of running it: it loads the
// library, looks for SetCallBackPercent and DoIt, calls neither and unloads it again.
//   update-library-host --check LIBRARY DATABASE-TYPE
inline constexpr const char* kCheckOption = "--check";

struct Result {
    Outcome outcome = Outcome::NotLoaded;
    std::int32_t status = 0;     // what DoIt returned
    bool hasGetErrorStr = false; // the library exports GetErrorStr
    std::string text;            // GetErrorStr's text after a failure, or the exception's message
};

struct Report {
    enum class Kind : std::uint8_t { Stage = 'S', Progress = 'P', Result = 'R' };
    Kind kind = Kind::Stage;
    Stage stage = Stage::Starting;
    double percent = 0.0;
    Result result;
};

// The request as the updater sends it.
std::string encodeRequest(pid_t updater, const std::string& connectionString);
// Reads the whole request from `fd` (blocking). False when the descriptor ends before it.
bool readRequest(int fd, pid_t& updater, std::string& connectionString);

// The program's side: each report goes out whole, with blocking writes. A write that fails
// (the updater is gone) is ignored.
void sendStage(int fd, Stage stage);
void sendProgress(int fd, double percent);
void sendResult(int fd, const Result& result);

// The updater's side: takes the bytes as they arrive and gives the reports they complete.
class ReportReader {
public:
    void feed(const char* data, std::size_t size);
    // The next whole report, or nothing when more bytes are needed or the bytes are not a
    // report (then malformed() is true and nothing more comes out).
    std::optional<Report> next();
    bool malformed() const { return malformed_; }

private:
    std::string buffer_;
    std::size_t used_ = 0;
    bool malformed_ = false;
};

} // namespace update::libraryhost
