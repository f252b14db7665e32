// detect/picture_detect: the sizes, tiles and face-width rules of a picture search,
// and the photo search on a thread of its own so its detector buffers go when it
// ends.
#include "detect/picture_detect.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "detect/face_detect.h"
#include "detect/merge_detections.h"
#include "detect/picture_scale.h"
#include "detect/turned_search.h"

// Finds faces in a photo by searching it at up to three sizes and merging the results. The sizes
// run from small to large on one worker thread, sharing one picture buffer and one list of faces.
// Each is searched whole, except that a last size over the memory budget is cut into overlapping
// tiles. Score and width limits are applied in resized pixels, then boxes are divided by the scale
// to give photo coordinates. The smallest size also feeds the turned search when asked, and
// duplicates are left to the final merge.
static const int32_t kTile = 1600;        // tile side
static const int32_t kTileStep = 1344;    // tiles overlap by 256: a 224-pixel face lies whole in one
static const int32_t kMinFaceWidth = 20;  // narrower faces are left to larger sizes
static const int32_t kMaxFaceWidth = 224; // wider faces are left to smaller sizes
static const double kMemoryBudget = 1e9;  // bytes a whole-picture search may take

// Sizes rise and never exceed the photo's own: 500 gives {500}, 1000 gives {640, 1000}, 4000 gives
// {640, 1920, 3072}. The width rules rely on this order.
std::vector<int32_t> photoSizes(int32_t longestSide) {
    const int32_t L = longestSide;
    if (L < 640) return {L};
    if (L <= 1920) return L > 640 ? std::vector<int32_t>{640, L} : std::vector<int32_t>{640};
    return {640, 1920, std::min(L, 3072)};
}

// With a 4000-pixel side searched at 640 the scale is 0.16, so x = 80 becomes 500; a score of 87
// becomes 0.87.
static Detection toDetection(float x1, float y1, float x2, float y2, int16_t score, float scale) {
    return Detection{x1 / scale, y1 / scale, x2 / scale, y2 / scale, float(score) / 100.0f, -1};
}

// The ranges overlap on purpose: a face 30 wide at size 640 is about 90 wide at 1920 and is kept
// at both, so none falls between sizes.
bool keepsWidth(int32_t width, bool notFirst, bool notLast) {
    if (notLast && !notFirst) return width >= kMinFaceWidth;                            // first of several
    if (notFirst && notLast) return width >= kMinFaceWidth && width <= kMaxFaceWidth;  // between
    if (notFirst && !notLast) return width <= kMaxFaceWidth;                            // last of several
    return true;
}

void collectFaces(const uint8_t* picture, int32_t width, int32_t height, int32_t rowStride, float scale, bool notFirst,
                  bool notLast, std::vector<Detection>& faces) {
    // The records lie in this thread's reused buffer, so they must be read before the next
    // faceDetect call here.
    const int* result = faceDetect(threadResultBuffer(), picture, width, height, rowStride);
    if (!result) return;
    for (int i = 0; i < *result; i++) {
        const FaceRecord r = faceRecordAt(result, i);
        if (r.score < 50 || !keepsWidth(r.w, notFirst, notLast)) continue;
        faces.push_back(toDetection(r.x, r.y, float(r.x + r.w), float(r.y + r.h), r.score, scale));
    }
}

std::vector<int32_t> tileOffsets(int32_t extent) {
    std::vector<int32_t> offsets{0};
    if (extent <= kTile) return offsets;
    // Regular tiles stop before one would reach the far edge; the last offset is worked out
    // separately. For 3072 the result is {0, 1344, 1472}.
    for (int32_t o = kTileStep; o + kTile < extent; o += kTileStep) offsets.push_back(o);
    // Rounding down to a multiple of 32 makes the last tile up to 31 pixels longer than kTile:
    // 1700 gives offset 96 and a tile of 1604. At 1620 it gives 0, so one tile covers everything.
    int32_t last = (extent - kTile) / 32 * 32;
    if (last < 32) last = 0;
    if (last != offsets.back()) offsets.push_back(last);
    return offsets;
}

