// scan/frame_sampler: the coarse luma signature of a frame and the listing rule.
#include "scan/frame_sampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "detect/hdr_to_sdr.h"

namespace {

// HDR coding spends its upper codes on highlights, so a scene's tones take fewer
// codes than in SDR and a cut changes the coded luma too little. The signature reads
// HDR luma as an SDR screen of 100 nits shows gray, in the frame's own range. White
// is placed at 100 or 203 nits by those who grade; either way a dim scene's cuts
// stay as large as in SDR, and only highlights above 100 nits clip.
using LumaTable = std::array<uint8_t, 256>;
constexpr double kSdrWhite = 100;  // nits

LumaTable makeScreenLuma(int32_t transfer, bool fullRange) {
    LumaTable table{};
    for (int v = 0; v < 256; ++v) {
        const double signal = fullRange ? v / 255.0 : std::clamp((v - 16) / 219.0, 0.0, 1.0);
        const double light = std::min(grayNits(signal, transfer) / kSdrWhite, 1.0);
        const double code = std::pow(light, 1 / 2.4);
        table[size_t(v)] = uint8_t(std::lround(fullRange ? 255 * code : 16 + 219 * code));
    }
    return table;
}

// The frame's luma as the signature reads it: as coded, or as an SDR screen shows HDR.
const LumaTable& shownLuma(const Yuv& frame) {
    static const std::array<LumaTable, 5> tables = [] {
        std::array<LumaTable, 5> t{};
        for (int v = 0; v < 256; ++v) t[0][size_t(v)] = uint8_t(v);
        t[1] = makeScreenLuma(kTransferPq, false);
        t[2] = makeScreenLuma(kTransferPq, true);
        t[3] = makeScreenLuma(kTransferHlg, false);
        t[4] = makeScreenLuma(kTransferHlg, true);
        return t;
    }();
    if (!isHdrTransfer(frame.colour.transfer)) return tables[0];
    return tables[size_t((frame.colour.transfer == kTransferHlg ? 3 : 1) + (frame.fullRange ? 1 : 0))];
}

}  // namespace

void frameSignature(const Yuv& frame, uint8_t signature[kSignatureCells]) {
    std::memset(signature, 0, kSignatureCells);
    const YuvPlane& luma = frame.planes[0];
    const int32_t w = luma.width, h = luma.height;
    if (!luma.data || w <= 15 || h <= 8) return;
    const uint8_t* shown = shownLuma(frame).data();
    const int32_t sx = std::max(1, w / 480), sy = std::max(1, h / 270);
    const bool deep = frame.bitDepth > 8;
    for (int32_t i = 0; i < 9; ++i) {
        const int32_t top = int32_t(int64_t(i) * h / 9), bottom = int32_t(int64_t(i + 1) * h / 9);
        for (int32_t j = 0; j < 16; ++j) {
            const int32_t left = int32_t(int64_t(j) * w / 16), right = int32_t(int64_t(j + 1) * w / 16);
            uint64_t sum = 0, count = 0;
            for (int32_t y = top; y < bottom; y += sy) {
                const uint8_t* row = luma.data + int64_t(y) * luma.stride;
                if (deep) {
                    // 10-bit samples read as the 8-bit frame would hold them, rounded.
                    const uint16_t* row16 = reinterpret_cast<const uint16_t*>(row);
                    for (int32_t x = left; x < right; x += sx)
                        sum += shown[std::min((row16[x] + 2) >> 2, 255)];
                } else {
                    for (int32_t x = left; x < right; x += sx) sum += shown[row[int64_t(x) * luma.step]];
                }
                count += uint64_t((right - left + sx - 1) / sx);
            }
            signature[i * 16 + j] = count ? uint8_t((sum + count / 2) / count) : 0;
        }
    }
}

bool searchedWithoutCut(const FrameSampler& sampler, const int64_t* before, size_t count, int64_t t) {
    if (!sampler.sampledBefore) return true;
    int64_t last = sampler.lastSampled;
    for (size_t i = 0; i < count; ++i)
        if (before[i] - last >= kSampleInterval) last = before[i];
    return t - last >= kSampleInterval;
}

static int32_t signatureDifference(const uint8_t a[kSignatureCells], const uint8_t b[kSignatureCells]) {
    int32_t difference = 0;
    for (int k = 0; k < kSignatureCells; ++k) difference += std::abs(int32_t(a[k]) - b[k]);
    return difference;
}

bool startsScene(const FrameSampler& sampler, const Yuv& frame) {
    if (!sampler.hasPrevious) return false;
    uint8_t signature[kSignatureCells];
    frameSignature(frame, signature);
    return signatureDifference(signature, sampler.previous) > kSceneCutThreshold;
}

int32_t listUndecodedFrame(const FrameSampler& sampler, std::vector<int64_t>& frameTimes,
                           std::vector<uint32_t>& segments, int64_t t) {
    if (!frameTimes.empty() && frameTimes.back() >= t) return -1;
    frameTimes.push_back(t);
    segments.push_back(sampler.segmentId);
    return int32_t(frameTimes.size()) - 1;
}

int32_t listFrame(FrameSampler& sampler, std::vector<int64_t>& frameTimes, std::vector<uint32_t>& segments,
                  int64_t t, const Yuv& frame, bool& searched, bool& allScales, bool& turned) {
    searched = false;
    allScales = false;
    turned = false;
    if (!frameTimes.empty() && frameTimes.back() >= t) return -1;

    uint8_t signature[kSignatureCells];
    frameSignature(frame, signature);
    const bool newScene = sampler.hasPrevious && signatureDifference(signature, sampler.previous) > kSceneCutThreshold;
    std::memcpy(sampler.previous, signature, kSignatureCells);
    sampler.hasPrevious = true;
    if (newScene) ++sampler.segmentId;

    const int32_t index = int32_t(frameTimes.size());
    frameTimes.push_back(t);
    segments.push_back(sampler.segmentId);

    if (newScene) {
        sampler.counter = 0;
    } else if (sampler.sampledBefore && t - sampler.lastSampled < kSampleInterval) {
        return index;
    }
    sampler.lastSampled = t;
    sampler.sampledBefore = true;
    allScales = sampler.counter % 2 == 0;
    turned = sampler.turnedEvery > 0 && sampler.counter % sampler.turnedEvery == 0;
    ++sampler.counter;
    searched = true;
    return index;
}
