// What a copy leaves behind on purpose: a video's container and stream metadata (place,
// title, dates, maker tags, track names) and a photo's EXIF (GPS position, camera serial,
// maker notes, a thumbnail that still shows every face) and other application segments.
// A copy that hides faces but names the place it was filmed is not private.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/job_control.h"
#include "media/photo.h"
#include "save/save_job.h"
#include "tests/support/command.h"
#include "tests/support/decoded_video.h"
#include "tests/support/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool holds(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

size_t count(const Bytes& bytes, const Bytes& what) {
    size_t n = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), what.begin(), what.end())) != bytes.end(); ++at) n++;
    return n;
}

// The secrets planted in the sources; none may reach a copy.
const char* const kPlace = "+48.8584+002.2945/";
const char* const kSecrets[] = {"48.8584", "Garden party", "MakerCo", "Cam-7", "SN-4711-0815", "maker-note-7731",
                                "2021-06-01"};

// A little-endian TIFF block of IFDs, each entry's value inline when it fits in four
// bytes and in a data area after the IFDs otherwise.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    Bytes value;
};

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

Bytes ascii(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
Bytes long32(uint32_t v) {
    Bytes b(4);
    put32(b, 0, v);
    return b;
}
Bytes rationals(std::initializer_list<uint32_t> parts) {
    Bytes b;
    for (uint32_t p : parts) {
        const Bytes v = long32(p);
        b.insert(b.end(), v.begin(), v.end());
    }
    return b;
}

// IFD0 (make, model, orientation), its EXIF IFD (serial, maker note), its GPS IFD
// (latitude and longitude) and IFD1 holding a JPEG thumbnail.
Bytes exifBlock(uint16_t orientation, const Bytes& thumbnail) {
    std::vector<std::vector<Entry>> ifds(4);
    const Bytes pointer(4, 0);  // filled once the layout is known
    ifds[0] = {{0x010F, 2, 8, ascii("MakerCo")}, {0x0110, 2, 6, ascii("Cam-7")}, {0x0112, 3, 1, {uint8_t(orientation), 0, 0, 0}},
               {0x8769, 4, 1, pointer}, {0x8825, 4, 1, pointer}};
    ifds[1] = {{0x0103, 3, 1, {6, 0, 0, 0}}, {0x0201, 4, 1, pointer}, {0x0202, 4, 1, long32(uint32_t(thumbnail.size()))}};
    const std::string note = "maker-note-7731 owner Jane";
    ifds[2] = {{0x927C, 7, uint32_t(note.size()), Bytes(note.begin(), note.end())},
               {0xA431, 2, 13, ascii("SN-4711-0815")}};
    ifds[3] = {{0x0001, 2, 2, ascii("N")}, {0x0002, 5, 3, rationals({48, 1, 51, 1, 2964, 100})},
               {0x0003, 2, 2, ascii("E")}, {0x0004, 5, 3, rationals({2, 1, 17, 1, 4020, 100})}};

    std::vector<size_t> at(4);
    size_t end = 8;
    for (size_t i = 0; i < 4; i++) {
        at[i] = end;
        end += 2 + 12 * ifds[i].size() + 4;
    }
    ifds[0][3].value = long32(uint32_t(at[2]));
    ifds[0][4].value = long32(uint32_t(at[3]));
    const size_t thumbnailAt = end;
    ifds[1][1].value = long32(uint32_t(thumbnailAt));
    Bytes tiff(end, 0);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
    tiff[0] = tiff[1] = 'I';
    put16(tiff, 2, 42);
    put32(tiff, 4, uint32_t(at[0]));
    for (size_t i = 0; i < 4; i++) {
        size_t p = at[i];
        put16(tiff, p, uint32_t(ifds[i].size()));
        p += 2;
        for (const Entry& e : ifds[i]) {
            put16(tiff, p, e.tag);
            put16(tiff, p + 2, e.type);
            put32(tiff, p + 4, e.count);
            if (e.value.size() <= 4) {
                std::copy(e.value.begin(), e.value.end(), tiff.begin() + long(p + 8));
            } else {
                put32(tiff, p + 8, uint32_t(tiff.size()));
                tiff.insert(tiff.end(), e.value.begin(), e.value.end());
            }
            p += 12;
        }
        put32(tiff, p, i == 0 ? uint32_t(at[1]) : 0);  // IFD0 links to the thumbnail's IFD1
    }
    const size_t length = tiff.size() + 8;
    const uint8_t head[10] = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    Bytes segment(10 + tiff.size());
    std::copy(head, head + 10, segment.begin());
    std::copy(tiff.begin(), tiff.end(), segment.begin() + 10);
    return segment;
}

// Every marker before the picture data of a JPEG, in order.
std::vector<uint8_t> jpegMarkers(const Bytes& jpeg) {
    std::vector<uint8_t> markers;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        markers.push_back(marker);
        if (marker == 0xDA) break;
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return markers;
}

std::vector<std::string> pngChunks(const Bytes& png) {
    std::vector<std::string> chunks;
    size_t at = 8;
    while (at + 8 <= png.size()) {
        const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        chunks.emplace_back(png.begin() + long(at + 4), png.begin() + long(at + 8));
        at += 12 + length;
    }
    return chunks;
}

}  // namespace

