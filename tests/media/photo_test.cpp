// Photos: loading the shared fixtures and variants made from them (EXIF
// orientation, zero-length IDAT chunks, huge headers, other formats), and
// saving through an unnamed copy with every refusal's sentence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

#include "base/sentences.h"
#include "media/photo.h"
#include "tests/media/photo_bytes.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

const std::string kTooLarge = kPhotoTooLarge;
const std::string kCantOpen = kPhotoCantBeOpened;

// EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns a
// value. After a failure the caller still gets the picture as loadPhoto left it.
RgbImage load(const std::string& path) {
    RgbImage picture;
    Failure failure;
    EXPECT_TRUE(loadPhoto(path, picture, failure)) << path << ": " << failure.sentence;
    return picture;
}

// Loads bytes written to a file; returns the failure's sentence ("" on success).
std::string loadBytes(const std::string& dir, const std::string& name, const Bytes& bytes, RgbImage& out) {
    writeBytes(dir + "/" + name, bytes);
    Failure failure;
    if (loadPhoto(dir + "/" + name, out, failure)) return "";
    // A refused load must also leave the picture empty. Callers that pass in a filled picture
    // therefore check that loadPhoto clears it.
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.pixels.empty());
    return failure.sentence;
}

// The pointer leads into p's own pixels, so it lasts only as long as they do. Coordinates are not
// checked; the cast keeps the product in size_t.
const uint8_t* pixelAt(const RgbImage& p, int32_t x, int32_t y) {
    return p.pixels.data() + (size_t(y) * p.width + x) * 4;
}

}  // namespace

TEST(LoadPhoto, ReadsTheSharedPhotos) {
    struct Case { const char* name; int32_t width, height; bool opaque; };
    for (const Case& c : {Case{"obama.jpg", 910, 1137, true}, Case{"two_people.jpg", 1126, 661, true},
                          Case{"32bit.png", 626, 1200, false}, Case{"cnnresult.png", 1280, 960, true}}) {
        const RgbImage p = load(sharedPath(std::string("testdata/photos/") + c.name));
        EXPECT_EQ(p.width, c.width) << c.name;
        EXPECT_EQ(p.height, c.height) << c.name;
        ASSERT_EQ(p.pixels.size(), size_t(c.width) * c.height * 4) << c.name;
        bool allOpaque = true;
        for (size_t i = 3; i < p.pixels.size(); i += 4) allOpaque = allOpaque && p.pixels[i] == 255;
        // A false flag asserts nothing about alpha: it marks the photo that is not expected to be
        // opaque throughout.
        if (c.opaque) {
            EXPECT_TRUE(allOpaque) << c.name;
        }
    }
}

TEST(LoadPhoto, TurnsExifOrientedJpegsUpright) {
    const std::string dir = freshTempDir("photo-exif");
    const Bytes original = readBytes(sharedPath("testdata/photos/obama.jpg"));
    const RgbImage stored = load(sharedPath("testdata/photos/obama.jpg"));
    const int32_t W = stored.width, H = stored.height;
    for (bool bigEndian : {false, true})
        for (uint16_t type : {uint16_t(3), uint16_t(4)}) {
            RgbImage upright;
            // Orientation 6 in both byte orders, as a 16-bit (3) and a 32-bit (4) value. With the
            // stored photo 910 x 1137, upright (0, 0) is stored (0, 1136), and upright (1136, 0)
            // is stored (0, 0).
            ASSERT_EQ(loadBytes(dir, "six.jpg", withSegment(original, exifSegment(6, bigEndian, type)), upright), "");
            ASSERT_EQ(upright.width, H);
            ASSERT_EQ(upright.height, W);
            // Turned 90 degrees clockwise: the stored left column is the top row, read bottom up.
            for (auto [x, y] : {std::pair{0, 0}, {H - 1, 0}, {0, W - 1}, {H - 1, W - 1}, {123, 456}})
                ASSERT_EQ(0, std::memcmp(pixelAt(upright, x, y), pixelAt(stored, y, H - 1 - x), 4))
                    << x << "," << y << (bigEndian ? " MM" : " II") << " type " << type;
        }
    // 0 and 9 lie outside the valid range of 1 to 8 and must act like 1. The pixels can be
    // compared exactly because the coded data is the same and only the inserted segment differs.
    for (uint32_t value : {0u, 9u, 1u}) {
        RgbImage asStored;
        ASSERT_EQ(loadBytes(dir, "odd.jpg", withSegment(original, exifSegment(value, false)), asStored), "");
        EXPECT_EQ(asStored.pixels, stored.pixels) << value;
    }
}

