// The colour description a copy carries: a JPEG's ICC profile segments and a
// PNG's iCCP, sRGB, gAMA and cHRM chunks go into a copy of the same kind byte
// for byte and in order, however many there are; into a copy of the other kind
// the profile goes in that kind's form. Everything else (EXIF, other APP2
// segments, comments, text chunks) stays out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/photo.h"
#include "tests/media/photo_bytes.h"
#include "tests/support/paths.h"
#include "tests/support/photo_fixtures.h"

namespace {

const std::atomic<bool> never{false};

// A JPEG's segments before its scan, each from its marker to its end.
std::vector<Bytes> jpegSegments(const Bytes& jpeg) {
    std::vector<Bytes> segments;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
        const size_t end = at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        segments.emplace_back(jpeg.begin() + long(at), jpeg.begin() + long(end));
        at = end;
    }
    return segments;
}

bool isIccSegment(const Bytes& s) {
    return s[1] == 0xE2 && s.size() > 18 && std::string(s.begin() + 4, s.begin() + 16) == std::string("ICC_PROFILE\0", 12);
}

// A PNG's chunks, each from its length to its CRC.
std::vector<Bytes> pngChunks(const Bytes& png) {
    std::vector<Bytes> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t end = at + 12 + (size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3]);
        chunks.emplace_back(png.begin() + long(at), png.begin() + long(end));
        at = end;
    }
    return chunks;
}

std::string type(const Bytes& chunk) { return std::string(chunk.begin() + 4, chunk.begin() + 8); }

// Loads a photo and saves its copy under name; the copy's bytes.
Bytes copyOf(const std::string& source, const std::string& target, PhotoColour* colourOut = nullptr) {
    RgbImage picture;
    PhotoColour colour;
    Failure failure;
    EXPECT_TRUE(loadPhoto(source, picture, colour, failure)) << source << ": " << failure.sentence;
    EXPECT_TRUE(savePhoto(picture, target, colour, never, failure)) << target << ": " << failure.sentence;
    if (colourOut) *colourOut = colour;
    return readBytes(target);
}

PhotoColour colourOf(const std::string& path) {
    RgbImage picture;
    PhotoColour colour;
    Failure failure;
    EXPECT_TRUE(loadPhoto(path, picture, colour, failure)) << path << ": " << failure.sentence;
    return colour;
}

}  // namespace

TEST(SavePhoto, ACopyKeepsAJpegsProfileSegmentsAndNothingElse) {
    const std::string dir = freshTempDir("colour-jpeg");
    const Bytes profile = readBytes(kWideGamutProfile);
    const std::string wide = convertPhoto(dir, sharedPath("testdata/photos/two_people.jpg"),
                                          std::string("-profile /usr/share/color/icc/sRGB.icc -profile ") + kWideGamutProfile,
                                          "wide.jpg");
    // The same photo with its profile split in three, among an EXIF block, a
    // multi-picture APP2 segment and a comment that must not travel.
    const Bytes split = readBytes(wide);
    std::vector<Bytes> iccSegments;
    for (size_t part = 0; part < 3; ++part) {
        const size_t from = profile.size() * part / 3, to = profile.size() * (part + 1) / 3;
        Bytes s = {0xFF, 0xE2, uint8_t((16 + to - from) >> 8), uint8_t(16 + to - from)};
        const std::string mark("ICC_PROFILE\0", 12);
        s.insert(s.end(), mark.begin(), mark.end());
        s.insert(s.end(), {uint8_t(part + 1), 3});
        s.insert(s.end(), profile.begin() + long(from), profile.begin() + long(to));
        iccSegments.push_back(s);
    }
    const Bytes others[] = {exifSegment(1, false), {0xFF, 0xE2, 0, 10, 'M', 'P', 'F', 0, 'M', 'M', 0, 42},
                            {0xFF, 0xFE, 0, 8, 'h', 'e', 'l', 'l', 'o', '!'}};
    Bytes rebuilt = {0xFF, 0xD8};
    size_t scan = 2;
    for (const Bytes& s : jpegSegments(split)) {
        scan += s.size();
        if (isIccSegment(s)) continue;
        rebuilt.insert(rebuilt.end(), s.begin(), s.end());
        if (s[1] != 0xE0) continue;
        for (size_t i = 0; i < 3; ++i) {
            rebuilt.insert(rebuilt.end(), iccSegments[i].begin(), iccSegments[i].end());
            rebuilt.insert(rebuilt.end(), others[i].begin(), others[i].end());
        }
    }
    rebuilt.insert(rebuilt.end(), split.begin() + long(scan), split.end());
    writeBytes(dir + "/split.jpg", rebuilt);

    struct Case { std::string source; std::vector<Bytes> expected; };
    for (const Case& c : {Case{wide, {}}, Case{dir + "/split.jpg", iccSegments}}) {
        std::vector<Bytes> expected = c.expected;
        if (expected.empty())
            for (const Bytes& s : jpegSegments(readBytes(c.source)))
                if (isIccSegment(s)) expected.push_back(s);
        ASSERT_FALSE(expected.empty());
        const std::vector<Bytes> copy = jpegSegments(copyOf(c.source, dir + "/copy.jpg"));
        ASSERT_GE(copy.size(), 1 + expected.size()) << c.source;
        EXPECT_EQ(copy[0][1], 0xE0);  // the encoder's JFIF header, then the profile
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(copy[1 + i] == expected[i]) << c.source << " segment " << i;
        for (size_t i = 1 + expected.size(); i < copy.size(); ++i)
            EXPECT_FALSE(copy[i][1] >= 0xE0 || copy[i][1] == 0xFE) << c.source << " marker " << int(copy[i][1]);
        EXPECT_EQ(colourOf(dir + "/copy.jpg").icc, profile) << c.source;
    }
}

