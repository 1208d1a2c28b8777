#pragma once
// Helpers shared by the fuzz targets: a scratch folder in memory, files in
// and out of it, and the one way a target reports a broken property (an
// abort, which libFuzzer records as a crash with the input that caused it).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace ot::fuzz {

// Stops the run: the property `what` does not hold for the current input.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "\nfuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void check(bool holds, std::string_view what) {
    if (!holds) fail(what);
}

// A folder of this process's own, on /dev/shm when there is one (the
// targets write files on every input; memory keeps that fast and spares the
// disk), removed when the process exits normally.
inline std::filesystem::path scratchDir(const std::string& name) {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path();
    const auto dir = base / ("overtake-fuzz-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    static std::filesystem::path made;
    made = dir;
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(made, e);
    });
    return dir;
}

// Removes everything inside `dir`, keeping the folder.
inline void clearDir(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(entry, ec);
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "the scratch file could be written");
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace ot::fuzz