TEST(ApplyOrientation, MovesCornersAsEachOrientationSays) {
    // A 3 x 2 picture whose pixels are numbered; where do its top-left and top-right corners go?
    RgbImage p{3, 2, Bytes(24)};
    // Only the first byte of each pixel carries its number: the rows read 0 1 2 and 3 4 5, so the
    // top corners are 0 and 2.
    for (int i = 0; i < 6; ++i) p.pixels[i * 4] = uint8_t(i);
    enum Corner { TL, TR, BL, BR };
    struct Case { int o; Corner topLeftGoes, topRightGoes; };
    // Two corners are enough to tell all orientations apart: the first has four places to go and
    // its neighbour then two. For 6, a clockwise quarter turn, top-left goes to top-right and
    // top-right to bottom-right.
    for (const Case& c : {Case{2, TR, TL}, Case{3, BR, BL}, Case{4, BL, BR}, Case{5, TL, BL}, Case{6, TR, BR},
                          Case{7, BR, TR}, Case{8, BL, TL}}) {
        RgbImage out;
        applyOrientation(p.pixels.data(), 3, 2, c.o, out);
        // Orientations 5 to 8 exchange width and height.
        const bool turned = c.o >= 5;
        ASSERT_EQ(out.width, turned ? 2 : 3);
        ASSERT_EQ(out.height, turned ? 3 : 2);
        auto at = [&](Corner k) {
            const int32_t x = k == TR || k == BR ? out.width - 1 : 0, y = k == BL || k == BR ? out.height - 1 : 0;
            return pixelAt(out, x, y)[0];
        };
        EXPECT_EQ(at(c.topLeftGoes), 0) << "orientation " << c.o;
        EXPECT_EQ(at(c.topRightGoes), 2) << "orientation " << c.o;
    }
}

