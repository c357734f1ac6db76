// picture_file_win32.cpp -- picture files on Windows: UTF-16 paths, the exe's own folder,
// and raw reads (no text mode, which would alter a PNG's bytes).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "platform/pictures/picture_file_system.h"

namespace platform::detail::files {

// Converts in two passes, the first only measuring. The length is given explicitly, so no
// terminating zero is counted or stored, and empty text gives an empty string.
std::wstring widen(const std::string& text) {
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            length);
    }
    return out;
}

namespace {

// The reverse of widen, with the same two passes. `count` leaves out any terminating zero, so the
// result can be joined to other text directly.
std::string narrow(const wchar_t* text, size_t count) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), nullptr, 0, nullptr,
                                     nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), out.data(), length, nullptr,
                            nullptr);
    }
    return out;
}

// The system's own wording for an error code, on one line.
std::string describe(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast of a pointer's address. IGNORE_INSERTS leaves placeholders such as %1 alone, since
    // no arguments are passed for them.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The message is copied out before LocalFree releases the system's buffer. A code without
    // wording becomes "error" and its number.
    std::string message = length > 0 ? narrow(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // System messages usually end in a full stop and a line break, which would spoil the one-line
    // errors that put this text in brackets.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

const std::string& installedDataFolder() {
    static const std::string folder = [] {
        std::wstring exe(MAX_PATH, L'\0');
        for (;;) {
            // When the path does not fit, the call fills the buffer and returns its full size, so
            // only a smaller length proves that the path is whole. The room grows from 260 to 520,
            // then 1040 and so on.
            DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
            if (length == 0) {
                return std::string();
            }
            if (length < exe.size()) {
                exe.resize(length);
                break;
            }
            exe.resize(exe.size() * 2);  // a long path: try again with more room
        }
        size_t separator = exe.find_last_of(L"\\/");
        if (separator == std::wstring::npos) {
            return std::string();
        }
        // The + 1 keeps the separator: C:\Games\talvorin.exe gives C:\Games\, and a relative name
        // can be appended as it is.
        return narrow(exe.data(), separator + 1);
    }();
    return folder;
}

bool isAbsolutePath(const char* path) {
    bool rooted = path[0] == '\\' || path[0] == '/';
    // The test for an empty name comes first, so path[1] is read only when it lies within the
    // string or is its terminating zero.
    bool drive = path[0] != '\0' && path[1] == ':';
    return rooted || drive;
}

std::string workingDirectoryPlace(const char* path) {
    // Asked with no buffer, the call returns the room needed including the terminating zero; the
    // second call returns the length without it. For C:\Games that is 9, then 8.
    DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring cwd(length, L'\0');
    length = GetCurrentDirectoryW(length, cwd.data());
    if (length == 0) {
        return path;
    }
    std::string place = narrow(cwd.data(), length);
    // Only a drive's root, such as C:\, already ends in a separator.
    if (place.back() != '\\') {
        place += '\\';
    }
    return place + path;
}

Opened openRegularFile(const std::string& path, FileHandle* file, uint64_t* size,
                       std::string* error) {
    // Folders open only with backup semantics; opened, they are reported as folders.
    HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // A name Windows cannot accept cannot exist either, so it counts as missing and
        // readPictureFile tries its next place.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_INVALID_NAME) {
            return Opened::Missing;
        }
        *error = "cannot open it (" + describe(code) + ")";
        return Opened::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const char* problem = nullptr;
    // The order matters: devices and pipes are turned away first, and `info` is filled by the
    // second test before the third reads its attributes.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        problem = "not a regular file";
    } else if (GetFileInformationByHandle(handle, &info) == 0) {
        problem = "cannot look at it";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem = "not a regular file (a folder)";
    }
    if (problem != nullptr) {
        *error = problem;
        // Only Yes hands the handle to the caller, so a refused file is closed here.
        CloseHandle(handle);
        return Opened::Failed;
    }
    *file = reinterpret_cast<FileHandle>(handle);
    *size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return Opened::Yes;
}

bool readWhole(FileHandle file, size_t size, std::vector<uint8_t>* bytes, std::string* error) {
    HANDLE handle = reinterpret_cast<HANDLE>(file);
    bytes->resize(size);
    size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        // ReadFile counts in 32 bits, so one request is held to 1 GiB, whatever the width of
        // size_t.
        DWORD ask = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (ReadFile(handle, bytes->data() + done, ask, &got, nullptr) == 0) {
            *error = "cannot read it (" + describe(GetLastError()) + ")";
            return false;
        }
        // Success with no bytes is how ReadFile reports the end of a file; without this test the
        // loop would never finish.
        if (got == 0) {
            *error = "cut short (the file shrank while it was read)";
            return false;
        }
        done += got;
    }
    return true;
}

void closeFile(FileHandle file) {
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

}  // namespace platform::detail::files
