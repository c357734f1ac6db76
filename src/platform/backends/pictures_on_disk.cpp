// pictures_on_disk.cpp -- beforePictureLoad where the picture files are on disk (the
// desktop windows, the headless backend): nothing to fetch first.
#include <string>

#include "platform/pictures/image_store.h"

namespace platform::detail {

FileArrival beforePictureLoad(const char*, bool, std::string*) {
    return FileArrival::Here;
}

}  // namespace platform::detail