TEST(ReadExifOrientation, FindsTheTagOnlyWhereItCanBeRead) {
    const Bytes soi = {0xFF, 0xD8};
    const Bytes sos = {0xFF, 0xDA, 0, 2};
    const Bytes app0 = {0xFF, 0xE0, 0, 4, 'J', 'F'};
    Bytes notExif = exifSegment(8, false);
    // Offset 4 is the first letter of "Exif", after the marker and the length.
    notExif[4] = 'X';
    Bytes truncated = exifSegment(8, false);
    // The bytes removed are padding and the next-IFD offset, so the value 8 is still there. An
    // answer of 1 thus comes from the segment's length, which still announces 46 bytes where 40
    // remain.
    truncated.resize(truncated.size() - 6);  // the segment now runs past the end of the data
    Bytes ifdOutside = exifSegment(8, true);
    // The TIFF data starts at offset 10 and its IFD offset fills bytes 14 to 17. In big-endian
    // order byte 17 is the lowest, so the offset changes from 8 to 200, past the 38 bytes of TIFF
    // data.
    ifdOutside[17] = 200;  // first IFD offset far beyond the TIFF data
    auto jpeg = [&](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& part : parts) b.insert(b.end(), part.begin(), part.end());
        b.insert(b.end(), {0xFF, 0xD9});
        return b;
    };
    Bytes cut = jpeg({soi, truncated});
    // Takes off the end marker that jpeg() added, so the data stops inside the segment.
    cut.resize(cut.size() - 2);
    struct Case { const char* what; Bytes bytes; int orientation; };
    // 1 is the answer both for an upright photo and for no usable tag. The cases that expect it
    // therefore carry some other value, so that reading the tag by mistake would show.
    const std::vector<Case> cases = {
        {"little-endian", jpeg({soi, exifSegment(8, false)}), 8},
        {"big-endian long", jpeg({soi, exifSegment(3, true, 4)}), 3},
        {"after APP0 and fill bytes", jpeg({soi, app0, {0xFF, 0xFF}, exifSegment(5, false)}), 5},
        {"the first EXIF is used", jpeg({soi, exifSegment(2, false), exifSegment(7, false)}), 2},
        {"a non-EXIF APP1 is skipped", jpeg({soi, notExif, exifSegment(6, true)}), 6},
        {"after the scan starts", jpeg({soi, sos, exifSegment(6, false)}), 1},
        {"value 0", jpeg({soi, exifSegment(0, false)}), 1},
        {"value 9", jpeg({soi, exifSegment(9, true)}), 1},
        {"truncated segment", cut, 1},
        {"IFD outside", jpeg({soi, ifdOutside}), 1},
        {"not a JPEG", exifSegment(6, false), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(readExifOrientation(c.bytes.data(), c.bytes.size()), c.orientation) << c.what;
}

TEST(LoadPhoto, DecodesPngsWithZeroLengthImageData) {
    const std::string dir = freshTempDir("photo-idat");
    const RgbImage picture = busyPicture(61, 37);
    // Both files come from the same picture, so they differ only by the two empty chunks. That is
    // what lets the stripped file be compared with this one byte for byte.
    const Bytes clean = pngWithSplitData(picture, false);
    Bytes withEmpty = pngWithSplitData(picture, true);
    RgbImage loaded;
    ASSERT_EQ(loadBytes(dir, "empty-idat.png", withEmpty, loaded), "");
    EXPECT_EQ(loaded.width, 61);
    EXPECT_EQ(loaded.pixels, picture.pixels);
    removeEmptyIdatChunks(withEmpty);
    // Equality also shows that the two IDATs holding data are neither merged nor moved.
    EXPECT_EQ(withEmpty, clean);

    // A chunk whose length runs past the end stops the walk: what follows stays.
    Bytes lying = pngHeader(4, 4);
    // The length says 0x1000, or 4096 bytes, and only four follow. The valid empty IDAT appended
    // next would be removed if the walk went on past this chunk.
    const Bytes bad = {0, 0, 0x10, 0, 'I', 'D', 'A', 'T', 1, 2, 3, 4};
    lying.insert(lying.end(), bad.begin(), bad.end());
    const Bytes empty = pngChunk("IDAT", {});
    lying.insert(lying.end(), empty.begin(), empty.end());
    const Bytes before = lying;
    removeEmptyIdatChunks(lying);
    EXPECT_EQ(lying, before);
}

TEST(LoadPhoto, RefusesWithTheSentenceThatFits) {
    const std::string dir = freshTempDir("photo-refuse");
    const Bytes png = pngWithSplitData(busyPicture(40, 30), false);
    struct Case { const char* name; Bytes bytes; std::string sentence; };
    // The size is judged before the component count: two components at 640 x 480 can't be opened,
    // but at 60000 x 60000 the photo is too large. A width of zero counts as unreadable here, not
    // as too large.
    const std::vector<Case> cases = {
        {"20000x10000.png", pngHeader(20000, 10000), kTooLarge},         // the decoder reads this header
        {"100000x100000.png", pngHeader(100000, 100000), kTooLarge},     // the decoder refuses this one
        {"top-bit.png", pngHeader(0x80000001u, 1), kTooLarge},
        {"zero.png", pngHeader(0, 10), kCantOpen},
        {"20000x10000.jpg", jpegHeader(20000, 10000), kTooLarge},
        {"65535x65535.jpg", jpegHeader(65535, 65535), kTooLarge},
        {"two-components.jpg", jpegHeader(640, 480, 2), kCantOpen},
        {"huge-two-components.jpg", jpegHeader(60000, 60000, 2), kTooLarge},
        {"photo.gif", tinyGif(), kCantOpen},
        {"photo.bmp", tinyBmp(), kCantOpen},
        {"three.jpg", {0xFF, 0xD8, 0xFF}, kCantOpen},
        {"empty.png", {}, kCantOpen},
        {"cut.png", Bytes(png.begin(), png.begin() + png.size() / 2),
         kPhotoDamaged},
    };
    for (const Case& c : cases) {
        // Starts filled, so that the checks in loadBytes prove a refusal empties it.
        RgbImage out = busyPicture(2, 2);
        EXPECT_EQ(loadBytes(dir, c.name, c.bytes, out), c.sentence) << c.name;
    }
    RgbImage out;
    // Despite its name this file exists and holds no bytes, which earns the photo's sentence. A
    // path with no file at all gets the file's sentence below, and calls loadPhoto directly
    // because loadBytes would create the file.
    EXPECT_EQ(loadBytes(dir, "missing.png", {}, out), kCantOpen);
    Failure failure;
    EXPECT_FALSE(loadPhoto(dir + "/not-there.png", out, failure));
    EXPECT_EQ(failure.sentence, kFileCantBeOpened);
}

// Bytes of a JPEG cut halfway through its first scan's coded data, with the end
// marker put straight after the cut, as a file whose data stops early looks.
static Bytes cutInFirstScan(const Bytes& jpeg) {
    // Steps from segment to segment after SOI, each being a 2-byte marker and a length that counts
    // itself. The JPEG must have a scan and no fill bytes between its segments.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA))
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    const size_t start = at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    // The coded data ends at the first real marker. A stuffed 0xFF 0x00 and the restart markers
    // 0xD0 to 0xD7 belong to the data, so the loop passes over them. With data from 600 to 1000,
    // the result keeps 800 bytes and adds the end marker.
    size_t end = start;
    while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0)) ++end;
    Bytes cut(jpeg.begin(), jpeg.begin() + long(start + (end - start) / 2));
    cut.insert(cut.end(), {0xFF, 0xD9});
    return cut;
}

