// scale_frame.cpp -- a 1920 x 1080 frame picture scaled by the project's own scaler, as a
// window of another size shows it: the reference for the Windows exe's scaled window.
//   scale_frame IN.png WIDTH HEIGHT OUT.png
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/drawing/scaler.h"
#include "platform/pictures/picture_file.h"
#include "platform/pictures/png_decode.h"
#include "png_write.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: scale_frame IN.png WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    int32_t width = std::atoi(argv[2]);
    int32_t height = std::atoi(argv[3]);
    platform::detail::PictureFile file;
    platform::detail::DecodedPicture frame;
    std::string error;
    if (!platform::detail::readPictureFile(argv[1], &file, &error) ||
        !platform::detail::decodePng(file, &frame, &error)) {
        std::fprintf(stderr, "scale_frame: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (frame.width != kScreenWidth || frame.height != kScreenHeight || width < 1 || height < 1) {
        std::fprintf(stderr, "scale_frame: needs a %dx%d frame and a size\n", kScreenWidth,
                     kScreenHeight);
        return 2;
    }
    platform::detail::ScaleMap map = platform::detail::makeScaleMap(width, height);
    std::vector<uint32_t> scaled(static_cast<size_t>(width) * height);
    platform::detail::scaleArea(map, frame.pixels.get(),
                                platform::detail::Rect{0, 0, width, height}, scaled.data(), width);
    if (!tools::writePng(argv[4], scaled.data(), width, height, &error)) {
        std::fprintf(stderr, "scale_frame: %s: %s\n", argv[4], error.c_str());
        return 1;
    }
    return 0;
}