TEST(SavePhoto, CopyCarriesNoExifNoThumbnailAndNoOtherSegments) {
    const std::string dir = freshTempDir("save_photo_exif");
    const std::string original = sharedPath("testdata/photos/two_people.jpg");
    RgbImage picture;
    Failure failure;
    ASSERT_TRUE(loadPhoto(original, picture, failure)) << failure.sentence;

    // The thumbnail a camera would embed: the whole picture, small, faces and all.
    RgbImage small;
    small.width = 160;
    small.height = picture.height * 160 / picture.width;
    for (int32_t y = 0; y < small.height; y++)
        for (int32_t x = 0; x < small.width; x++) {
            const size_t from = (size_t(y * picture.height / small.height) * size_t(picture.width) +
                                 size_t(x * picture.width / small.width)) * 4;
            small.pixels.insert(small.pixels.end(), picture.pixels.begin() + long(from), picture.pixels.begin() + long(from + 4));
        }
    ASSERT_TRUE(savePhoto(small, dir + "/thumbnail.jpg", failure)) << failure.sentence;
    const Bytes thumbnail = readFile(dir + "/thumbnail.jpg");

    // The photo as a phone leaves it: EXIF first, then the original's own segments
    // (JFIF, and the Ducky and Adobe application segments this file has). Turned by
    // EXIF, so the copy must be upright without it.
    Bytes bytes = readFile(original);
    const Bytes exif = exifBlock(6, thumbnail);
    bytes.insert(bytes.begin() + 2, exif.begin(), exif.end());
    const std::string source = dir + "/phone.jpg";
    writeFile(source, bytes);
    EXPECT_EQ(count(bytes, {0xFF, 0xD8, 0xFF}), 2u);
    RgbImage photo;
    ASSERT_TRUE(loadPhoto(source, photo, failure)) << failure.sentence;
    ASSERT_EQ(photo.width, picture.height);  // the EXIF block is read: orientation 6 applied
    ASSERT_EQ(photo.height, picture.width);
    // Another reader sees the position and the serial too. (Null: it read no picture.)
    auto exifTags = [](const std::string& path) {
        const nlohmann::json j = nlohmann::json::parse(
            commandOutput("ffprobe -v error -show_entries frame_tags -of json " + shellQuoted(path)), nullptr, false);
        if (j.is_discarded() || !j.contains("frames") || j["frames"].empty()) return nlohmann::json();
        return j["frames"][0].value("tags", nlohmann::json::object());
    };
    const nlohmann::json planted = exifTags(source);
    EXPECT_EQ(planted.value("GPSLatitudeRef", ""), "N");
    EXPECT_EQ(planted.value("0xA431", ""), "SN-4711-0815");

    ScanResult scan;
    scan.isPhoto = 1;
    scan.frameWidth = scan.displayWidth = photo.width;
    scan.frameHeight = scan.displayHeight = photo.height;
    scan.frameTimes = {0};
    scan.segments = {0};
    scan.tracks.resize(1);
    scan.regions = {{Region{Box{100, 100, 300, 300}, 0}}};
    for (const char* name : {"copy.jpg", "copy.png"}) {
        SCOPED_TRACE(name);
        SaveRequest request{source, dir + "/" + name, {}, {}, Effect::BlackBox, true};
        JobControl c;
        ASSERT_TRUE(saveCopy(request, scan, photo, c, failure)) << failure.sentence;
        const Bytes copy = readFile(request.targetPath);
        for (const char* secret : kSecrets) EXPECT_FALSE(holds(copy, secret)) << secret;
        EXPECT_FALSE(holds(copy, "Exif"));
        EXPECT_FALSE(holds(copy, "Ducky"));
        EXPECT_FALSE(holds(copy, "Adobe"));
        RgbImage reread;
        ASSERT_TRUE(loadPhoto(request.targetPath, reread, failure)) << failure.sentence;
        EXPECT_EQ(reread.width, photo.width);  // upright in the pixels, with nothing to turn it again
        EXPECT_EQ(reread.height, photo.height);
        if (copy[0] == 0xFF) {
            EXPECT_EQ(exifTags(request.targetPath), nlohmann::json::object());
            // One picture only (a thumbnail would be a second JPEG inside), and no
            // application segment but the JFIF header every JPEG writer adds.
            EXPECT_EQ(count(copy, {0xFF, 0xD8, 0xFF}), 1u);
            for (uint8_t marker : jpegMarkers(copy)) {
                const bool application = (marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE;
                EXPECT_FALSE(application) << "marker FF " << std::hex << int(marker);
            }
        } else {
            for (const std::string& chunk : pngChunks(copy))
                EXPECT_TRUE(chunk == "IHDR" || chunk == "IDAT" || chunk == "IEND") << chunk;
        }
    }
}

TEST(SaveVideo, CopyCarriesNoContainerOrStreamMetadata) {
    const std::string dir = freshTempDir("save_video_metadata");
    const std::string source = dir + "/tagged.mp4";
    const std::string make = "ffmpeg -nostdin -v error -y -i " + shellQuoted(sharedPath("testdata/videos/signing.mp4")) +
                             " -t 1 -c copy -movflags use_metadata_tags -metadata title='Garden party at home'"
                             " -metadata location='" + kPlace + "' -metadata make=MakerCo -metadata model=Cam-7"
                             " -metadata serial=SN-4711-0815 -metadata comment=maker-note-7731"
                             " -metadata creation_time=2021-06-01T12:00:00Z"
                             " -metadata:s:v:0 handler_name=Cam-7-SN-4711-0815-video"
                             " -metadata:s:a:0 handler_name=Cam-7-SN-4711-0815-sound " + shellQuoted(source);
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    auto tags = [](const std::string& path) {
        return nlohmann::json::parse(
            commandOutput("ffprobe -v error -show_entries format_tags:stream_tags -of json " + shellQuoted(path)), nullptr, false);
    };
    const nlohmann::json planted = tags(source);
    ASSERT_FALSE(planted.is_discarded());
    EXPECT_EQ(planted["format"]["tags"].value("location", ""), kPlace);
    EXPECT_EQ(planted["format"]["tags"].value("serial", ""), "SN-4711-0815");
    EXPECT_EQ(planted["streams"][0]["tags"].value("handler_name", ""), "Cam-7-SN-4711-0815-video");

    DecodedVideo video;
    Failure failure;
    ASSERT_TRUE(decodeVideo(source, video, failure)) << failure.sentence;
    ScanResult scan;
    scan.frameWidth = scan.displayWidth = video.width;
    scan.frameHeight = scan.displayHeight = video.height;
    scan.fps = video.info.fps;
    scan.frameTimes = video.times;
    scan.segments.assign(video.times.size(), 0);
    scan.regions.resize(video.times.size());
    SaveRequest request{source, dir + "/copy.mp4", {}, {}, Effect::Blur, false};
    JobControl c;
    ASSERT_TRUE(saveCopy(request, scan, RgbImage{}, c, failure)) << failure.sentence;

    const Bytes copy = readFile(request.targetPath);
    for (const char* secret : kSecrets) EXPECT_FALSE(holds(copy, secret)) << secret;
    // What is left are the muxer's own fields, none of them the source's.
    const nlohmann::json left = tags(request.targetPath);
    ASSERT_FALSE(left.is_discarded());
    const std::set<std::string> containerFields{"major_brand", "minor_version", "compatible_brands", "encoder"};
    const nlohmann::json containerTags = left["format"].value("tags", nlohmann::json::object());
    for (const auto& [key, value] : containerTags.items())
        EXPECT_TRUE(containerFields.count(key)) << key << " = " << value;
    ASSERT_EQ(left["streams"].size(), 2u);
    const std::set<std::string> streamFields{"language", "handler_name", "vendor_id"};
    for (const auto& stream : left["streams"]) {
        const nlohmann::json streamTags = stream.value("tags", nlohmann::json::object());
        for (const auto& [key, value] : streamTags.items())
            EXPECT_TRUE(streamFields.count(key)) << key << " = " << value;
        const std::string handler = streamTags.value("handler_name", "");
        EXPECT_TRUE(handler == "VideoHandler" || handler == "SoundHandler") << handler;
    }
}
