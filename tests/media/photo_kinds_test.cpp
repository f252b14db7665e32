// HEIC, HEIF, AVIF and WebP photos: told by their first bytes, decoded as the
// reference decoders of the same libraries decode them (heif-convert, dwebp),
// turned upright by what they carry (HEIF's rotation and mirror, the EXIF
// orientation of a WebP or of a PNG's eXIf chunk) exactly as the EXIF
// orientation of a JPEG turns it, a grid of tiles read whole, a depth map and a
// thumbnail left alone, and damaged or oversized files refused in words.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/sentences.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "tests/media/photo_bytes.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"
#include "tests/support/photo_fixtures.h"

namespace fs = std::filesystem;

namespace {

RgbImage load(const std::string& path) {
    RgbImage picture;
    Failure failure;
    EXPECT_TRUE(loadPhoto(path, picture, failure)) << path << ": " << failure.sentence;
    return picture;
}

std::string refusal(const std::string& path) {
    RgbImage picture;
    Failure failure;
    if (loadPhoto(path, picture, failure)) return "";
    EXPECT_TRUE(picture.pixels.empty());
    return failure.sentence;
}

RgbImage turned(const RgbImage& stored, int orientation) {
    RgbImage out;
    applyOrientation(stored.pixels.data(), stored.width, stored.height, orientation, out);
    return out;
}

// two_people.jpg at an even size, without metadata: what the encoders start from.
std::string evenPhoto(const std::string& dir) {
    return convertPhoto(dir, sharedPath("testdata/photos/two_people.jpg"), "-crop 1126x660+0+0 +repage -strip", "even.png");
}

void expectSamePicture(const RgbImage& a, const RgbImage& b, const std::string& what) {
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_TRUE(a.pixels == b.pixels) << what;
}

}  // namespace

