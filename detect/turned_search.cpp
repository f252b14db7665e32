// detect/turned_search: the two quarter-turn searches; see turned_search.h.
#include "detect/turned_search.h"

#include <cmath>
#include <cstddef>

#include "detect/face_detect.h"
#include "detect/picture_detect.h"

// Pictures turned sideways show more things that look a little like a face (hands,
// prints on clothes, folds) than people lying down do, so a turned face must score
// this much, against 0.50 upright. A face the upright search also finds needs no
// turned copy: the two would merge into one anyway, and a weak turned box around
// a small upright face would only take its place.
static const int16_t kTurnedScore = 80;
// ... and the network's landmarks must show it upright in the turned picture: the
// eye line within this many degrees of level, the nose tip between the eyes.
static const double kMaxEyeLineSlope = 0.47;  // tan(25 degrees)
static const double kMaxNoseOffset = 0.5;     // of the eye distance, from their middle

void turnPicture(const uint8_t* picture, int32_t width, int32_t height, int32_t turn, std::vector<uint8_t>& out) {
    out.resize(size_t(width) * size_t(height) * 3);
    // Source pixel (x, y) lands at column height - 1 - y, row x after a clockwise
    // quarter turn, and at column y, row width - 1 - x after the other one.
    const bool clockwise = turn == 90;
    const size_t outStride = size_t(height) * 3;
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* row = picture + size_t(y) * size_t(width) * 3;
        const size_t column = size_t(clockwise ? height - 1 - y : y) * 3;
        for (int32_t x = 0; x < width; x++) {
            const size_t outRow = size_t(clockwise ? x : width - 1 - x);
            uint8_t* o = out.data() + outRow * outStride + column;
            o[0] = row[3 * x];
            o[1] = row[3 * x + 1];
            o[2] = row[3 * x + 2];
        }
    }
}

Detection turnedBack(const FaceRecord& r, int32_t turn, int32_t turnedWidth, int32_t turnedHeight, float scale) {
    // A clockwise quarter turn took upright (x, y) to (H - y, x), where H, the
    // upright picture's height, is the turned one's width; the other turn took
    // (x, y) to (y, W - x).
    const float u1 = r.x, v1 = r.y, u2 = float(r.x + r.w), v2 = float(r.y + r.h);
    Detection d;
    if (turn == 90) {
        d.x1 = v1, d.x2 = v2;
        d.y1 = float(turnedWidth) - u2, d.y2 = float(turnedWidth) - u1;
    } else {
        d.x1 = float(turnedHeight) - v2, d.x2 = float(turnedHeight) - v1;
        d.y1 = u1, d.y2 = u2;
    }
    d.x1 /= scale, d.y1 /= scale, d.x2 /= scale, d.y2 /= scale;
    d.score = float(r.score) / 100.0f;
    d.turn = turn;
    return d;
}

bool looksUpright(const FaceRecord& r) {
    const double ex0 = r.landmarks[0], ey0 = r.landmarks[1], ex1 = r.landmarks[2], ey1 = r.landmarks[3];
    const double dx = ex1 - ex0, dy = ey1 - ey0;
    if (dx <= 0 || std::fabs(dy) > kMaxEyeLineSlope * dx) return false;
    const double eyes = std::hypot(dx, dy), middle = (ex0 + ex1) / 2;
    return std::fabs(double(r.landmarks[4]) - middle) <= kMaxNoseOffset * eyes;
}

void collectTurnedFaces(const uint8_t* picture, int32_t width, int32_t height, float scale, bool onlySize,
                        std::vector<Detection>& faces) {
    thread_local std::vector<uint8_t> turned;
    for (int32_t turn : {90, 270}) {
        turnPicture(picture, width, height, turn, turned);
        const int* result = faceDetect(threadResultBuffer(), turned.data(), height, width, height * 3);
        if (!result) continue;
        for (int i = 0; i < *result; i++) {
            const FaceRecord r = faceRecordAt(result, i);
            if (r.score < kTurnedScore || !keepsWidth(r.w, false, !onlySize) || !looksUpright(r)) continue;
            faces.push_back(turnedBack(r, turn, height, width, scale));
        }
    }
}
