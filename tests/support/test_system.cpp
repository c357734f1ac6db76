// test_system.cpp -- the running program's path and fresh temporary folders, on Linux
// (/proc, mkdtemp) and on Windows (GetModuleFileNameW, a folder created under a new name).
#include "support/test_system.h"

#include <stdexcept>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <random>
#else
#include <unistd.h>
#endif

namespace testing_support {

#ifdef _WIN32

std::filesystem::path runningProgram() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent,
                                          const std::string& prefix) {
    // create_directory is false when the name is taken: another name is drawn then.
    std::random_device seed;
    std::mt19937_64 names(seed() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path folder = parent / (prefix + std::to_string(names() % 1000000000));
        if (std::filesystem::create_directory(folder)) {
            return folder;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + parent.string());
}

#else

std::filesystem::path runningProgram() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent,
                                          const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder in " + parent.string());
    }
    return pattern;
}

#endif

}  // namespace testing_support
