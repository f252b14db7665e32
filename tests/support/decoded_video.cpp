/*
 * Decodes a whole video through the reader into memory and measures brightness on the result.
 * decodeVideo fills a DecodedVideo with one packed luma plane and one time per frame, and the two
 * measures index those planes by frame number. Both pick pixels with the same centre test and
 * return -1, which no real mean can be, when no pixel was picked.
 */
#include "tests/support/decoded_video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool decodeVideo(const std::string& path, DecodedVideo& out, Failure& failure) {
    const ReaderPtr reader = openVideo(path, out.info, failure);
    if (!reader) return false;
    Yuv frame;
    int64_t time = 0;
    ReadOutcome got;
    while ((got = read(*reader, frame, time, failure)) == ReadOutcome::Frame) {
        out.width = frame.width;
        out.height = frame.height;
        // Rows are copied one at a time because the reader's stride may be wider than the picture;
        // the copy is packed, so later code can index it as y * width + x.
        std::vector<uint8_t> plane(size_t(frame.width) * frame.height);
        for (int32_t y = 0; y < frame.height; ++y)
            std::copy_n(frame.planes[0].data + int64_t(y) * frame.planes[0].stride, frame.width,
                        plane.data() + int64_t(y) * frame.width);
        out.luma.push_back(std::move(plane));
        out.times.push_back(time);
    }
    // The loop stops at any outcome other than a frame, and only the end of the video counts as
    // success. Frames read before a failure stay in out.
    return got == ReadOutcome::End;
}

// A pixel belongs to a box when its centre does: x1 = 10, x2 = 12 takes columns 10 and 11 (centres
// 10.5 and 11.5), while x1 = 10.6 leaves column 10 out.
static bool contains(Box b, int32_t x, int32_t y) {
    return x + 0.5f > b.x1 && x + 0.5f < b.x2 && y + 0.5f > b.y1 && y + 0.5f < b.y2;
}

double meanLuma(const DecodedVideo& video, size_t frame, Box rect) {
    double sum = 0;
    int64_t count = 0;
    for (int32_t y = 0; y < video.height; ++y)
        for (int32_t x = 0; x < video.width; ++x)
            if (contains(rect, x, y)) {
                sum += video.luma[frame][size_t(y) * video.width + x];
                ++count;
            }
    return count ? sum / double(count) : -1;
}

double meanDifference(const DecodedVideo& a, const DecodedVideo& b, size_t frame, Box inside,
                      const std::vector<Box>& outside) {
    // Only the width decides, so a box with x1 equal to x2 switches to the outside list. If that
    // list is empty too, the whole frame is compared.
    const bool useInside = inside.x1 < inside.x2;
    double sum = 0;
    int64_t count = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            bool take;
            if (useInside) {
                take = contains(inside, x, y);
            } else {
                take = std::none_of(outside.begin(), outside.end(), [&](Box o) { return contains(o, x, y); });
            }
            if (!take) continue;
            const size_t at = size_t(y) * a.width + x;
            sum += std::abs(int(a.luma[frame][at]) - int(b.luma[frame][at]));
            ++count;
        }
    return count ? sum / double(count) : -1;
}
