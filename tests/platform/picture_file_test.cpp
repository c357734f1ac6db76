// Picture files from outside: every kind of PNG decodes like a reference decoder, and every
// kind of broken file ends in one exact line while the game plays on.
#include "platform/pictures/picture_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "main/game_state.h"
#include "platform/pictures/png_check.h"
#include "platform/pictures/png_decode.h"
#include "replay_trace.h"
#include "support/game_run.h"
#include "support/test_system.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const fs::path kSeeds = fs::path(TALVORIN_SOURCE_DIR) / "tests" / "fuzz" / "seeds";

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The reference decoder is ImageMagick, a program of the Linux build machine: the Windows
// build of these tests leaves this comparison to the Linux one.
#ifndef _WIN32
// ImageMagick (libpng underneath) decodes the file to 16-bit RGBA; the high bytes are what
// an 8-bit reader must give (16-bit samples lose their low byte, small depths are scaled).
std::vector<uint32_t> referenceDecode(const fs::path& path, int32_t pixelCount) {
    std::string command =
        "convert '" + path.string() + "' -depth 16 -endian MSB rgba:- 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::vector<uint8_t> bytes;
    if (pipe != nullptr) {
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        pclose(pipe);
    }
    std::vector<uint32_t> pixels;
    if (bytes.size() != static_cast<size_t>(pixelCount) * 8) {
        return pixels;
    }
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint8_t* p = bytes.data() + i * 8;  // R, G, B, A as big-endian 16-bit words
        pixels.push_back((uint32_t{p[6]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[2]} << 8) |
                         p[4]);
    }
    return pixels;
}

class DecodesLikeReference : public ::testing::TestWithParam<fs::path> {};

TEST_P(DecodesLikeReference, PixelForPixel) {
    platform::detail::PictureFile file;
    platform::detail::DecodedPicture picture;
    std::string error;
    ASSERT_TRUE(platform::detail::readPictureFile(GetParam().c_str(), &file, &error)) << error;
    ASSERT_TRUE(platform::detail::decodePng(file, &picture, &error)) << error;
    int32_t count = picture.width * picture.height;
    std::vector<uint32_t> expected = referenceDecode(GetParam(), count);
    ASSERT_EQ(expected.size(), static_cast<size_t>(count)) << "the reference decoder failed";
    std::vector<uint32_t> decoded(picture.pixels.get(), picture.pixels.get() + count);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(decoded[i], expected[i])
            << "pixel (" << i % picture.width << ", " << i / picture.width << ")";
    }
    EXPECT_EQ(picture.opaque, std::all_of(expected.begin(), expected.end(),
                                          [](uint32_t p) { return (p >> 24) == 0xFF; }));
}

std::vector<fs::path> picturesIn(const fs::path& folder, bool skipOtherFormats) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" &&
            !(skipOtherFormats && name.rfind("not_png", 0) == 0)) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string testName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

// Every colour type and bit depth, tRNS, 16-bit and interlaced files.
INSTANTIATE_TEST_SUITE_P(EveryKind, DecodesLikeReference,
                         ::testing::ValuesIn(picturesIn(kSeeds, true)), testName);
// The game's own pictures decode exactly as a libpng reader decodes them.
INSTANTIATE_TEST_SUITE_P(ShippedPictures, DecodesLikeReference,
                         ::testing::ValuesIn(picturesIn(fs::path(TALVORIN_SOURCE_DIR) / "img",
                                                        false)),
                         testName);
#endif

// ---------------------------------------------------------------- broken files -------

std::string be32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A chunk with its length and a correct checksum.
std::string chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    uint32_t crc =
        platform::detail::pngCrc(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

std::string header(uint32_t width, uint32_t height, char depth = 8, char colour = 6) {
    return chunk("IHDR", be32(width) + be32(height) + depth + colour + std::string(3, '\0'));
}

const std::string kEnd = chunk("IEND", "");

std::string seed(const char* name) {
    return readBytes(kSeeds / name);
}

std::string withByteFlipped(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    return bytes;
}

struct BrokenCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // puts something at the picture's path
    std::string reason;  // what the one line must say; {tried} stands for the places looked in
};

// The places a missing picture is looked for: the working directory, then the data folder
// installed beside the program (here the test program's build folder): share/talvorin/
// beside its bin/ folder on Linux, the program's own folder on Windows.
std::string placesTried(const fs::path& folder, const std::string& name) {
#ifdef _WIN32
    fs::path installed = runningProgram().parent_path();
#else
    fs::path installed = runningProgram().parent_path().parent_path() / "share/talvorin";
#endif
    return (folder / name).string() + " and " + (installed / name).string();
}