// The decoder fills blocks the data does not reach with grey and calls that a
// photo: a file that stops early is refused as damaged before it is decoded, in
// each layout of its coded data, as is one whose scan names tables it lacks or
// whose table holds more codes than a table can. The same files whole are read.
TEST(LoadPhoto, RefusesAJpegWhoseCodedDataIsIncompleteOrItsTablesBroken) {
    const std::string dir = freshTempDir("photo-ends-early");
    const std::string source = sharedPath("testdata/photos/two_people.jpg");
    struct Layout { const char* name; const char* options; };
    for (const Layout& l : {Layout{"baseline", ""}, Layout{"progressive", "-interlace JPEG"},
                            Layout{"restarts", "-define jpeg:restart-interval=2"}, Layout{"grey", "-colorspace Gray"}}) {
        const std::string whole = dir + "/" + l.name + ".jpg";
        // The paths are quoted for the shell, but the options are not, since they must split into
        // separate arguments.
        const std::string make = "convert " + shellQuoted(source) + " " + l.options + " " + shellQuoted(whole);
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        const Bytes bytes = readBytes(whole);
        RgbImage out;
        // Loading the whole file first shows that the layout itself is readable, so the refusal
        // that follows is due to the cut. It also leaves a picture in out for that refusal to
        // clear.
        EXPECT_EQ(loadBytes(dir, "whole.jpg", bytes, out), "") << l.name;
        EXPECT_EQ(loadBytes(dir, "cut.jpg", cutInFirstScan(bytes), out), kPhotoDamaged) << l.name;
    }

    // A few hundred bytes whose header announces 10,000 x 10,000 (their data
    // covers 16 x 16) used to come back as a grey 100-megapixel photo.
    Failure failure;
    ASSERT_TRUE(savePhoto(busyPicture(16, 16), dir + "/small.jpg", failure)) << failure.sentence;
    Bytes claims = readBytes(dir + "/small.jpg");
    size_t frame = 2;
    while (frame + 9 < claims.size() && !(claims[frame] == 0xFF && claims[frame + 1] == 0xC0)) ++frame;
    ASSERT_LT(frame + 9, claims.size());
    // In the frame header the height is at offset 5 and the width at 7, after marker, length and
    // precision. 10000 is 0x2710, written as 0x27 and 0x10. Exactly 100 megapixels is still an
    // allowed size, so the refusal has to come from the missing data.
    for (size_t at : {frame + 5, frame + 7}) {
        claims[at] = 10000 >> 8;
        claims[at + 1] = 10000 & 0xFF;
    }
    RgbImage out;
    EXPECT_EQ(loadBytes(dir, "claims-100mp.jpg", claims, out), kPhotoDamaged);

    // A scan naming Huffman tables the file never defined (the decoder read
    // whatever memory held there).
    Bytes noTables = readBytes(dir + "/small.jpg");
    size_t scan = 2;
    while (scan + 6 < noTables.size() && !(noTables[scan] == 0xFF && noTables[scan + 1] == 0xDA)) ++scan;
    ASSERT_LT(scan + 6, noTables.size());
    // Offset 6 follows the marker, the length, the component count and the first component's
    // number.
    noTables[scan + 6] = 0x23;  // the first component's DC table 2 and AC table 3
    EXPECT_EQ(loadBytes(dir, "no-tables.jpg", noTables, out), kPhotoDamaged);

    // A table of 510 codes (255 each of lengths 15 and 16, which fit): the
    // decoder's tables hold 256, and it wrote the rest past them.
    Bytes overfull = readBytes(dir + "/small.jpg");
    // 529 is 2 bytes of length, 1 for the table's class and number, 16 counts and 510 values.
    Bytes table = {0xFF, 0xC4, 529 >> 8, 529 & 0xFF, 0x03};
    // One count for each code length from 1 to 16; only the last two are not zero, and 255 is the
    // most a count byte can say.
    for (int length = 1; length <= 16; ++length) table.push_back(length >= 15 ? 255 : 0);
    table.resize(table.size() + 510, 7);
    // The offset was found in another copy of the same small.jpg, so it holds here as well.
    overfull.insert(overfull.begin() + long(scan), table.begin(), table.end());  // before the scan
    EXPECT_EQ(loadBytes(dir, "overfull-table.jpg", overfull, out), kPhotoDamaged);
}

