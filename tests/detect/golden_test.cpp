// faceDetect against the reference records in testdata/golden, compared as that folder's
// README says, on every vector target this CPU runs, and the same records from two
// threads detecting at once.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "detect/face_detect.h"
#include "tests/detect/every_target.h"
#include "tests/support/paths.h"

using Record = std::array<int, 15>;  // score, x, y, w, h, l0x, l0y, ... l4y

// Rows are tightly packed, with no padding, so detect can pass width * 3 as the row stride. An
// empty bgr marks a picture that could not be loaded.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> bgr;
};

// Decoded with 3 channels forced and swapped to blue, green, red, as the reference was fed.
static Picture loadPicture(const std::string& path) {
    Picture p;
    int channels = 0;
    // The last argument makes stb_image return 3 bytes a pixel whatever the file holds; channels
    // only receives the file's own count.
    unsigned char* rgb = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!rgb) return p;
    // The cast comes first so that the whole product is computed in size_t, not int.
    p.bgr.resize(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < p.bgr.size(); i += 3) {
        p.bgr[i] = rgb[i + 2];
        p.bgr[i + 1] = rgb[i + 1];
        p.bgr[i + 2] = rgb[i];
    }
    stbi_image_free(rgb);
    return p;
}

// Copies the records out of the result buffer, so the returned vector stays valid when a later
// detection writes that buffer again. The result starts with the record count.
static std::vector<Record> detect(const Picture& p) {
    const int* result = faceDetect(threadResultBuffer(), p.bgr.data(), p.width, p.height, p.width * 3);
    std::vector<Record> records;
    for (int i = 0; i < *result; i++) {
        const FaceRecord f = faceRecordAt(result, i);
        Record r = {f.score, f.x, f.y, f.w, f.h};
        // The ten landmark numbers fill slots 5 to 14, behind the score and the box.
        std::copy_n(f.landmarks, 10, r.begin() + 5);
        records.push_back(r);
    }
    return records;
}

// Intersection over union of two x, y, w, h boxes. Two 10x10 boxes 5 apart in x share 50 of 150
// units, giving 0.33. Touching, separate or empty boxes return 0 early, so the divisor is never
// zero.
static double boxOverlap(const Record& a, const Record& b) {
    const double iw = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
    const double ih = std::min(a[2] + a[4], b[2] + b[4]) - std::max(a[2], b[2]);
    if (iw <= 0 || ih <= 0) return 0;
    return iw * ih / (double(a[3]) * a[4] + double(b[3]) * b[4] - iw * ih);
}

// A record the other side may lack: at the 0.2 score cut-off, or one of two boxes whose
// overlap is near the 0.45 suppression limit.
static bool borderline(const Record& r, const std::vector<Record>& golden, const std::vector<Record>& ours) {
    // Scores are whole hundredths here, so the 0.2 cut-off is 20, and 21 is one allowed unit above
    // it.
    if (r[0] == 20 || r[0] == 21) return true;
    for (const std::vector<Record>* list : {&golden, &ours})
        for (const Record& other : *list) {
            // r is itself in one of the lists, but its overlap with itself is 1, outside the
            // range, so no record excuses itself.
            const double o = boxOverlap(r, other);
            if (o > 0.40 && o < 0.50) return true;
        }
    return false;
}

// The differences the README's rule does not allow, one sentence each.
static std::vector<std::string> compareFaces(const std::vector<Record>& golden, const std::vector<Record>& ours) {
    std::vector<std::string> problems;
    auto where = [](const Record& r) {
        return "score " + std::to_string(r[0]) + " at " + std::to_string(r[1]) + "," + std::to_string(r[2]);
    };
    // Marks our records already paired, so two golden faces cannot claim the same one.
    std::vector<bool> used(ours.size(), false);
    for (const Record& g : golden) {
        int best = -1;
        // Pairing is greedy in golden order: each face takes the unused record that overlaps it
        // most, with at least 0.5. On a tie the later record wins.
        double bestOverlap = 0.5;
        for (size_t i = 0; i < ours.size(); i++) {
            const double o = boxOverlap(g, ours[i]);
            if (!used[i] && o >= bestOverlap) best = int(i), bestOverlap = o;
        }
        if (best < 0) {
            if (!borderline(g, golden, ours)) problems.push_back("missing record, " + where(g));
            continue;
        }
        used[best] = true;
        // Each value may be off by one: for a golden score of 94, 93 passes and 92 is a problem.
        // One pair can add several problems.
        for (int k = 0; k < 15; k++)
            if (std::abs(g[k] - ours[best][k]) > 1)
                problems.push_back("value " + std::to_string(k) + " is " + std::to_string(ours[best][k]) +
                                   " for the golden record with " + where(g));
    }
    for (size_t i = 0; i < ours.size(); i++)
        if (!used[i] && !borderline(ours[i], golden, ours)) problems.push_back("extra record, " + where(ours[i]));
    return problems;
}

static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

class FaceDetectGolden : public EveryTarget {};
RUN_ON_EVERY_TARGET(FaceDetectGolden);

