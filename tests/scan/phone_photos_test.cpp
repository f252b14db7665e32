// Photos as phones and the web leave them, from the scan to the saved copy: a
// JPEG, PNG, HEIC, AVIF and WebP carrying a wide-gamut ICC profile and a HEIC
// described in Display P3 by code points. Each copy is named by the shared rule
// (a JPEG for HEIC, AVIF and WebP), carries the original's profile byte for
// byte (or the one built from the code points), has every face blacked out,
// and outside the faces shows what the original shows: both are taken to sRGB
// through their own profiles and compared.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "base/job_control.h"
#include "base/sentences.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "save/regions_at.h"
#include "save/save_job.h"
#include "save/save_name.h"
#include "scan/scan_job.h"
#include "tests/support/command.h"
#include "tests/support/paths.h"
#include "tests/support/photo_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The mean absolute error, in levels of 255, that a JPEG copy at quality 95 of
// a picture differs from it by, allowing for the other decoders of the originals.
constexpr double kErrorBound = 2.0;

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

// Display P3 as its definition gives it: D65, the P3 primaries, the sRGB curve.
Profile displayP3() {
    const cmsCIExyY white{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile p(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return p;
}

// The picture as a colour-managed viewer shows it: its pixels taken to sRGB through its profile.
RgbImage shown(RgbImage picture, cmsHPROFILE from) {
    if (!from) return picture;
    Profile srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(t, nullptr);
    if (!t) return picture;
    cmsDoTransform(t, picture.pixels.data(), picture.pixels.data(), cmsUInt32Number(picture.width) * picture.height);
    cmsDeleteTransform(t);
    return picture;
}

Profile profileOf(const Bytes& icc) {
    return Profile(icc.empty() ? nullptr : cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
}

std::string description(const Bytes& icc) {
    Profile p = profileOf(icc);
    char text[128] = "";
    if (p) cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

RgbImage load(const std::string& path, PhotoColour* colour = nullptr) {
    RgbImage picture;
    PhotoColour ignored;
    Failure failure;
    EXPECT_TRUE(loadPhoto(path, picture, colour ? *colour : ignored, failure)) << path << ": " << failure.sentence;
    return picture;
}

// Mean absolute error over R, G and B of the pixels outside every box (grown
// by a JPEG block, where the hiding's edges may ring).
double errorOutside(const RgbImage& a, const RgbImage& b, const std::vector<Box>& boxes) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    int64_t count = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            bool inside = false;
            for (const Box& box : boxes)
                inside = inside || (x >= box.x1 - 8 && x < box.x2 + 8 && y >= box.y1 - 8 && y < box.y2 + 8);
            if (inside) continue;
            const uint8_t* p = a.pixels.data() + (size_t(y) * a.width + x) * 4;
            const uint8_t* q = b.pixels.data() + (size_t(y) * b.width + x) * 4;
            for (int k = 0; k < 3; ++k) sum += std::abs(int(p[k]) - int(q[k]));
            count += 3;
        }
    return count ? sum / double(count) : 255;
}

bool scan(const std::string& path, ScanOutput& out) {
    JobControl job;
    Failure failure;
    const bool ok = scanFile(path, job, out, failure);
    EXPECT_TRUE(ok) << path << ": " << failure.sentence;
    return ok;
}

}  // namespace

TEST(PhonePhotos, CopiesKeepTheProfileAndTheColoursAndHideEveryFace) {
    const std::string dir = freshTempDir("phone-photos");
    const std::string photo = sharedPath("testdata/photos/two_people.jpg");
    const std::string wideOptions = std::string("-profile /usr/share/color/icc/sRGB.icc -profile ") + kWideGamutProfile;
    const std::string widePng = convertPhoto(dir, photo, wideOptions, "wide.png");
    // The picture's values read as Display P3, described by code points (12: P3, 13: the sRGB curve).
    const std::string plainHeic = heifEnc(dir, convertPhoto(dir, photo, "-crop 1126x660+0+0 +repage -strip", "even.png"),
                                          "plain.heic");
    const Bytes wide = fileBytes(kWideGamutProfile);
    Profile wideProfile = profileOf(wide), p3 = displayP3();

    struct Kind {
        const char* kind;
        std::string path;
        std::string reference;  // a command line decoding it to PNG ("%s" the photo, then the PNG)
        cmsHPROFILE profile;    // what the original's pixels mean
        const char* expectedName;
    };
    const std::vector<Kind> kinds = {
        {"JPEG, Adobe RGB profile", convertPhoto(dir, photo, wideOptions, "wide.jpg"), "convert %s %s", wideProfile.get(),
         "wide-obscurio.jpg"},
        {"PNG, Adobe RGB profile", widePng, "convert %s %s", wideProfile.get(), "wide-obscurio.png"},
        {"HEIC, Adobe RGB profile", heifEnc(dir, widePng, "wide.heic"), "heif-convert %s %s", wideProfile.get(),
         "wide-obscurio.jpg"},
        {"HEIC, Display P3 by code points", makeHeif(dir, "p3.heic", "--image " + shellQuoted(plainHeic) + " --nclx 12,13,6"),
         "heif-convert %s %s", p3.get(), "p3-obscurio.jpg"},
        {"AVIF, Adobe RGB profile", heifEnc(dir, widePng, "wide.avif"), "heif-convert %s %s", wideProfile.get(),
         "wide-obscurio.jpg"},
        {"WebP, Adobe RGB profile", cwebp(dir, widePng, "-metadata icc", "wide.webp"), "dwebp %s -o %s",
         wideProfile.get(), "wide-obscurio.jpg"},
    };
    std::printf("| kind | profile in the original | profile in the copy | faces found | error outside the faces |\n");
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        ScanOutput out;
        ASSERT_TRUE(scan(k.path, out));
        EXPECT_EQ(out.scan.faces.size(), 2u);
        const FileKind kind = sniffFileKind(k.path);
        const std::string target = defaultSaveName(k.path, kind);
        EXPECT_EQ(target, dir + "/" + k.expectedName);
        SaveRequest request{k.path, target, {}, {}, Effect::BlackBox, true, out.photoColour};
        JobControl job;
        Failure failure;
        ASSERT_TRUE(saveCopy(request, out.scan, out.photo, job, failure)) << failure.sentence;
        const Bytes bytes = fileBytes(target);
        ASSERT_GT(bytes.size(), 3u);
        EXPECT_EQ(bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF, kind != FileKind::Png);

        PhotoColour copyColour;
        const RgbImage copy = load(target, &copyColour);
        if (k.profile == wideProfile.get()) {
            EXPECT_TRUE(copyColour.icc == wide);
        } else {
            EXPECT_EQ(description(copyColour.icc), "Display P3");
        }
        const std::string reference = dir + "/reference.png";
        char command[1024];
        std::snprintf(command, sizeof command, k.reference.c_str(), shellQuoted(k.path).c_str(), shellQuoted(reference).c_str());
        ASSERT_TRUE(runTool(command));
        std::vector<Box> hidden;
        boxesToHideAt(out.scan, 0, request.keepVisible, {}, hidden);
        const double error = errorOutside(shown(load(reference), k.profile), shown(copy, profileOf(copyColour.icc).get()), hidden);
        EXPECT_LT(error, kErrorBound);

        ASSERT_EQ(hidden.size(), 2u);
        for (const Box& face : hidden) {
            const uint8_t* centre =
                copy.pixels.data() + (size_t((face.y1 + face.y2) / 2) * size_t(copy.width) + size_t((face.x1 + face.x2) / 2)) * 4;
            EXPECT_LT(centre[0] + centre[1] + centre[2], 12) << "a face is not hidden in " << target;
        }
        std::printf("| %s | %s | %s | %zu | %.2f |\n", k.kind,
                    k.profile == wideProfile.get() ? "ICC, 580 bytes" : "nclx 12/13/6, no ICC",
                    copyColour.icc.empty() ? "none" : (description(copyColour.icc) + ", " + std::to_string(copyColour.icc.size()) + " bytes").c_str(),
                    out.scan.faces.size(), error);
    }
}