TEST(LoadPhoto, RefusesFilesOverOneGibibyteBeforeReadingThem) {
    const std::string path = freshTempDir("photo-big") + "/big.png";
    writeBytes(path, pngHeader(10, 10));
    // One byte over the limit. The header announces a mere 10 x 10, so only the file's size can
    // bring this sentence.
    fs::resize_file(path, kPhotoFileLimit + 1);  // sparse: costs no disk
    RgbImage out;
    Failure failure;
    EXPECT_FALSE(loadPhoto(path, out, failure));
    EXPECT_EQ(failure.sentence, kFileTooLarge);
}

TEST(PhotoTooLarge, AcceptsExactlyOneHundredMegapixels) {
    // The limit itself is allowed: 10000 x 10000 is 100,000,000 pixels, and one more row is
    // refused. Zero and negative sides count as too large here.
    EXPECT_FALSE(photoTooLarge(10000, 10000));
    EXPECT_TRUE(photoTooLarge(10000, 10001));
    EXPECT_TRUE(photoTooLarge(0, 10));
    EXPECT_TRUE(photoTooLarge(10, -1));
    // 33 is the full length of pngHeader's result. At the limit the size is no reason to refuse,
    // so the general sentence is left.
    EXPECT_EQ(photoRefusal(pngHeader(10000, 10000).data(), 33), kCantOpen);
    EXPECT_EQ(photoRefusal(pngHeader(10000, 10001).data(), 33), kTooLarge);
}

TEST(SavePhoto, WritesPngOrJpegByTheTargetsName) {
    const std::string dir = freshTempDir("photo-save");
    const RgbImage picture = busyPicture(50, 40);
    struct Case { const char* name; bool jpeg; };
    // Only a JPEG extension, in either case, gives a JPEG; other names, and a name with no
    // extension, give a PNG.
    for (const Case& c : {Case{"a.png", false}, Case{"b.webp", false}, Case{"c.JPEG", true}, Case{"d.jpg", true},
                          Case{"e", false}}) {
        const std::string path = dir + "/" + c.name;
        writeBytes(path, {7, 7, 7});  // an older file there is replaced
        Failure failure;
        ASSERT_TRUE(savePhoto(picture, path, failure)) << c.name << ": " << failure.sentence;
        const Bytes bytes = readBytes(path);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes[0], c.jpeg ? 0xFF : 0x89) << c.name;
        EXPECT_EQ(bytes[1], c.jpeg ? 0xD8 : 'P') << c.name;
        EXPECT_FALSE(fs::exists(path + ".part"));
        // Loading goes by content, so the PNG named b.webp reads back too.
        const RgbImage back = load(path);
        ASSERT_EQ(back.width, 50);
        ASSERT_EQ(back.height, 40);
        if (!c.jpeg) {
            EXPECT_EQ(back.pixels, picture.pixels) << "PNG keeps every byte, alpha too";
            continue;
        }
        // The mean difference per colour sample, over 50 * 40 * 3 = 6000 of them. Alpha is left
        // out because a JPEG has none and loads as 255.
        double error = 0;
        for (size_t i = 0; i < back.pixels.size(); i += 4)
            for (int k = 0; k < 3; ++k) error += std::abs(back.pixels[i + k] - picture.pixels[i + k]);
        EXPECT_LT(error / (50 * 40 * 3), 8.0) << "quality 95 stays close";
        for (size_t i = 3; i < back.pixels.size(); i += 4) ASSERT_EQ(back.pixels[i], 255);
    }
}

