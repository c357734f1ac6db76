// image_folder.h -- folders of fixture pictures for tests, and the standard set of game
// pictures in distinct solid colours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A folder holding an img/ tree; the game runs with it as working directory.
class ImageFolder {
public:
    ImageFolder();  // empty: every load fails
    ~ImageFolder();
    ImageFolder(const ImageFolder&) = delete;
    ImageFolder& operator=(const ImageFolder&) = delete;
    // A solid picture; alpha 255 unless given.
    void writeSolid(const std::string& name, int32_t width, int32_t height, uint32_t argb);
    // Any pixels, row by row.
    void writePixels(const std::string& name, int32_t width, int32_t height,
                     const std::vector<uint32_t>& argb);
    void writeBytes(const std::string& name, const std::string& bytes);
    // A solid picture whose image data is spoilt (the zlib header) with every checksum made
    // right again: its structure is sound, only decoding finds the fault.
    void writeDamaged(const std::string& name, int32_t width, int32_t height);
    void remove(const std::string& name);
    // The full set of game images in distinct solid colours (see kFixture* below).
    void writeStandardSet();
    std::filesystem::path path(const std::string& name) const { return root_ / name; }
    const std::filesystem::path& root() const { return root_; }

private:
    explicit ImageFolder(const std::filesystem::path& parent);  // made inside `parent`
    static std::filesystem::path standardSetCache();
    void drawStandardSet();
    std::filesystem::path root_;
};

// Colours and sizes of writeStandardSet.
constexpr uint32_t kFixtureTitle = 0xFF2040A0u;
constexpr uint32_t kFixtureClear = 0xFF20A040u;
constexpr uint32_t kFixtureOver = 0xFFA02020u;
constexpr uint32_t kFixtureOpenChip = 0xFF101010u;
constexpr uint32_t kFixtureWallChip = 0xFF808080u;
constexpr uint32_t kFixturePlayer = 0xFF00FF00u;  // right-facing life 3; others differ by blue
constexpr uint32_t kFixtureEnemy3 = 0xFFFF0000u;
constexpr uint32_t kFixtureEnemy2 = 0xFFC00000u;
constexpr uint32_t kFixtureEnemy1 = 0xFF800000u;
constexpr uint32_t kFixtureBullet = 0xFFFFFF00u;
constexpr int32_t kFixturePlayerWidth = 64;
constexpr int32_t kFixturePlayerHeight = 100;
constexpr int32_t kFixtureEnemySize = 120;
constexpr int32_t kFixtureBulletSize = 16;
// The six player images, in the order rightLife3, leftLife3, rightLife2, leftLife2,
// rightLife1, leftLife1, and their colours.
extern const char* const kPlayerImageNames[6];
uint32_t fixturePlayerColour(int32_t index);

}  // namespace testing_support
