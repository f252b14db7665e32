// detect/frame_detect: converts the frame once per searched size and runs the
// picture search on it; the converted picture of the last size is handed back for
// thumbnails. Scratch buffers are per thread.
#include "detect/frame_detect.h"

#include <algorithm>
#include <cmath>

#include "detect/frame_to_picture.h"
#include "detect/merge_detections.h"
#include "detect/picture_detect.h"
#include "detect/turned_search.h"

void detectFrame(const Yuv& frame, int32_t rotation, std::vector<Detection>& detections,
                 std::vector<uint8_t>& picture, int32_t& pictureWidth, int32_t& pictureHeight, float& pictureScale,
                 bool allScales, bool turned) {
    detections.clear();
    const int32_t w = frame.width, h = frame.height;
    if (w <= 1 || h <= 1) {
        picture.clear();
        pictureWidth = pictureHeight = 0;
        pictureScale = 1.0f;
        return;
    }
    const int32_t M = std::max(w, h);
    const size_t sizeCount = M <= 800 ? 1 : 2;
    const int32_t sizes[2] = {M <= 800 ? M : 640, std::min(M, 1920)};
    // Without allScales only the first size is searched, still ruled as the first of all.
    const size_t searched = allScales ? sizeCount : 1;
    const bool sideways = rotation == 90 || rotation == 270;
    thread_local std::vector<uint8_t> scratch;
    for (size_t i = 0; i < searched; i++) {
        const float scale = float(sizes[i]) / float(M);
        int32_t pw = std::max(1, int32_t(std::lround(double(scale) * w)));
        int32_t ph = std::max(1, int32_t(std::lround(double(scale) * h)));
        if (sideways) std::swap(pw, ph);
        std::vector<uint8_t>& target = i + 1 == searched ? picture : scratch;
        frameToPicture(frame, rotation, pw, ph, 3, target);
        collectFaces(target.data(), pw, ph, pw * 3, scale, i > 0, i + 1 < sizeCount, detections);
        if (i == 0 && turned) collectTurnedFaces(target.data(), pw, ph, scale, sizeCount == 1, detections);
        if (i + 1 == searched) {
            pictureWidth = pw;
            pictureHeight = ph;
            pictureScale = scale;
        }
    }
    thread_local std::vector<Detection> merged;
    mergeDetections(detections, merged);
    detections.assign(merged.begin(), merged.end());
}
