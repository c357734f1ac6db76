// picture_file.cpp -- where a picture is looked for, and reading it without trusting it.
#include "platform/pictures/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::detail {
namespace {

// The installed data folder, from where the running program lies: <prefix>/bin/talvorin
// gives <prefix>/share/talvorin/. Empty where the program's own path is unknown. Nothing
// absolute is built in, so an installed tree can be moved to another prefix.
const std::string& installedDataFolder() {
    static const std::string folder = [] {
        char exe[4096];
        ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length <= 0) {
            return std::string();
        }
        std::string path(exe, static_cast<size_t>(length));
        for (int up = 0; up < 2; ++up) {  // drop the program's name, then bin/
            size_t slash = path.find_last_of('/');
            if (slash == std::string::npos) {
                return std::string();
            }
            path.erase(slash);
        }
        return path + "/share/talvorin/";
    }();
    return folder;
}

std::string workingDirectoryPlace(const char* path) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return path;
    }
    return std::string(cwd) + "/" + path;
}

enum class Opened { Yes, Missing, Failed };

// Opens without blocking (a FIFO named like a picture must not hang the game) and makes
// sure that what was opened is an ordinary file of a reasonable size.
Opened openRegularFile(const std::string& path, int* fd, size_t* size, std::string* error) {
    *fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (*fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Opened::Missing;
        }
        *error = std::string("cannot open it (") + std::strerror(errno) + ")";
        return Opened::Failed;
    }
    struct stat info;
    const char* problem = nullptr;
    if (fstat(*fd, &info) != 0) {
        problem = "cannot look at it";
    } else if (S_ISDIR(info.st_mode)) {
        problem = "not a regular file (a folder)";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (info.st_size == 0) {
        problem = "the file is empty";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxPictureFileBytes) {
        problem = "the file is larger than 64 MiB";
    }
    if (problem != nullptr) {
        *error = problem;
        close(*fd);
        return Opened::Failed;
    }
    *size = static_cast<size_t>(info.st_size);
    return Opened::Yes;
}

bool readWhole(int fd, size_t size, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes->data() + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            *error = got == 0 ? "cut short (the file shrank while it was read)"
                              : std::string("cannot read it (") + std::strerror(errno) + ")";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool readPictureFile(const char* path, PictureFile* file, std::string* error) {
    if (path == nullptr || *path == '\0') {
        *error = "no file name";
        return false;
    }
    std::string places[2] = {path, ""};
    int placeCount = 1;
    if (path[0] != '/' && !installedDataFolder().empty()) {
        places[placeCount++] = installedDataFolder() + path;
    }
    int fd = -1;
    size_t size = 0;
    Opened opened = Opened::Missing;
    int place = 0;
    for (; place < placeCount; ++place) {
        opened = openRegularFile(places[place], &fd, &size, error);
        if (opened != Opened::Missing) {
            break;
        }
    }
    if (opened == Opened::Missing) {
        *error = "no such file";
        if (placeCount > 1) {
            *error += " (looked for " + workingDirectoryPlace(path) + " and " + places[1] + ")";
        }
        return false;
    }
    bool ok = opened == Opened::Yes && readWhole(fd, size, &file->bytes, error);
    if (opened == Opened::Yes) {
        close(fd);
    }
    if (ok) {
        PngVerdict verdict = checkPng(file->bytes.data(), file->bytes.size());
        ok = verdict.problem == PngProblem::None;
        if (ok) {
            file->header = verdict.header;
        } else {
            *error = verdict.detail;
            file->bytes = std::vector<uint8_t>();
        }
    }
    if (!ok && place > 0) {
        *error += " (in " + places[place] + ")";  // the installed copy is the bad one
    }
    return ok;
}

}  // namespace platform::detail
