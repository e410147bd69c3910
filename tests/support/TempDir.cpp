/*
 * Holds the file and environment helpers of the tests. TempDir makes its folder with mkdtemp and
 * removes it with its contents in the destructor. ScopedEnv saves a variable's old value before
 * setting or unsetting it and restores it when destroyed. writeFile and readFile move whole files
 * in binary mode and throw runtime_error when the file cannot be opened.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so after the call pattern holds the new folder's
    // path; the folder gets mode 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "update-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

// The error_code overload keeps the destructor from throwing; a failed removal is ignored.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string privateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // The mode is set to owner_all even when the folder existed already with a looser mode.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder.string();
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    // getenv returns null for an unset variable, which tells unset apart from set to empty, so the
    // destructor can restore either case.
    if (const char* old = std::getenv(name.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const std::string& name) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (hadValue_) {
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream s;
    // Streaming rdbuf() copies the whole file, NUL bytes included.
    s << in.rdbuf();
    return s.str();
}

} // namespace testsupport