// PQ has no exact ICC form: the pixels become sRGB, diffuse white (203 cd/m2)
// at full scale, and the review says so. A grey of signal 128 of 255 is
// 92 cd/m2, 0.455 of white, 176 in sRGB.
TEST(PhonePhotos, AnHdrHeicIsSavedInStandardColourAndSaysSo) {
    const std::string dir = freshTempDir("phone-photos-hdr");
    ASSERT_TRUE(runTool("convert -size 64x64 'xc:rgb(128,128,128)' " + shellQuoted(dir + "/grey.png")));
    const std::string grey = heifEnc(dir, dir + "/grey.png", "grey.heic");
    const std::string pq = makeHeif(dir, "pq.heic", "--image " + shellQuoted(grey) + " --nclx 9,16,9");
    ScanOutput out;
    ASSERT_TRUE(scan(pq, out));
    EXPECT_EQ(out.videoNotes, kNotePhotoToSrgb);
    EXPECT_TRUE(out.photoColour.convertedToSrgb);
    EXPECT_TRUE(out.photoColour.icc.empty());
    const double v = 128.0 / 255, p = std::pow(v, 1 / 78.84375);
    const double light = std::pow(std::max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p), 1 / 0.1593017578125) * 10000 / 203;
    const double expected = 255 * (1.055 * std::pow(light, 1 / 2.4) - 0.055);
    ASSERT_FALSE(out.photo.pixels.empty());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.photo.pixels[size_t(32 * 64 + 32) * 4 + size_t(k)], expected, 3) << k;
}