TEST(SavePhoto, ACopyKeepsAPngsColourChunksAndNothingElse) {
    const std::string dir = freshTempDir("colour-png");
    // ImageMagick's PNG with the profile: iCCP and cHRM, and text, time and background chunks.
    const std::string wide = convertPhoto(dir, sharedPath("testdata/photos/two_people.jpg"),
                                          std::string("-profile /usr/share/color/icc/sRGB.icc -profile ") + kWideGamutProfile,
                                          "wide.png");
    // A PNG saying sRGB three ways, among text and EXIF chunks that must not travel.
    Bytes plain = pngWithSplitData(busyPicture(40, 30), false);
    const std::vector<Bytes> said = {pngChunk("sRGB", {0}), pngChunk("gAMA", {0, 0, 0xB1, 0x8F}),
                                     pngChunk("cHRM", Bytes(32, 7))};
    const Bytes text = pngChunk("tEXt", {'A', 'u', 't', 'h', 'o', 'r', 0, 'J', 'a', 'n', 'e'});
    const Bytes segment = exifSegment(1, false);
    const Bytes exif = pngChunk("eXIf", Bytes(segment.begin() + 10, segment.end()));
    Bytes sRgb(plain.begin(), plain.begin() + 33);
    for (const Bytes& c : {said[0], text, said[1], exif, said[2]}) sRgb.insert(sRgb.end(), c.begin(), c.end());
    sRgb.insert(sRgb.end(), plain.begin() + 33, plain.end());
    writeBytes(dir + "/srgb.png", sRgb);

    for (const std::string& source : {wide, dir + "/srgb.png"}) {
        std::vector<Bytes> expected;
        for (const Bytes& c : pngChunks(readBytes(source)))
            if (type(c) == "iCCP" || type(c) == "sRGB" || type(c) == "gAMA" || type(c) == "cHRM") expected.push_back(c);
        ASSERT_FALSE(expected.empty()) << source;
        const std::vector<Bytes> copy = pngChunks(copyOf(source, dir + "/copy.png"));
        ASSERT_GE(copy.size(), 3 + expected.size()) << source;
        EXPECT_EQ(type(copy[0]), "IHDR");
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(copy[1 + i] == expected[i]) << source << " chunk " << i;
        for (size_t i = 1 + expected.size(); i < copy.size(); ++i)
            EXPECT_TRUE(type(copy[i]) == "IDAT" || type(copy[i]) == "IEND") << source << ": " << type(copy[i]);
    }
    EXPECT_EQ(colourOf(dir + "/copy.png").icc, Bytes{});
    copyOf(wide, dir + "/copy.png");
    EXPECT_EQ(colourOf(dir + "/copy.png").icc, readBytes(kWideGamutProfile));
}

// A JPEG's profile in a PNG copy is an iCCP chunk, a PNG's in a JPEG copy is
// APP2 segments; a profile too long for one segment is split over several.
TEST(SavePhoto, ACopyOfTheOtherKindCarriesTheProfileInItsOwnForm) {
    const std::string dir = freshTempDir("colour-across");
    const Bytes profile = readBytes(kWideGamutProfile);
    const std::string options = std::string("-profile /usr/share/color/icc/sRGB.icc -profile ") + kWideGamutProfile;
    const std::string photo = sharedPath("testdata/photos/two_people.jpg");
    const std::string jpeg = convertPhoto(dir, photo, options, "wide.jpg");
    const std::string png = convertPhoto(dir, photo, options, "wide.png");
    copyOf(jpeg, dir + "/from-jpeg.png");
    copyOf(png, dir + "/from-png.jpg");
    EXPECT_EQ(colourOf(dir + "/from-jpeg.png").icc, profile);
    EXPECT_EQ(colourOf(dir + "/from-png.jpg").icc, profile);

    // 150,000 bytes: three segments, numbered 1 to 3 of 3.
    PhotoColour large;
    for (size_t i = 0; i < 150000; ++i) large.icc.push_back(uint8_t(i * 7 + i / 251));
    Failure failure;
    for (const char* name : {"/large.jpg", "/large.png"}) {
        ASSERT_TRUE(savePhoto(busyPicture(40, 30), dir + name, large, never, failure)) << failure.sentence;
        EXPECT_EQ(colourOf(dir + name).icc, large.icc) << name;
    }
    std::vector<Bytes> segments = jpegSegments(readBytes(dir + "/large.jpg"));
    segments.erase(std::remove_if(segments.begin(), segments.end(), [](const Bytes& s) { return !isIccSegment(s); }),
                   segments.end());
    ASSERT_EQ(segments.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(segments[i][16], i + 1);
        EXPECT_EQ(segments[i][17], 3);
    }
}