// Each .json file holds the expected size and records for the .png of the same name beside it.
TEST_P(FaceDetectGolden, EveryGoldenPictureGivesTheReferenceRecords) {
    const std::filesystem::path dir = sharedPath("testdata/golden");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        const nlohmann::json golden = nlohmann::json::parse(in);
        std::filesystem::path png = entry.path();
        png.replace_extension(".png");
        const Picture picture = loadPicture(png.string());
        // A wrong size ends the test here, before the detector runs on a picture the records do
        // not describe.
        ASSERT_EQ(picture.width, golden["width"].get<int>());
        ASSERT_EQ(picture.height, golden["height"].get<int>());
        std::vector<Record> want;
        for (const auto& r : golden["records"]) want.push_back(r.get<Record>());
        const std::vector<std::string> problems = compareFaces(want, detect(picture));
        EXPECT_TRUE(problems.empty()) << joined(problems);
        files++;
    }
    // Without this floor an empty folder would pass, since the loop would compare nothing.
    EXPECT_GE(files, 11);
}

TEST(GoldenComparison, RejectsAWrongValueAndAMissingFace) {
    const std::vector<Record> golden = {{94, 208, 51, 135, 184, 247, 120, 311, 120, 278, 150, 247, 178, 307, 179},
                                        {60, 400, 50, 80, 90, 420, 80, 460, 80, 440, 100, 425, 120, 455, 120}};
    std::vector<Record> shifted = golden;
    // Slot 7 is the second landmark's x, 311 here; 313 is two units off, so exactly one problem is
    // expected.
    shifted[0][7] += 2;
    EXPECT_EQ(compareFaces(golden, shifted).size(), 1u);
    // The boxes span x 208 to 343 and 400 to 480, so they do not overlap, and a score of 60 is far
    // from the cut-off: nothing excuses the missing face. The next check swaps the sides and gets
    // one extra record.
    EXPECT_EQ(compareFaces(golden, {golden[0]}).size(), 1u);
    EXPECT_EQ(compareFaces({golden[0]}, golden).size(), 1u);
    std::vector<Record> close = {golden[1], golden[0]};  // order is free, one unit is allowed
    close[0][0] -= 1;
    close[1][3] += 1;
    EXPECT_TRUE(compareFaces(golden, close).empty()) << joined(compareFaces(golden, close));
    Record weak = golden[1];
    // A score of 21 is borderline, so its absence is allowed.
    weak[0] = 21;
    EXPECT_TRUE(compareFaces({golden[0], weak}, {golden[0]}).empty());
}

TEST(FaceDetect, NullBufferGivesNullAndABlackPictureNoFaces) {
    const std::vector<unsigned char> black(64 * 48 * 3, 0);
    EXPECT_EQ(faceDetect(nullptr, black.data(), 64, 48, 64 * 3), nullptr);
    unsigned char* buffer = threadResultBuffer();
    // Makes the count nonzero beforehand, so reading 0 later proves that faceDetect wrote it.
    std::memset(buffer, 0x5A, 4);
    const int* result = faceDetect(buffer, black.data(), 64, 48, 64 * 3);
    ASSERT_EQ(result, reinterpret_cast<int*>(buffer));
    EXPECT_EQ(*result, 0);
}

TEST(FaceDetect, TwoThreadsOfDifferentSizesGiveWhatOneThreadGives) {
    const Picture a = loadPicture(sharedPath("testdata/golden/two_people-640x376.png"));
    const Picture b = loadPicture(sharedPath("testdata/golden/obama-512x640.png"));
    const Picture c = loadPicture(sharedPath("testdata/golden/synth-cnnresult-crop-640x480.png"));
    ASSERT_FALSE(a.bgr.empty() || b.bgr.empty() || c.bgr.empty());
    const std::vector<Record> wantA = detect(a), wantB = detect(b), wantC = detect(c);
    // Empty lists would compare equal below and prove nothing.
    ASSERT_FALSE(wantA.empty() || wantB.empty() || wantC.empty());

    // Each thread appends only to its own vector, and the main thread reads both after the joins,
    // so no lock is needed.
    std::vector<std::vector<Record>> gotFirst, gotSecond;
    std::thread first([&] {
        // Alternating two pictures makes each thread detect at a new size on every call, so
        // leftovers from the previous size would show up as a difference.
        for (int i = 0; i < 2; i++) {
            gotFirst.push_back(detect(a));
            gotFirst.push_back(detect(c));
        }
    });
    std::thread second([&] {
        for (int i = 0; i < 2; i++) {
            gotSecond.push_back(detect(b));
            gotSecond.push_back(detect(a));
        }
    });
    first.join();
    second.join();
    ASSERT_EQ(gotFirst.size(), 4u);
    ASSERT_EQ(gotSecond.size(), 4u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(gotFirst[2 * i], wantA);
        EXPECT_EQ(gotFirst[2 * i + 1], wantC);
        EXPECT_EQ(gotSecond[2 * i], wantB);
        EXPECT_EQ(gotSecond[2 * i + 1], wantA);
    }
}
