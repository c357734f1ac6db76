// png_check.cpp -- the structure check of a PNG file, made on the whole file in memory.
#include "platform/pictures/png_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform::detail {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// 4 + 4 + 4 bytes.
constexpr size_t kChunkFrame = 12;  // length, type and checksum around a chunk's data
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
// Deflate turns one input byte into at most about 1032 output bytes; image data shorter
// than that allows cannot fill the declared picture.
constexpr int64_t kMaxInflateRatio = 1032;

// Entry n is what the byte n leaves after eight single-bit steps of the CRC-32 division, lowest
// bit first, so pngCrc can take a whole byte per lookup.
struct CrcTable {
    uint32_t entries[256];
    constexpr CrcTable() : entries() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
    }
};
// Built at compile time, so it is ready before any other static object's constructor could need
// it.
constexpr CrcTable kCrcTable;

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would reach the sign bit. The bytes 00 00 07 80 give 1920.
uint32_t readBigEndian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Accepting ASCII letters only also means that checkPng can print the type in its messages as
// text.
bool isChunkType(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        bool letter = (type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z');
        if (!letter) {
            return false;
        }
    }
    return true;
}

// Channels per pixel of a colour type with a legal bit depth, or 0 for a bad pair.
int32_t channelsOf(int32_t colourType, int32_t bitDepth) {
    // The results are samples per pixel: one for grey or a palette index, two for grey with alpha,
    // three for RGB, four for RGBA. checkPng multiplies them by the depth to get bits per pixel.
    bool eightOrSixteen = bitDepth == 8 || bitDepth == 16;
    switch (colourType) {
        case 0:
            return (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || eightOrSixteen) ? 1 : 0;
        case 2:
            return eightOrSixteen ? 3 : 0;
        case 3:
            return (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8) ? 1 : 0;
        case 4:
            return eightOrSixteen ? 2 : 0;
        case 6:
            return eightOrSixteen ? 4 : 0;
        default:
            return 0;
    }
}

// mingw-w64's "printf" is Microsoft's; its own C99 printf (the one in use) is gnu_printf.
#ifdef __MINGW32__
#define TALVORIN_PRINTF_FORMAT gnu_printf
#else
#define TALVORIN_PRINTF_FORMAT printf
#endif
PngVerdict fail(PngVerdict verdict, PngProblem problem, const char* format, ...)
    __attribute__((format(TALVORIN_PRINTF_FORMAT, 3, 4)));

// Works on its own copy of the verdict, so a header already read stays in the result. vsnprintf
// cuts a message that is too long for `detail` and still ends it with a zero.
PngVerdict fail(PngVerdict verdict, PngProblem problem, const char* format, ...) {
    verdict.problem = problem;
    va_list args;
    va_start(args, format);
    std::vsnprintf(verdict.detail, sizeof verdict.detail, format, args);
    va_end(args);
    return verdict;
}

// The header chunk's 13 bytes.
PngVerdict readHeader(PngVerdict verdict, const uint8_t* data) {
    uint32_t width = readBigEndian(data);
    uint32_t height = readBigEndian(data + 4);
    int32_t bitDepth = data[8];
    int32_t colourType = data[9];
    if (width == 0 || height == 0) {
        return fail(verdict, PngProblem::Damaged, "damaged (the header gives a size of %u x %u)",
                    width, height);
    }
    // The sides are tested first, so the product is formed only from values up to 8192 and cannot
    // overflow. 8192 x 1024 is exactly the pixel limit and passes; 4096 x 4096 is refused although
    // both sides fit.
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        int64_t{width} * int64_t{height} > kMaxPicturePixels) {
        return fail(verdict, PngProblem::TooLarge,
                    "%u x %u is too large (at most %d on a side and %lld pixels)", width, height,
                    kMaxPictureSide, static_cast<long long>(kMaxPicturePixels));
    }
    if (channelsOf(colourType, bitDepth) == 0) {
        return fail(verdict, PngProblem::Damaged,
                    "damaged (the header gives colour type %d with bit depth %d)", colourType,
                    bitDepth);
    }
    // PNG defines only method 0 for compression and for filtering, and interlacing is either 0
    // (none) or 1.
    if (data[10] != 0 || data[11] != 0 || data[12] > 1) {
        return fail(verdict, PngProblem::Damaged,
                    "damaged (the header gives compression %d, filter %d, interlace %d)", data[10],
                    data[11], data[12]);
    }
    // The casts to signed lose nothing now that both sides are at most 8192. The header is stored
    // only once every field has passed.
    verdict.header = PngHeader{static_cast<int32_t>(width), static_cast<int32_t>(height), bitDepth,
                               colourType, data[12] == 1};
    return verdict;
}

}  // namespace