std::function<void(const fs::path&)> bytes(const std::string& content) {
    return [content](const fs::path& path) { std::ofstream(path, std::ios::binary) << content; };
}

class BrokenPicture : public ::testing::TestWithParam<BrokenCase> {};

// The bad file stands in for the title picture: the line names it and the reason, the
// title stays black, and Enter, play and Esc go on as with a missing picture.
TEST_P(BrokenPicture, OneExactLineAndTheGamePlaysOn) {
    StandardRun run;
    run.folder.remove("img/GameTitle.png");
    GetParam().make(run.folder.path("img/GameTitle.png"));
    hold(run.keys, 2);
    hold(run.keys, 1, kEnter);
    hold(run.keys, 3, kRight);
    hold(run.keys, 1, kEsc);
    hold(run.keys, 2);
    uint32_t titlePixel = 0;
    run.onFrame = [&](const FrameRecord& frame) {
        if (frame.number == 2) {
            titlePixel = pixelAt(960, 540);
        }
    };
    ::testing::internal::CaptureStderr();
    run.run();
    std::string said = ::testing::internal::GetCapturedStderr();

    std::string reason = GetParam().reason;
    size_t tried = reason.find("{tried}");
    if (tried != std::string::npos) {
        reason.replace(tried, 7, placesTried(run.folder.root(), "img/GameTitle.png"));
    }
    EXPECT_EQ(said, "talvorin: cannot load img/GameTitle.png: " + reason + "\n");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.frames.size(), 9u);
    EXPECT_EQ(run.frames[3].state, Play);
    EXPECT_EQ(run.frames[8].state, Title);
    EXPECT_EQ(titlePixel, 0xFF000000u);
}

// A PNG that ends inside, or right after, a chunk placed before the image data.
const std::string kCutAfterTransparency =
    kSignature + header(2, 2, 8, 2) + chunk("tRNS", std::string(6, '\1'));