TEST(LoadPhoto, ReadsHeicAvifAndWebpByTheirFirstBytesAsTheirReferenceDecodersDo) {
    const std::string dir = freshTempDir("photo-kinds");
    const std::string png = evenPhoto(dir);
    const std::string rgba = sharedPath("testdata/photos/32bit.png");  // a transparent background
    struct Case { std::string photo; FileKind kind; std::string reference; };
    const std::vector<Case> cases = {
        {heifEnc(dir, png, "photo.heic"), FileKind::Heif, "heif-convert"},
        {heifEnc(dir, png, "photo.avif"), FileKind::Heif, "heif-convert"},
        {cwebp(dir, png, "", "photo.webp"), FileKind::Webp, "dwebp"},
        {cwebp(dir, rgba, "-lossless", "alpha.webp"), FileKind::Webp, "dwebp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sniffFileKind(c.photo), c.kind) << c.photo;
        const std::string reference = c.photo + ".png";
        ASSERT_TRUE(runTool(c.reference + " " + shellQuoted(c.photo) + (c.reference == "dwebp" ? " -o " : " ") +
                            shellQuoted(reference)));
        expectSamePicture(load(c.photo), load(reference), c.photo);
    }
    // The name plays no part: a HEIC named .jpg is a HEIC.
    fs::copy_file(cases[0].photo, dir + "/holiday.jpg");
    EXPECT_EQ(sniffFileKind(dir + "/holiday.jpg"), FileKind::Heif);
    expectSamePicture(load(dir + "/holiday.jpg"), load(cases[0].photo), "holiday.jpg");
}

// Each EXIF orientation as HEIF says it: a rotation anticlockwise by quarter
// turns, then a mirror (0 exchanges top and bottom, 1 left and right).
TEST(LoadPhoto, TurnsHeifsAsTheirRotationAndMirrorSay) {
    const std::string dir = freshTempDir("photo-heif-turns");
    const std::string heic = heifEnc(dir, evenPhoto(dir), "stored.heic");
    const RgbImage stored = load(heic);
    ASSERT_EQ(stored.width, 1126);
    struct Case { int orientation; const char* transforms; };
    for (const Case& c : {Case{2, "--mirror 1"}, Case{3, "--rotate 2"}, Case{4, "--mirror 0"},
                          Case{5, "--rotate 1 --mirror 0"}, Case{6, "--rotate 3"}, Case{7, "--rotate 1 --mirror 1"},
                          Case{8, "--rotate 1"}}) {
        const std::string name = "orientation-" + std::to_string(c.orientation) + ".heic";
        const std::string path = makeHeif(dir, name, "--image " + shellQuoted(heic) + " " + c.transforms);
        expectSamePicture(load(path), turned(stored, c.orientation), name);
    }
}

TEST(LoadPhoto, ReadsATiledHeicWithADepthMapAndAThumbnailAsItsPrimaryPicture) {
    const std::string dir = freshTempDir("photo-heif-grid");
    const std::string png = evenPhoto(dir);
    // Four tiles of 576 x 336 cover 1126 x 660; the grid crops the overhang.
    std::string tiles;
    std::vector<RgbImage> tile;
    for (int t = 0; t < 4; ++t) {
        const std::string crop = "-crop 576x336+" + std::to_string(t % 2 * 576) + "+" + std::to_string(t / 2 * 336) +
                                 " +repage -background black -extent 576x336";
        const std::string heic = heifEnc(dir, convertPhoto(dir, png, crop, "tile" + std::to_string(t) + ".png"),
                                         "tile" + std::to_string(t) + ".heic");
        tiles.append(" ").append(shellQuoted(heic));
        tile.push_back(load(heic));
        ASSERT_EQ(tile.back().width, 576);
    }
    RgbImage whole{1126, 660, std::vector<uint8_t>(size_t(1126) * 660 * 4)};
    for (int y = 0; y < 660; ++y)
        for (int x = 0; x < 1126; ++x) {
            const RgbImage& from = tile[size_t(y / 336 * 2 + x / 576)];
            const uint8_t* p = from.pixels.data() + (size_t(y % 336) * 576 + size_t(x % 576)) * 4;
            std::copy(p, p + 4, whole.pixels.data() + (size_t(y) * 1126 + size_t(x)) * 4);
        }
    const std::string small = heifEnc(dir, convertPhoto(dir, png, "-resize 160x94!", "small.png"), "small.heic");
    const std::string depth =
        heifEnc(dir, convertPhoto(dir, png, "-resize 160x94! -colorspace Gray", "depth.png"), "depth.heic");
    const std::string grid = "--grid 2x2 1126x660" + tiles + " --depth " + shellQuoted(depth) + " --thumbnail " +
                             shellQuoted(small);
    expectSamePicture(load(makeHeif(dir, "tiled.heic", grid)), whole, "tiled.heic");
    expectSamePicture(load(makeHeif(dir, "tiled-turned.heic", grid + " --rotate 3")), turned(whole, 6),
                      "tiled-turned.heic");
}

TEST(LoadPhoto, TurnsWebpsAndPngsByTheirExifOrientation) {
    const std::string dir = freshTempDir("photo-exif-kinds");
    const std::string webp = cwebp(dir, evenPhoto(dir), "", "stored.webp");
    const RgbImage stored = load(webp);
    // The TIFF block of an EXIF segment, and the same with the "Exif" header some writers keep.
    const Bytes segment = exifSegment(6, true);
    const Bytes tiff(segment.begin() + 10, segment.end());
    const Bytes headed(segment.begin() + 4, segment.end());
    for (const Bytes& exif : {tiff, headed}) {
        writeBytes(dir + "/exif.bin", exif);
        ASSERT_TRUE(runTool("webpmux -set exif " + shellQuoted(dir + "/exif.bin") + " " + shellQuoted(webp) + " -o " +
                            shellQuoted(dir + "/turned.webp")));
        expectSamePicture(load(dir + "/turned.webp"), turned(stored, 6), "turned.webp");
    }

    const RgbImage busy = busyPicture(61, 37);
    Bytes png = pngWithSplitData(busy, false);
    const Bytes segment8 = exifSegment(8, false);
    const Bytes exif = pngChunk("eXIf", Bytes(segment8.begin() + 10, segment8.end()));
    png.insert(png.begin() + 33, exif.begin(), exif.end());  // after the signature and IHDR
    writeBytes(dir + "/turned.png", png);
    expectSamePicture(load(dir + "/turned.png"), turned(busy, 8), "turned.png");
}

TEST(LoadPhoto, RefusesDamagedOrOversizedHeifsAndWebpsWithTheirSentences) {
    const std::string dir = freshTempDir("photo-kinds-refused");
    const std::string png = evenPhoto(dir);
    const Bytes heic = fileBytes(heifEnc(dir, png, "photo.heic"));
    const Bytes avif = fileBytes(heifEnc(dir, png, "photo.avif"));
    const Bytes webp = fileBytes(cwebp(dir, png, "", "photo.webp"));
    auto cut = [](const Bytes& b, double share) { return Bytes(b.begin(), b.begin() + long(double(b.size()) * share)); };
    // The coded picture of the HEIC, overwritten with zeros.
    Bytes zeroed = heic;
    const auto mdat = std::search(zeroed.begin(), zeroed.end(), std::begin("mdat"), std::end("mdat") - 1);
    ASSERT_NE(mdat, zeroed.end());
    std::fill(mdat + 4, zeroed.end(), 0);
    // A WebP whose frame header announces 16,383 x 16,383 (the VP8 frame's sizes sit at bytes 26 to 29).
    Bytes huge = webp;
    ASSERT_EQ(std::string(huge.begin() + 12, huge.begin() + 16), "VP8 ");
    huge[26] = huge[28] = 0xFF;
    huge[27] = huge[29] = 0x3F;
    struct Case { const char* name; Bytes bytes; std::string sentence; };
    const std::vector<Case> cases = {
        {"cut.heic", cut(heic, 0.6), kHeicCantBeDecoded},
        {"zeroed.heic", zeroed, kHeicCantBeDecoded},
        {"cut.avif", cut(avif, 0.6), kAvifCantBeDecoded},
        {"cut.webp", cut(webp, 0.6), kWebpCantBeDecoded},
        {"header-only.webp", cut(webp, 0.1), kWebpCantBeDecoded},
        {"huge.webp", huge, kPhotoTooLarge},
    };
    for (const Case& c : cases) {
        writeBytes(dir + "/" + c.name, c.bytes);
        EXPECT_EQ(refusal(dir + "/" + c.name), c.sentence) << c.name;
    }
    // A grid announcing 20,000 x 10,000 from one tile is refused before anything is decoded.
    const std::string oversized = makeHeif(dir, "oversized.heic", "--grid 1x1 20000x10000 " + shellQuoted(dir + "/photo.heic"));
    EXPECT_EQ(refusal(oversized), kPhotoTooLarge);
}