TEST(SavePhoto, ATargetNamedPartIsWrittenLikeAnyOther) {
    const std::string dir = freshTempDir("photo-save-part");
    Failure failure;
    ASSERT_TRUE(savePhoto(busyPicture(8, 8), dir + "/x.jpg.PART", failure)) << failure.sentence;
    // The last extension decides, so the ".jpg" before it has no effect. The second byte tells the
    // kinds apart: 'P' in a PNG, 0xD8 in a JPEG.
    EXPECT_EQ(readBytes(dir + "/x.jpg.PART")[1], 'P') << "a PNG, by its name";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(SavePhoto, RefusesAnEmptyPicture) {
    const std::string dir = freshTempDir("photo-save-empty");
    RgbImage shortPixels = busyPicture(8, 8);
    shortPixels.pixels.resize(8 * 8 * 4 - 1);
    // No picture at all, a zero width despite plenty of pixels, and a buffer of 255 bytes where 8
    // x 8 needs 256.
    for (const RgbImage& p : {RgbImage{}, RgbImage{0, 8, Bytes(256)}, shortPixels}) {
        Failure failure;
        EXPECT_FALSE(savePhoto(p, dir + "/a.png", failure));
        EXPECT_EQ(failure.sentence, kNoPhotoToSave);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(SavePhoto, LeavesNothingBehindWhenTheFolderIsReadOnly) {
    const std::string at = freshTempDir("photo-save-ro") + "/ro";
    fs::create_directories(at);
    // A read-only mount stops even root, which permission bits would not. Mounting needs
    // privileges, so the test is skipped where it is refused.
    if (mount("tmpfs", at.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) GTEST_SKIP() << "mounting a read-only tmpfs was refused";
    Failure failure;
    const bool saved = savePhoto(busyPicture(8, 8), at + "/a.png", failure);
    // Must be read before the unmount: afterwards the path shows the directory underneath, which
    // is empty in any case.
    const bool empty = fs::is_empty(at);
    umount2(at.c_str(), MNT_DETACH);
    EXPECT_FALSE(saved);
    EXPECT_EQ(failure.sentence, kCantWriteInFolder);
    EXPECT_TRUE(empty);
}

TEST(SavePhoto, AFullDiskKeepsTheOldTargetAndLeavesNothing) {
    const std::string at = freshTempDir("photo-save-full") + "/small";
    fs::create_directories(at);
    if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "mounting a small tmpfs was refused";
    std::vector<std::string> failures;
    std::vector<Bytes> kept;
    size_t entries = 0;
    for (const char* name : {"a.png", "a.jpg"}) {
        const std::string target = at + "/" + name;
        writeBytes(target, {1, 2, 3});
        Failure failure;
        // A save that succeeds is recorded as "saved" and compared later. A fatal assertion here
        // would return with the tmpfs still mounted.
        if (savePhoto(busyPicture(1024, 1024), target, failure)) failure.sentence = "saved";
        failures.push_back(failure.sentence);
        kept.push_back(readBytes(target));
    }
    // Counted while the tmpfs is mounted, so a leftover temporary file would appear as a third
    // entry.
    entries = size_t(std::distance(fs::directory_iterator(at), fs::directory_iterator()));
    umount2(at.c_str(), MNT_DETACH);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(failures[i], kPhotoCouldntBeSaved) << i;
        EXPECT_EQ(kept[i], (Bytes{1, 2, 3})) << i;
    }
    EXPECT_EQ(entries, 2u) << "only the two old targets";
}

TEST(SavePhoto, AFolderUnderTheTargetsNameIsRefusedAndKept) {
    const std::string dir = freshTempDir("photo-save-move");
    fs::create_directories(dir + "/a.png");
    // A file inside makes it possible to see that the folder was not emptied or replaced.
    writeBytes(dir + "/a.png/inside", {5});
    Failure failure;
    EXPECT_FALSE(savePhoto(busyPicture(8, 8), dir + "/a.png", failure));
    EXPECT_EQ(failure.sentence, kTargetIsNotAFile);
    // The single entry is the folder itself, so the refused save left no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(readBytes(dir + "/a.png/inside"), (Bytes{5}));
}
