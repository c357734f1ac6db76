// picture_worker.cpp -- the browser's picture decoder, a wasm module of its own run in a Web
// Worker (picture_worker.js): it checks a PNG file's bytes and decodes them with the game's
// own decoder, so that the page's thread never decodes and the pixels are the desktop's.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pictures/png_check.h"
#include "platform/pictures/png_decode.h"

namespace {

std::vector<uint8_t> input;
platform::detail::DecodedPicture picture;
std::string error;

}  // namespace

extern "C" {

// Room for a file of `size` bytes, which the worker then copies in.
EMSCRIPTEN_KEEPALIVE uint8_t* worker_input(int32_t size) {
    if (size <= 0 || static_cast<size_t>(size) > platform::detail::kMaxPictureFileBytes) {
        return nullptr;
    }
    input.assign(static_cast<size_t>(size), 0);
    return input.data();
}

// Checks and decodes the file put in; 1 when worker_pixels has its pixels, else 0 and
// worker_error says why.
EMSCRIPTEN_KEEPALIVE int32_t worker_decode() {
    picture = platform::detail::DecodedPicture();
    platform::detail::PngVerdict verdict = platform::detail::checkPng(input.data(), input.size());
    if (verdict.problem != platform::detail::PngProblem::None) {
        error = verdict.detail;
        return 0;
    }
    platform::detail::PictureFile file;
    file.bytes.swap(input);
    file.header = verdict.header;
    bool decoded = platform::detail::decodePng(file, &picture, &error);
    input.clear();
    return decoded ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* worker_pixels() {
    return picture.pixels.get();
}
EMSCRIPTEN_KEEPALIVE int32_t worker_width() {
    return picture.width;
}
EMSCRIPTEN_KEEPALIVE int32_t worker_height() {
    return picture.height;
}
EMSCRIPTEN_KEEPALIVE const char* worker_error() {
    return error.c_str();
}

// The pixels have been copied out.
EMSCRIPTEN_KEEPALIVE void worker_done() {
    picture = platform::detail::DecodedPicture();
}

}  // extern "C"
