// image_store.h -- the loaded images behind their handles, shared by every backend
// (platform.h's loadImage, loadImageTiles, releaseImage and measureImage).
//
// loadImage reads and checks a file at once, so a missing or broken file is known at once;
// when its pixels are decoded is picture_decoding.h's concern.
//
// A released image keeps its pixels until whoever draws them (the compositor) says no frame
// shows them any more (forgetUnshownImages); the store itself knows nothing of frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

// Pixels are 0xAARRGGBB, rows packed without padding.
struct ImageView {
    int32_t width;
    int32_t height;
    bool opaque;  // every alpha is 255: rows can be copied instead of blended
    const uint32_t* pixels;
};

// The pixels behind a handle the game may use, decoded first if they were not yet. False
// when the handle names no image, or its data turns out to be damaged (one line on stderr,
// and the image then counts as missing).
bool findImage(ImageHandle image, ImageView* view);

// What a backend answers before each picture file is read (beforePictureLoad, backend.h).
// In a browser the file is fetched by then, or the game yields until it arrives (its thread,
// the page's or its worker's, goes on answering meanwhile). A picture the game needs only
// later (a browser's end screens) may be answered Later where `mayComeLater`: the image is
// stored without pixels and draws as nothing until it lands. A missing file is reported as
// any other. A link-time hook, not a function pointer: the browser's wait unwinds the stack
// (ASYNCIFY), which it cannot do through an indirect call.
enum class FileArrival : uint8_t {
    Here,     // the file can be read now
    Later,    // still on its way, and not waited for: see landArrivedPictures
    Missing,  // it cannot be had (a download that failed); `error` says why
};

// Reads the files of the pictures answered Later whose files have arrived since (the backend
// calls this between frames, when it hears of one): each is drawn from the next frame on,
// and one whose file cannot be had counts as missing from then on.
void landArrivedPictures();

// The files of the pictures still on their way that were drawn or measured since the last
// call, each named once, in the order they were loaded: the backend can say which pictures
// the screen waits for (a browser's page shows the title's own preview over its screen while
// it waits for the title, and a loading line while it waits for another).
std::vector<std::string> takeAsksForArriving();

// Frees the pixels of released images for which isShown answers false.
using ImageShownCheck = bool (*)(ImageHandle image);
void forgetUnshownImages(ImageShownCheck isShown);

// Every image goes, shown or not (shut-down).
void releaseAllImages();

}  // namespace platform::detail
