// platform.h -- everything the game asks of the machine: window, images, keys, present.
//
// The game includes this header and nothing else of the platform; it never sees a system
// type. A program links exactly one backend, chosen at link time; backend.h is a backend's
// contract (every function it defines). Each backend has a folder of its own under
// backends/, with its build (CMakeLists.txt) beside it:
//   sdl/       the game's window, over SDL2 (sdl_window.cpp), with gamepads (sdl_gamepad.cpp)
//   headless/  no window: tests and the replay tool hold keys and look at each frame
//   web/       a browser page, built with emscripten; the page's half is in JavaScript
//   win32/     a Windows window on the Win32 API alone
// and beside them what some of them have in common: desktop_window.cpp, what both desktop
// windows run alike (their life, message check, present and key query), and
// pictures_on_disk.cpp (nothing to fetch before a picture is read).
// What every backend shares is the rest of this folder, one library (talvorin_platform), so
// that every backend shows the same pixels and keeps the same time:
//   pictures/  finding, reading and checking picture files, decoding, the image store
//              (loadImage, loadImageTiles, releaseImage, measureImage)
//   drawing/   the display list and composing the back buffer from what changed
//              (selectDrawTarget, clearDrawTarget, drawImage); the scaler for other sizes
//   keys/      held keys with quick taps latched; the pads' rule; the key-script format
//   pacing/    60 frames a second on any display
//   frame/     the order every present follows, each backend supplying its system's steps
//   window/    the desktop windows' policy: their size, the letterbox, when to pause
//   maths/     vectorLength
#pragma once

#include <cstdint>

using ImageHandle = int32_t;  // names a loaded image; kNoImage when a load failed

constexpr ImageHandle kNoImage = -1;
constexpr int32_t kBackBuffer = -2;  // the only draw target the game uses

constexpr int32_t kScreenWidth = 1920;  // back-buffer pixels
constexpr int32_t kScreenHeight = 1080;

// Key scan codes, by physical key position.
constexpr int32_t kKeyEsc = 0x01;
constexpr int32_t kKeyEnter = 0x1C;
constexpr int32_t kKeySpace = 0x39;
constexpr int32_t kKeyUp = 0xC8;
constexpr int32_t kKeyLeft = 0xCB;
constexpr int32_t kKeyRight = 0xCD;
constexpr int32_t kKeyEnd = 0xCF;

struct Vec3 {
    float x;
    float y;
    float z;
};

namespace platform {

// Before startUp: ask for a window (1) rather than full screen, and name it.
void useWindowedMode(int32_t windowed);
void setWindowTitle(const char* title);

// Opens the window and input. Returns false, after one line on stderr saying why,
// when there is no display or video driver.
bool startUp();

// Destroys the window and every image. Repeated calls do nothing; afterwards present,
// checkMessages and releaseImage are harmless.
void shutDown();

void selectDrawTarget(int32_t target);
void setScreenMode(int32_t width, int32_t height, int32_t colourBits, int32_t refreshHz);

// Handles window events. 0 while the game may go on; non-zero at every call once the
// window is closed or the platform shut down. Sleeps (does not return) while the window
// is minimised or has lost focus.
int32_t checkMessages();

void clearDrawTarget();  // the whole back buffer becomes black
void present();          // shows the back buffer and paces the loop to 60 frames a second

// 1 while the key is down (or was tapped since the previous present), else 0. A gamepad's
// buttons hold keys too (window backend).
int32_t isKeyHeld(int32_t scanCode);

// Images. A file that is missing or not a sound PNG gives one line on stderr naming it and
// the reason, and kNoImage; so does a sprite whose image data is damaged. A large picture's
// pixels are decoded later (picture_decoding.h); if its data turns out damaged it then gives its
// line, and its handle names nothing from then on: it is never measured nor drawn.
// Every call taking a handle ignores kNoImage and handles it does not know.
ImageHandle loadImage(const char* path);
// Cuts the file into `count` tiles of tileWidth x tileHeight, `across` to a row, numbered
// row by row; tile i goes to handles[i]. Returns 0, or -1 with every element kNoImage.
int32_t loadImageTiles(const char* path, int32_t count, int32_t across, int32_t down,
                       int32_t tileWidth, int32_t tileHeight, ImageHandle* handles);
void releaseImage(ImageHandle image);
void measureImage(ImageHandle image, int32_t* width, int32_t* height);
// Unscaled, top-left corner at (x, y); `blend` honours the image's alpha channel.
void drawImage(int32_t x, int32_t y, ImageHandle image, int32_t blend);

float vectorLength(Vec3 v);

}  // namespace platform
