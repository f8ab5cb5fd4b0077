/*
 * Checks which downloaded pictures are accepted and how picture files are decoded. Small PNG and
 * JPEG files are made with SDL_image, read back as bytes, then patched or cut to give headers and
 * endings an encoder would not write. The first test hands such bytes straight to outsidePicture
 * and compares the size and extension it reports; the second writes bytes under chosen names and
 * decodes them with decodePictureFile.
 */
#include "platform/OutsidePicture.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Storage.h"
#include "support/tempFolder.h"

namespace pf {
namespace {

// A picture written by SDL_image in `format` ("png" or "jpg"), as a server would serve it.
std::string savedPicture(const std::string& dir, const std::string& format, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = SDL_MapRGBA(s->format, Uint8(x * 9), Uint8(y * 5), 120, 255);
    const std::string path = dir + "/saved." + format;
    const int failed = format == "png" ? IMG_SavePNG(s, path.c_str()) : IMG_SaveJPG(s, path.c_str(), 90);
    SDL_FreeSurface(s);
    EXPECT_EQ(failed, 0) << format;
    return *Storage::readFile(path);
}

// `bytes` with the four bytes at `at` set to `v`, most significant first.
std::string withWord(std::string bytes, size_t at, uint32_t v, int width = 4) {
    // With width 2, 60000 (0xEA60) is stored as EA then 60. Checksums are left as they were, so a
    // patched PNG header no longer matches its own.
    for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = char(v >> (8 * (width - 1 - i)) & 255);
    return bytes;
}

// Where a JPEG's first start-of-frame segment begins.
size_t frameAt(const std::string& jpeg) {
    // Starts past the two-byte start marker, so 0 can only mean that no frame was found. C0 is a
    // baseline frame, C2 a progressive one.
    for (size_t at = 2; at + 1 < jpeg.size(); ++at)
        if (uint8_t(jpeg[at]) == 0xff && (uint8_t(jpeg[at + 1]) == 0xc0 || uint8_t(jpeg[at + 1]) == 0xc2)) return at;
    return 0;
}

TEST(OutsidePictureTest, OnlyPngAndJpegWithinTheSidesAreTaken) {
    support::TempFolder folder("gd-outside-picture");
    const std::string dir = folder.path().string();
    const std::string png = savedPicture(dir, "png", 40, 30), jpeg = savedPicture(dir, "jpg", 33, 21);
    // At 0 the cases below would patch the wrong bytes and cut the JPEG down to nothing.
    ASSERT_GT(frameAt(jpeg), 0u);
    // A JPEG whose frame segment comes after a large comment.
    const std::string comment = std::string("\xff\xfe", 2) + std::string("\xf0\x00", 2) + std::string(0xf000 - 2, 'c');
    // The comment goes right after the start marker, which must stay first. Its length, 0xF000,
    // counts the two length bytes themselves, hence two fewer letters.
    const std::string commented = jpeg.substr(0, 2) + comment + jpeg.substr(2);
    // In a PNG the width is at byte 16 and the height at 20, after the 8-byte signature and the
    // chunk's length and type. In a JPEG the height is 5 bytes into the frame segment, after
    // marker, length and precision. A PNG's closing chunk takes 12 bytes, so cutting 20 reaches
    // into the chunk before it.
    const struct {
        const char* what;
        std::string bytes;
        bool taken;
        int w, h;
    } cases[] = {
        {"a png", png, true, 40, 30},
        {"a jpeg", jpeg, true, 33, 21},
        {"a jpeg with a comment before its frame", commented, true, 33, 21},
        {"a png at the largest side", withWord(png, 16, kMaxOutsidePictureSide), true, kMaxOutsidePictureSide, 30},
        {"a png declaring a side too many", withWord(png, 20, kMaxOutsidePictureSide + 1), false, 0, 0},
        {"a png declaring 2^31 pixels wide", withWord(png, 16, 0x80000000u), false, 0, 0},
        {"a png of no width", withWord(png, 16, 0), false, 0, 0},
        {"a jpeg declaring 60000 rows", withWord(jpeg, frameAt(jpeg) + 5, 60000, 2), false, 0, 0},
        {"a png cut inside its header", png.substr(0, 20), false, 0, 0},
        {"a png cut inside its pixels", png.substr(0, png.size() - 20), false, 0, 0},
        {"a png cut inside its last chunk", png.substr(0, png.size() - 1), false, 0, 0},
        {"a png with bytes after its end", png + "trailing", true, 40, 30},
        {"a jpeg cut before its frame", jpeg.substr(0, frameAt(jpeg)), false, 0, 0},
        {"an svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64"/></svg>)", false, 0, 0},
        {"a bmp", "BM" + std::string(60, '\0'), false, 0, 0},
        {"nothing", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto picture = outsidePicture(c.bytes);
        EXPECT_EQ(picture.has_value(), c.taken) << c.what;
        if (picture && c.taken) {
            EXPECT_EQ(picture->w, c.w) << c.what;
            EXPECT_EQ(picture->h, c.h) << c.what;
            // 0x89 is the first byte of the PNG signature.
            EXPECT_STREQ(picture->ext, c.bytes[0] == '\x89' ? ".png" : ".jpg") << c.what;
        }
    }
}

// Each file is decoded by the format its name gives, and by no other: bytes that fail the JPEG
// decoder never reach SDL_image's SVG parser because they mention "<svg".
TEST(OutsidePictureTest, AFileIsDecodedOnlyAsTheFormatItsNameGives) {
    support::TempFolder folder("gd-outside-decode");
    const std::string dir = folder.path().string();
    const std::string png = savedPicture(dir, "png", 40, 30), jpeg = savedPicture(dir, "jpg", 33, 21);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64"/></svg>)";
    // The svg.jpg bytes open as a JPEG does, so a look at the first bytes alone would not turn
    // them away.
    const struct {
        const char* name;
        std::string bytes;
        int w;  // 0: does not decode
    } cases[] = {
        {"a.png", png, 40}, {"a.jpg", jpeg, 33}, {"b.JPEG", jpeg, 33},
        {"svg.jpg", "\xff\xd8\xff" + svg, 0}, {"svg.png", svg, 0}, {"jpeg.png", jpeg, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        // Stops here on failure, since a file never written would also fail to decode and pass the
        // cases expecting 0.
        ASSERT_TRUE(Storage::writeFile(path, c.bytes));
        SDL_Surface* s = decodePictureFile(path);
        EXPECT_EQ(s ? s->w : 0, c.w) << c.name;
        // SDL_FreeSurface accepts null, which is what the refused files give.
        SDL_FreeSurface(s);
    }
}

}  // namespace
}  // namespace pf