bool needsTiles(int32_t photoWidth, int32_t photoHeight, int32_t width, int32_t height) {
    // The leading casts keep the products in double, where large pictures can't overflow int32_t.
    // A 10000 x 7500 photo searched at 3072 x 2304 comes to about 1.06e9 and is tiled.
    return double(photoWidth) * photoHeight * 4 + double(width) * height * 107 > kMemoryBudget;
}

void collectTileFaces(const uint8_t* picture, int32_t width, int32_t height, float scale, bool onlySize,
                      std::vector<Detection>& faces) {
    const std::vector<int32_t> xs = tileOffsets(width), ys = tileOffsets(height);
    const int32_t stride = width * 3;
    for (int32_t oy : ys) {
        const int32_t tileHeight = oy == ys.back() ? height - oy : kTile;
        for (int32_t ox : xs) {
            const int32_t tileWidth = ox == xs.back() ? width - ox : kTile;
            // A tile is a view into the full picture, not a copy, so faceDetect gets the whole
            // picture's stride.
            const uint8_t* first = picture + size_t(oy) * size_t(stride) + size_t(ox) * 3;
            const int* result = faceDetect(threadResultBuffer(), first, tileWidth, tileHeight, stride);
            if (!result) continue;
            for (int i = 0; i < *result; i++) {
                const FaceRecord r = faceRecordAt(result, i);
                // There is no lower width limit because tiling happens only at the last size.
                if (r.score < 50 || (!onlySize && r.w > kMaxFaceWidth)) continue;
                // Still in tile coordinates. A face at x 1450 to 1610 is cut by the first tile's
                // edge and dropped there; the tile at 1344 sees it at 106 to 266 and keeps it.
                const int32_t x1 = r.x, y1 = r.y, x2 = r.x + r.w, y2 = r.y + r.h;
                // A face cut by an inner edge lies whole in the neighbour across it.
                if (ox > 0 && x1 < 2) continue;
                if (oy > 0 && y1 < 2) continue;
                if (ox + tileWidth < width && x2 > tileWidth - 2) continue;
                if (oy + tileHeight < height && y2 > tileHeight - 2) continue;
                faces.push_back(toDetection(float(x1 + ox), float(y1 + oy), float(x2 + ox), float(y2 + oy), r.score, scale));
            }
        }
    }
}

// The search itself, on its own thread: every size of the photo into one list.
static void searchPhoto(const RgbImage& photo, bool turned, std::vector<Detection>& faces) {
    const int32_t W = photo.width, H = photo.height, L = std::max(W, H);
    const std::vector<int32_t> sizes = photoSizes(L);
    const size_t n = sizes.size();
    std::vector<uint8_t> picture;
    for (size_t i = 0; i < n; i++) {
        const float scale = float(sizes[i]) / float(L);
        // A very thin photo could round to zero pixels: 2 * 0.128 = 0.256, hence the minimum of 1.
        const int32_t tw = std::max(1, int32_t(std::lround(double(W) * scale)));
        const int32_t th = std::max(1, int32_t(std::lround(double(H) * scale)));
        resizeToBgr(photo, tw, th, picture);
        if (i == n - 1 && needsTiles(W, H, tw, th))
            collectTileFaces(picture.data(), tw, th, scale, n == 1, faces);
        else
            collectFaces(picture.data(), tw, th, tw * 3, scale, i > 0, i < n - 1, faces);
        // Must come before the next pass, whose resize overwrites `picture`.
        if (i == 0 && turned) collectTurnedFaces(picture.data(), tw, th, scale, n == 1, faces);
    }
}

std::vector<Detection> detectPicture(const RgbImage& photo, bool turned) {
    // Dividing the buffer size by 4 avoids multiplying the pixel count, which could overflow. A
    // buffer too short for its dimensions gives an empty result.
    if (photo.width <= 0 || photo.height <= 0 ||
        photo.pixels.size() / 4 < size_t(photo.width) * size_t(photo.height))
        return {};
    std::vector<Detection> faces;
    std::exception_ptr failure;
    std::thread search([&] {
        try {
            searchPhoto(photo, turned, faces);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // across and rethrown to the caller.
            failure = std::current_exception();
        }
    });
    // `faces` and `failure` belong to this frame and are written by the worker, so neither may be
    // read before the join.
    search.join();
    if (failure) std::rethrow_exception(failure);
    return mergeDetections(faces);
}
