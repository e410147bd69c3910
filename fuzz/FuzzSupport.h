#pragma once

// What the fuzz targets share: the input as bytes, as a file, a check that stops the run with a
// message, so that libFuzzer keeps an input that breaks a property beyond "no crash", and the
// line between the errors that end a run and the faults of the program.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

namespace fuzz {

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Puts the input into a file for a reader that takes a path. The old file is removed first
// rather than truncated: the file system then need not flush the old contents to disk, which
// would make every execution a hundred times slower.
inline void writeInputFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Aborts, naming the property, when it does not hold.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: property broken: %s\n", property);
        std::abort();
    }
}

// The readable name of an exception's type.
inline std::string typeNameOf(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return name;
}

// Runs a step of the engine on the input. The errors that end a run are std::runtime_error and
// what derives from it (DbError, XmlError, IniFileError, TextError, FileError, ...): the front
// ends show them in their error box and the run stops there, so for a target they are the
// normal end of an input and the step gives false. Anything else that escapes (a
// std::logic_error such as std::out_of_range, std::bad_alloc, an exception of no standard type)
// is a fault of the program: the target aborts naming it, and libFuzzer keeps the input.
template <typename Step> bool completes(Step&& step) {
    try {
        step();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz: %s escaped, which ends no run: %s\n", typeNameOf(error).c_str(),
                     error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "fuzz: an exception of no standard type escaped\n");
        std::abort();
    }
}

} // namespace fuzz
