// picture_file_system.h -- the little picture_file.cpp asks of the operating system: where
// the installed pictures lie, and opening and reading a file without trusting it. One
// implementation per system (picture_file_posix.cpp, picture_file_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::detail::files {

// The folder a relative picture name is looked for in after the working directory, ending
// in a separator; empty where the program's own place is unknown.
//   POSIX:   <prefix>/games/talvorin (or bin/talvorin) gives <prefix>/share/talvorin/
//   Windows: the folder holding talvorin.exe (its pictures are in img\ beside it)
const std::string& installedDataFolder();

// Whether `path` names a file without reference to the working directory.
bool isAbsolutePath(const char* path);

// Where a relative name lies under the working directory, for messages.
std::string workingDirectoryPlace(const char* path);

enum class Opened { Yes, Missing, Failed };

using FileHandle = intptr_t;

// Opens `path` (UTF-8) for reading, without blocking, and makes sure it is an ordinary file;
// its size goes to `size`. On Failed, `error` says why and nothing is left open.
Opened openRegularFile(const std::string& path, FileHandle* file, uint64_t* size,
                       std::string* error);

// Reads exactly `size` bytes, as they are on disk.
bool readWhole(FileHandle file, size_t size, std::vector<uint8_t>* bytes, std::string* error);

void closeFile(FileHandle file);

#if defined(_WIN32)
// UTF-8 text as the UTF-16 that Windows' wide calls take (paths; the window's messages too).
std::wstring widen(const std::string& text);
#endif

}  // namespace platform::detail::files
