// picture_file_posix.cpp -- picture files on Linux and the browser: paths, open and read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/pictures/picture_file_system.h"

namespace platform::detail::files {

// Nothing absolute is built in, so an installed tree can be moved to another prefix.
const std::string& installedDataFolder() {
    // Worked out on the first call and kept from then on. An empty result makes readPictureFile
    // look in one place only.
    static const std::string folder = [] {
        char exe[4096];
        // readlink adds no terminating zero, so the string is built from the returned length.
        ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length <= 0) {
            return std::string();
        }
        std::string path(exe, static_cast<size_t>(length));
        // For example, /opt/bin/talvorin becomes /opt/bin, then /opt, which gives
        // /opt/share/talvorin/.
        for (int up = 0; up < 2; ++up) {  // drop the program's name, then bin/ or games/
            size_t slash = path.find_last_of('/');
            if (slash == std::string::npos) {
                return std::string();
            }
            path.erase(slash);
        }
        // The closing slash is needed because readPictureFile appends the relative name directly.
        return path + "/share/talvorin/";
    }();
    return folder;
}

bool isAbsolutePath(const char* path) {
    return path[0] == '/';
}

std::string workingDirectoryPlace(const char* path) {
    char cwd[4096];
    // The result only serves a message, so the bare name will do when the working directory cannot
    // be had.
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return path;
    }
    return std::string(cwd) + "/" + path;
}

// Opens without blocking: a FIFO named like a picture must not hang the game.
Opened openRegularFile(const std::string& path, FileHandle* file, uint64_t* size,
                       std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path is not a folder, so the file cannot be there
        // either. Missing lets readPictureFile try its next place, while Failed ends the search.
        if (errno == ENOENT || errno == ENOTDIR) {
            return Opened::Missing;
        }
        *error = std::string("cannot open it (") + std::strerror(errno) + ")";
        return Opened::Failed;
    }
    struct stat info;
    const char* problem = nullptr;
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read, even if the name is given to another meanwhile.
    if (fstat(fd, &info) != 0) {
        problem = "cannot look at it";
    } else if (S_ISDIR(info.st_mode)) {
        problem = "not a regular file (a folder)";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    }
    if (problem != nullptr) {
        *error = problem;
        // The caller closes the file only after Yes, so it has to be closed here.
        close(fd);
        return Opened::Failed;
    }
    *file = fd;
    *size = static_cast<uint64_t>(info.st_size);
    return Opened::Yes;
}

// One read may return fewer bytes than asked for, so it repeats until `size` bytes are in. The
// caller has checked `size` against its limit before this allocates.
bool readWhole(FileHandle file, size_t size, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(static_cast<int>(file), bytes->data() + done, size - done);
        // A signal came before any byte was read; the same read is simply tried again.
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

void closeFile(FileHandle file) {
    close(static_cast<int>(file));
}

}  // namespace platform::detail::files
