// image_folder.cpp -- fixture pictures written as PNG files into temporary folders.
#include "support/image_folder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/pictures/png_check.h"
#include "platform/platform.h"
#include "png_write.h"
#include "support/test_system.h"

namespace testing_support {

// Writes fixture pictures into a temporary folder that lives as long as its object. The picture
// writers end in writePixels, which encodes a PNG, while writeBytes stores raw content and serves
// the damaged variant. The standard set is copied from a cache folder beside the test program; the
// first process to need it draws the set in a scratch folder, marks it complete and renames it
// into place. Player names and colours share one index order.
const char* const kPlayerImageNames[6] = {"img/PlayerRightLife3.png", "img/PlayerLeftLife3.png",
                                          "img/PlayerRightLife2.png", "img/PlayerLeftLife2.png",
                                          "img/PlayerRightLife1.png", "img/PlayerLeftLife1.png"};

// The base colour has no blue, so the index fills that byte alone: index 5 gives 200. Indexes
// above 6 would spill into green.
uint32_t fixturePlayerColour(int32_t index) {
    return kFixturePlayer | static_cast<uint32_t>(index * 40);
}

ImageFolder::ImageFolder() : ImageFolder(std::filesystem::temp_directory_path()) {}

ImageFolder::ImageFolder(const std::filesystem::path& parent) {
    root_ = makeTemporaryFolder(parent, "talvorin-test-");
    std::filesystem::create_directories(root_ / "img" / "Map");
}

ImageFolder::~ImageFolder() {
    // The error code keeps the destructor from throwing; a folder already renamed away is simply
    // not found.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

// `argb` must hold width * height pixels. A failed write throws, so a test does not go on without
// its picture.
void ImageFolder::writePixels(const std::string& name, int32_t width, int32_t height,
                              const std::vector<uint32_t>& argb) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::string error;
    if (!tools::writePng((root_ / name).string(), argb.data(), width, height, &error)) {
        throw std::runtime_error("cannot write " + name + ": " + error);
    }
}

void ImageFolder::writeSolid(const std::string& name, int32_t width, int32_t height,
                             uint32_t argb) {
    writePixels(name, width, height,
                std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

void ImageFolder::writeBytes(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << bytes;
}

void ImageFolder::writeDamaged(const std::string& name, int32_t width, int32_t height) {
    writeSolid(name, width, height, 0xFF00FFFFu);
    std::string png;
    {
        // The inner scope closes the file before it is written again under the same name.
        std::ifstream file(root_ / name, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(file), {});
    }
    size_t type = png.find("IDAT");
    uint32_t length = 0;
    // A PNG chunk stores its data length in the four bytes before its type, highest byte first.
    for (size_t i = type - 4; i < type; ++i) {
        length = (length << 8) | static_cast<uint8_t>(png[i]);
    }
    // The first data byte is the start of the zlib header, and zero there names no valid
    // compression method.
    png[type + 4] = '\0';
    // The checksum covers type and data but not the length field. For 300 data bytes it runs over
    // 304 and is stored at type + 304.
    uint32_t crc =
        platform::detail::pngCrc(reinterpret_cast<const uint8_t*>(png.data() + type), length + 4);
    for (int i = 0; i < 4; ++i) {
        png[type + 4 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    writeBytes(name, png);
}

void ImageFolder::remove(const std::string& name) {
    std::filesystem::remove(root_ / name);
}

void ImageFolder::drawStandardSet() {
    writeSolid("img/GameTitle.png", kScreenWidth, kScreenHeight, kFixtureTitle);
    writeSolid("img/GameClear.png", kScreenWidth, kScreenHeight, kFixtureClear);
    writeSolid("img/GameOver.png", kScreenWidth, kScreenHeight, kFixtureOver);
    for (int32_t i = 0; i < 6; ++i) {
        writeSolid(kPlayerImageNames[i], kFixturePlayerWidth, kFixturePlayerHeight,
                   fixturePlayerColour(i));
    }
    writeSolid("img/EnemyLife3.png", kFixtureEnemySize, kFixtureEnemySize, kFixtureEnemy3);
    writeSolid("img/EnemyLife2.png", kFixtureEnemySize, kFixtureEnemySize, kFixtureEnemy2);
    writeSolid("img/EnemyLife1.png", kFixtureEnemySize, kFixtureEnemySize, kFixtureEnemy1);
    writeSolid("img/Bullet.png", kFixtureBulletSize, kFixtureBulletSize, kFixtureBullet);
    std::vector<uint32_t> chips(80 * 40);
    // Two 40 x 40 chips side by side: columns 0 to 39 are open, 40 to 79 wall.
    for (int32_t row = 0; row < 40; ++row) {
        for (int32_t column = 0; column < 80; ++column) {
            chips[row * 80 + column] = column < 40 ? kFixtureOpenChip : kFixtureWallChip;
        }
    }
    writePixels("img/Map/mapChip.png", 80, 40, chips);
}

// Encoding the full-screen pictures is slow, and every test case runs as its own process:
// the set is drawn once per build of the test program, into a folder beside it, and
// copied from there. A rebuilt program draws it anew.
std::filesystem::path ImageFolder::standardSetCache() {
    namespace fs = std::filesystem;
    fs::path program = runningProgram();
    fs::path caches = program.parent_path() / "fixture-cache";
    std::string prefix = program.filename().string() + "-";
    // The program's last write time is part of the name, so a rebuilt program finds no cache and
    // draws again.
    fs::path cache =
        caches / (prefix + std::to_string(fs::last_write_time(program).time_since_epoch().count()));
    // The marker is written after the last picture, so its presence means the whole set is there.
    if (fs::exists(cache / "img" / "drawn")) {
        return cache;
    }
    fs::create_directories(caches);
    std::error_code ignored;
    // Folders left by earlier builds go; those whose names do not start with this program's prefix
    // stay.
    for (const auto& old : fs::directory_iterator(caches)) {
        if (old.path().filename().string().rfind(prefix, 0) == 0 && old.path() != cache) {
            fs::remove_all(old.path(), ignored);
        }
    }
    // Drawing inside the cache folder keeps the later rename on one file system, where it makes
    // the finished set appear in one step.
    ImageFolder drawn(caches);
    drawn.drawStandardSet();
    std::ofstream(drawn.root_ / "img" / "drawn") << "complete\n";
    // If another process has put its set there, the rename fails and the destructor of `drawn`
    // removes this copy.
    fs::rename(drawn.root_, cache, ignored);  // another process may have been first: fine
    return cache;
}

void ImageFolder::writeStandardSet() {
    // Looked up once per process; later calls only copy.
    static const std::filesystem::path cache = standardSetCache();
    // Overwriting lets a second call restore standard pictures that a test has replaced; extra
    // files stay.
    std::filesystem::copy(cache / "img", root_ / "img",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // The marker came along with the copy and is no game picture.
    std::filesystem::remove(root_ / "img" / "drawn");
}

}  // namespace testing_support