const std::string kCutInText =
    kSignature + header(2, 2) + chunk("tEXt", std::string("Comment\0cut", 11));

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenPicture,
    ::testing::Values(
        BrokenCase{"Missing", [](const fs::path&) {}, "no such file (looked for {tried})"},
        BrokenCase{"Empty", bytes(""), "the file is empty"},
        BrokenCase{"Folder", [](const fs::path& path) { fs::create_directory(path); },
                   "not a regular file (a folder)"},
        BrokenCase{"HugeFile",
                   [](const fs::path& path) {
                       bytes(kSignature)(path);
                       fs::resize_file(path, (uint64_t{64} << 20) + 1);
                   },
                   "the file is larger than 64 MiB"},
        BrokenCase{"PlainText", bytes("a picture, honest\n"), "not a PNG file"},
        BrokenCase{"XpmWithShortRows", bytes(seed("not_png_xpm.png")), "not a PNG file"},
        BrokenCase{"SvgOpening", bytes("<svg"), "not a PNG file"},
        BrokenCase{"SvgDeclaringHugeSize", bytes(seed("not_png_svg.png")), "not a PNG file"},
        BrokenCase{"QoiDeclaringHugeSize", bytes(seed("not_png_qoi.png")), "not a PNG file"},
        BrokenCase{"SignatureOnly", bytes(kSignature),
                   "cut short (the file ends before its end chunk)"},
        BrokenCase{"CutAfterTransparency", bytes(kCutAfterTransparency),
                   "cut short (the file ends before its end chunk)"},
        BrokenCase{"CutInsideText", bytes(kCutInText.substr(0, kCutInText.size() - 6)),
                   "cut short (the file ends inside chunk tEXt)"},
        BrokenCase{"CutInsideImageData", bytes(seed("rgba8.png").substr(0, 200)),
                   "cut short (the file ends inside chunk IDAT)"},
        BrokenCase{"CutBeforeTheEnd",
                   bytes(seed("rgba8.png").substr(0, seed("rgba8.png").size() - 12)),
                   "cut short (the file ends before its end chunk)"},
        BrokenCase{"SizeBomb", bytes(kSignature + header(60000, 60000) + kEnd),
                   "60000 x 60000 is too large (at most 8192 on a side and 8388608 pixels)"},
        BrokenCase{"TooWide", bytes(kSignature + header(8193, 1) + kEnd),
                   "8193 x 1 is too large (at most 8192 on a side and 8388608 pixels)"},
        BrokenCase{"TooManyPixels", bytes(kSignature + header(4096, 4096) + kEnd),
                   "4096 x 4096 is too large (at most 8192 on a side and 8388608 pixels)"},
        BrokenCase{"BadChecksum", bytes(withByteFlipped(seed("rgba8.png"), 60)),
                   "damaged (chunk IDAT fails its checksum)"},
        BrokenCase{"HeaderNotFirst", bytes(kSignature + chunk("tEXt", "a") + header(2, 2) + kEnd),
                   "damaged (the file does not start with an IHDR chunk)"},
        BrokenCase{"BadBitDepth", bytes(kSignature + header(2, 2, 4, 2) + kEnd),
                   "damaged (the header gives colour type 2 with bit depth 4)"},
        BrokenCase{"NoImageData", bytes(kSignature + header(2, 2) + kEnd),
                   "damaged (no image data)"},
        BrokenCase{"TooLittleImageData",
                   bytes(kSignature + header(4000, 2000) + chunk("IDAT", "xy") + kEnd),
                   "damaged (2 bytes of image data cannot fill 4000 x 2000 pixels)"},
        BrokenCase{"DamagedImageData",
                   bytes(kSignature + header(2, 2) + chunk("IDAT", "not deflate") + kEnd),
                   "damaged image data (bad zlib header)"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

// Opening a FIFO for reading would wait for a writer forever. Windows has no FIFO that lives
// at a path in a folder.
#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Fifo, BrokenPicture,
    ::testing::Values(BrokenCase{"Fifo", [](const fs::path& path) { mkfifo(path.c_str(), 0600); },
                                 "not a regular file"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });
#endif

// ------------------------------------------------- damaged image data, measured -------

// A game that walks, jumps, fires and lets the shots fly, traced frame by frame as the
// replay tool traces it, with whatever stderr said.
struct TracedGame {
    std::string trace;
    std::string said;
};

TracedGame traceGame(StandardRun& run) {
    hold(run.keys, 2);
    hold(run.keys, 1, kEnter);
    hold(run.keys, 30, kRight | kSpace);
    hold(run.keys, 20, kUp | kLeft | kSpace);
    hold(run.keys, 60);
    TracedGame traced;
    run.onFrame = [&](const FrameRecord& frame) {
        replay::appendTraceLine(
            traced.trace, replay::FrameInfo{frame.number, frame.state, frame.next, frame.keys},
            player, enemy, ShotPool);
    };
    ::testing::internal::CaptureStderr();
    run.run();
    traced.said = ::testing::internal::GetCapturedStderr();
    return traced;
}

class DamagedImageData : public ::testing::TestWithParam<const char*> {};

// A picture whose data cannot be decoded is a missing picture in every slot the game
// measures: no size (the fallback size, not the header's), nothing drawn, one line. The
// fixture has a size of its own, so a size taken from its header would show in the trace.
TEST_P(DamagedImageData, PlaysExactlyAsAMissingFile) {
    const std::string name = GetParam();
    StandardRun missing;
    missing.folder.remove(name);
    TracedGame withoutFile = traceGame(missing);

    StandardRun damaged;
    damaged.folder.writeDamaged(name, 83, 41);
    TracedGame withDamage = traceGame(damaged);

    EXPECT_EQ(withDamage.said,
              "talvorin: cannot load " + name + ": damaged image data (bad zlib header)\n");
    EXPECT_NE(withoutFile.said.find("talvorin: cannot load " + name + ": no such file"),
              std::string::npos);
    EXPECT_FALSE(withDamage.trace.empty());
    std::istringstream damagedLines(withDamage.trace), missingLines(withoutFile.trace);
    std::string damagedLine, missingLine;
    while (std::getline(missingLines, missingLine)) {
        std::getline(damagedLines, damagedLine);
        ASSERT_EQ(damagedLine, missingLine);
    }
    EXPECT_FALSE(std::getline(damagedLines, damagedLine));
}

INSTANTIATE_TEST_SUITE_P(MeasuredSlots, DamagedImageData,
                         ::testing::Values("img/PlayerRightLife3.png", "img/EnemyLife3.png",
                                           "img/Bullet.png"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             return name;
                         });

// The tiles of a chip sheet whose data is damaged are refused, with one line, as for a
// missing sheet: no handle names a tile.
TEST(DamagedImageData, ChipSheetIsRefused) {
    ImageFolder folder;
    folder.writeDamaged("img/Map/mapChip.png", 80, 40);
    ImageHandle tiles[2] = {5, 6};
    ::testing::internal::CaptureStderr();
    int32_t result = platform::loadImageTiles(folder.path("img/Map/mapChip.png").string().c_str(),
                                              2, 2, 1, 40, 40, tiles);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(tiles[0], kNoImage);
    EXPECT_EQ(tiles[1], kNoImage);
    EXPECT_EQ(said, "talvorin: cannot load " + folder.path("img/Map/mapChip.png").string() +
                        ": damaged image data (bad zlib header)\n");
}

}  // namespace
