// Face thumbnails: the 96 x 96 crop, the scan's thumbnail step and the final
// compaction to the grid's faces. Scan job thread (makeThumbnail also on the
// interface thread for drawn boxes).
#include "track/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/box_math.h"
#include "track/scan_result.h"

// Renders square face crops by averaging sample points, turns them upright and later cuts the list
// down to what the grid shows. For each frame takeThumbnails picks the detections that have just
// become their track's best and runs makeThumbnail, then turnThumbnail, on the same slot; the
// order matters because makeThumbnail overwrites the whole slot. Tracks and grid items refer to
// thumbnails by index, with -1 for none. compactThumbnails renumbers them, so indices kept from
// before it no longer hold.
void makeThumbnail(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, float scale, Box box,
                   std::vector<uint8_t>& out) {
    out.assign(ThumbnailBytes, 128);
    // Alpha is made opaque once here, as the sampling below writes only the three colour bytes.
    // Every early return therefore still leaves a complete grey picture.
    for (int32_t i = 3; i < ThumbnailBytes; i += 4) out[i] = 255;
    if ((channels != 3 && channels != 4) || !pixels || width <= 0 || height <= 0) return;

    double side = std::max(boxWidth(box), boxHeight(box)) * 1.6 * scale;
    // Written as a negated comparison so that NaN is turned away too.
    if (!(side > 0) || !std::isfinite(side)) return;
    double x0 = boxCentreX(box) * (double)scale - side / 2;
    double y0 = boxCentreY(box) * (double)scale - side / 2;
    if (!std::isfinite(x0) || !std::isfinite(y0)) return;
    // Near an edge the crop slides inside; only a picture smaller than the crop shows grey.
    if (width >= side) x0 = std::clamp(x0, 0.0, width - side);
    if (height >= side) y0 = std::clamp(y0, 0.0, height - side);

    const double step = side / ThumbnailSide;
    // Each output pixel averages a k x k grid of points, about one per source pixel: a side of 384
    // gives step 4, k 4 and 16 samples. An enlarged crop uses a single point, and the cap of 8 is
    // also the size of rows below.
    const int32_t k = std::clamp((int32_t)std::ceil(step), 1, 8);
    const int32_t samples = k * k;
    // Channel order in: BGR for 3 channels, RGBA for 4.
    const int32_t red = channels == 3 ? 2 : 0, blue = channels == 3 ? 0 : 2;

    std::vector<int32_t> columns(ThumbnailSide * k);  // -1: outside the picture
    for (int32_t c = 0; c < ThumbnailSide; c++) {
        for (int32_t a = 0; a < k; a++) {
            // Rounded down before the range test, because a bare cast would turn -0.5 into column
            // 0 and count it as inside.
            double x = std::floor(x0 + (c + (a + 0.5) / k) * step);
            columns[c * k + a] = (x >= 0 && x < width) ? (int32_t)x : -1;
        }
    }
    for (int32_t r = 0; r < ThumbnailSide; r++) {
        int32_t rows[8];
        for (int32_t b = 0; b < k; b++) {
            double y = std::floor(y0 + (r + (b + 0.5) / k) * step);
            rows[b] = (y >= 0 && y < height) ? (int32_t)y : -1;
        }
        for (int32_t c = 0; c < ThumbnailSide; c++) {
            int32_t sum[3] = {0, 0, 0};
            for (int32_t b = 0; b < k; b++) {
                for (int32_t a = 0; a < k; a++) {
                    int32_t x = columns[c * k + a];
                    if (rows[b] < 0 || x < 0) {
                        sum[0] += 128, sum[1] += 128, sum[2] += 128;
                        continue;
                    }
                    const uint8_t* p = pixels + ((size_t)rows[b] * width + x) * channels;
                    sum[0] += p[red], sum[1] += p[1], sum[2] += p[blue];
                }
            }
            uint8_t* o = out.data() + ((size_t)r * ThumbnailSide + c) * 4;
            // Adding half the divisor rounds to nearest: 4 samples that sum to 10 give (10 + 2) /
            // 4 = 3.
            for (int32_t ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((sum[ch] + samples / 2) / samples);
        }
    }
}

void turnThumbnail(std::vector<uint8_t>& thumbnail, int32_t turn) {
    if ((turn != 90 && turn != 180 && turn != 270) || thumbnail.size() != ThumbnailBytes) return;
    // The turn needs a copy to read from, since pixels written early are read again later.
    const std::vector<uint8_t> from = thumbnail;
    const int32_t last = ThumbnailSide - 1;
    for (int32_t r = 0; r < ThumbnailSide; r++)
        for (int32_t c = 0; c < ThumbnailSide; c++) {
            // The output pixel (c, r) comes from where a clockwise turn of turn degrees took it.
            const int32_t x = turn == 90 ? r : turn == 180 ? last - c : last - r;
            // For 90 degrees the output's top left (0, 0) reads (0, 95), the bottom left corner.
            const int32_t y = turn == 90 ? last - c : turn == 180 ? last - r : c;
            std::memcpy(&thumbnail[size_t(r * ThumbnailSide + c) * 4], &from[size_t(y * ThumbnailSide + x) * 4], 4);
        }
}

void takeThumbnails(TrackLinker& linker, std::vector<std::vector<uint8_t>>& thumbnails, int32_t frameIndex,
                    const std::vector<Detection>& detections, const std::vector<int32_t>& trackOf,
                    const uint8_t* bgr, int32_t width, int32_t height, float scale, float minHeight) {
    const size_t n = std::min(detections.size(), trackOf.size());
    for (size_t i = 0; i < n; i++) {
        int32_t k = trackOf[i];
        if (k < 0 || k >= (int32_t)linker.tracks.size()) continue;
        FaceTrack& track = linker.tracks[k];
        const Detection& d = detections[i];
        // bestFrame equals frameIndex only when this frame raised the track's best. A new best
        // that is too low in height leaves an earlier thumbnail in place.
        if (track.bestFrame != frameIndex || d.y2 - d.y1 < minHeight) continue;
        if (track.thumbnail < 0) {
            track.thumbnail = (int32_t)thumbnails.size();
            thumbnails.emplace_back();
        }
        makeThumbnail(bgr, width, height, 3, scale, boxOf(d), thumbnails[track.thumbnail]);
        turnThumbnail(thumbnails[track.thumbnail], d.turn);
    }
}

void compactThumbnails(ScanResult& result) {
    for (FaceTrack& track : result.tracks) track.thumbnail = -1;
    std::vector<std::vector<uint8_t>> kept;
    for (FaceItem& item : result.faces) {
        int32_t old = item.thumbnail;
        item.thumbnail = -1;
        // The size test also refuses a slot that was already moved out, so a second item with the
        // same index gets -1.
        if (old >= 0 && old < (int32_t)result.thumbnails.size() && result.thumbnails[old].size() == ThumbnailBytes) {
            item.thumbnail = (int32_t)kept.size();
            kept.push_back(std::move(result.thumbnails[old]));
        }
        if (item.track >= 0 && item.track < (int32_t)result.tracks.size())
            result.tracks[item.track].thumbnail = item.thumbnail;
    }
    result.thumbnails = std::move(kept);
}
