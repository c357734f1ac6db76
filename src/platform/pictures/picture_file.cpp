// picture_file.cpp -- where a picture is looked for, and reading it without trusting it.
#include "platform/pictures/picture_file.h"

#include "platform/pictures/picture_file_system.h"

namespace platform::detail {

using files::Opened;

namespace {

// A picture file holds something, and nothing the size of a whole disk: the limit comes
// before any memory is taken for it.
bool sizeAllowed(uint64_t size, std::string* error) {
    if (size == 0) {
        *error = "the file is empty";
    } else if (size > kMaxPictureFileBytes) {
        *error = "the file is larger than " + std::to_string(kMaxPictureFileBytes >> 20) + " MiB";
    }
    return size > 0 && size <= kMaxPictureFileBytes;
}

}  // namespace

bool readPictureFile(const char* path, PictureFile* picture, std::string* error) {
    if (path == nullptr || *path == '\0') {
        *error = "no file name";
        return false;
    }
    std::string places[2] = {path, ""};
    int placeCount = 1;
    if (!files::isAbsolutePath(path) && !files::installedDataFolder().empty()) {
        places[placeCount++] = files::installedDataFolder() + path;
    }
    files::FileHandle file = 0;
    uint64_t size = 0;
    Opened opened = Opened::Missing;
    int place = 0;
    for (; place < placeCount; ++place) {
        opened = files::openRegularFile(places[place], &file, &size, error);
        if (opened != Opened::Missing) {
            break;
        }
    }
    if (opened == Opened::Missing) {
        *error = "no such file";
        if (placeCount > 1) {
            *error +=
                " (looked for " + files::workingDirectoryPlace(path) + " and " + places[1] + ")";
        }
        return false;
    }
    bool ok = opened == Opened::Yes && sizeAllowed(size, error) &&
              files::readWhole(file, static_cast<size_t>(size), &picture->bytes, error);
    if (opened == Opened::Yes) {
        files::closeFile(file);
    }
    if (ok) {
        PngVerdict verdict = checkPng(picture->bytes.data(), picture->bytes.size());
        ok = verdict.problem == PngProblem::None;
        if (ok) {
            picture->header = verdict.header;
        } else {
            *error = verdict.detail;
            picture->bytes = std::vector<uint8_t>();
        }
    }
    if (!ok && place > 0) {
        *error += " (in " + places[place] + ")";  // the installed copy is the bad one
    }
    return ok;
}

}  // namespace platform::detail