// Starts from all ones and inverts at the end, as CRC-32 requires; no bytes at all give 0.
uint32_t pngCrc(const uint8_t* bytes, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c = kCrcTable.entries[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// Walks the chunks from the signature to IEND, adding up the image data, and stops at the first
// problem. Throughout, `at` is the start of a chunk and never exceeds `size`, which keeps the
// subtractions below from wrapping round.
PngVerdict checkPng(const uint8_t* bytes, size_t size) {
    PngVerdict verdict{};
    verdict.problem = PngProblem::None;
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0) {
        return fail(verdict, PngProblem::NotPng, "not a PNG file");
    }
    size_t at = sizeof kSignature;
    int64_t imageDataBytes = 0;
    bool sawHeader = false;
    for (;;) {
        // Past this test the length, type and checksum fields can be read, even for a chunk
        // without data.
        if (size - at < kChunkFrame) {
            return fail(verdict, PngProblem::CutShort,
                        at == size ? "cut short (the file ends before its end chunk)"
                                   : "cut short (the file ends inside a chunk)");
        }
        uint32_t length = readBigEndian(bytes + at);
        const uint8_t* type = bytes + at + 4;
        if (!isChunkType(type) || length > kMaxChunkLength) {
            return fail(verdict, PngProblem::Damaged, "damaged (a bad chunk at byte %zu)", at);
        }
        char name[5] = {static_cast<char>(type[0]), static_cast<char>(type[1]),
                        static_cast<char>(type[2]), static_cast<char>(type[3]), '\0'};
        // Compares with the room left instead of adding to `at`, so a huge length cannot overflow.
        // With 100 bytes in the file and a chunk at 33, its data may take at most 100 - 33 - 12 =
        // 55 bytes.
        if (size - at - kChunkFrame < length) {
            return fail(verdict, PngProblem::CutShort, "cut short (the file ends inside chunk %s)",
                        name);
        }
        const uint8_t* data = type + 4;
        // The checksum covers the 4 type bytes and the data but not the length field, and is
        // stored right after the data. It can be read only because the test above found the whole
        // chunk present.
        if (pngCrc(type, size_t{length} + 4) != readBigEndian(data + length)) {
            return fail(verdict, PngProblem::Damaged, "damaged (chunk %s fails its checksum)",
                        name);
        }
        bool isHeader = std::strcmp(name, "IHDR") == 0;
        // True in two cases: the first chunk is not IHDR, or a later one is. Every chunk handled
        // after this therefore has a header before it.
        if (isHeader != !sawHeader) {
            return fail(verdict, PngProblem::Damaged,
                        sawHeader ? "damaged (a second IHDR chunk)"
                                  : "damaged (the file does not start with an IHDR chunk)");
        }
        if (isHeader) {
            // readHeader reads data[0] to data[12] without a length of its own, so the size must
            // be settled first.
            if (length != 13) {
                return fail(verdict, PngProblem::Damaged, "damaged (an IHDR chunk of %u bytes)",
                            length);
            }
            verdict = readHeader(verdict, data);
            if (verdict.problem != PngProblem::None) {
                return verdict;
            }
            sawHeader = true;
        } else if (std::strcmp(name, "IDAT") == 0) {
            // An encoder may split the image data over several IDAT chunks; only their sum says
            // anything about the picture.
            imageDataBytes += length;
        } else if (std::strcmp(name, "IEND") == 0) {
            break;  // anything after the end chunk is ignored, as every reader does
        }
        at += kChunkFrame + length;
    }
    // Reached only through IEND, which is accepted only after a valid IHDR, so the header is
    // filled in here.
    const PngHeader& header = verdict.header;
    int64_t bitsPerPixel =
        int64_t{channelsOf(header.colourType, header.bitDepth)} * header.bitDepth;
    // Rounded up to whole bytes: 10 x 10 pixels of 1 bit are 100 bits, so 13 bytes. Filter bytes
    // and row padding are left out, which makes this a lower bound that no intact picture falls
    // below.
    int64_t leastDataBytes = (int64_t{header.width} * header.height * bitsPerPixel + 7) / 8;
    if (imageDataBytes == 0) {
        return fail(verdict, PngProblem::Damaged, "damaged (no image data)");
    }
    // The 1024 spare bytes keep the estimate from turning away tiny pictures. A 1920 x 1080 RGBA
    // picture with 8-bit samples needs 8,294,400 bytes, so it passes with 8,037 bytes of image
    // data and fails with 8,036.
    if (leastDataBytes > imageDataBytes * kMaxInflateRatio + 1024) {
        return fail(verdict, PngProblem::Damaged,
                    "damaged (%lld bytes of image data cannot fill %d x %d pixels)",
                    static_cast<long long>(imageDataBytes), header.width, header.height);
    }
    return verdict;
}

}  // namespace platform::detail
