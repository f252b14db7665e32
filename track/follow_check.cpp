// The follow job's check of each match against the scan's faces (job thread).
#include "track/follow_check.h"

#include <algorithm>

#include "base/box_math.h"
#include "track/frame_orientation.h"

namespace {

bool listed(const std::vector<int32_t>& tracks, int32_t track) {
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

// The followed box at frame h, or null when it has not been followed yet.
const Box* followedAt(const FollowCheck& c, int32_t h) {
    if (h == c.anchorFrame) return &c.anchorBox;
    if (h > c.anchorFrame) {
        const size_t k = size_t(h - c.anchorFrame - 1);
        return c.forward && k < c.forward->size() ? &(*c.forward)[k] : nullptr;
    }
    const size_t k = size_t(c.anchorFrame - h - 1);
    return c.backward && k < c.backward->size() ? &(*c.backward)[k] : nullptr;
}

// Whether the track's face was away from the followed box in one of the frames just followed.
bool cameFromElsewhere(const FollowCheck& c, int32_t track) {
    const ScanResult& scan = *c.scan;
    const int64_t n = (int64_t)scan.regions.size();
    for (int32_t i = 1; i <= c.lookBack; i++) {
        const int64_t h = (int64_t)c.cur - (int64_t)c.direction * i;
        if (h < 0 || h >= n) break;
        const Box* followed = followedAt(c, (int32_t)h);
        if (!followed) break;
        for (const Region& r : scan.regions[size_t(h)])
            if (r.track == track && boxIoU(r.box, *followed) < 0.1f) return true;
    }
    return false;
}

}  // namespace

float boxIoU(const Box& a, const Box& b) {
    const float w = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
    const float h = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
    if (!(w > 0) || !(h > 0)) return 0;
    const float inter = w * h;
    const float iou = inter / (boxWidth(a) * boxHeight(a) + boxWidth(b) * boxHeight(b) - inter);
    return iou > 0 ? iou : 0;
}

int32_t followCheck(FollowCheck& c, const Box& match) {
    if (!c.scan || c.cur < 0 || c.cur >= (int32_t)c.scan->regions.size()) return 0;
    const Box q = frameToDisplay(match, c.scan->rotation, c.frameWidth, c.frameHeight);
    int32_t answer = 0;
    for (const Region& r : c.scan->regions[size_t(c.cur)]) {
        const float iou = boxIoU(q, r.box);
        if (iou <= 0 || listed(c.ignore, r.track)) continue;
        if (iou >= 0.3f) {
            if (listed(c.conflicts, r.track)) return 2;
            if (cameFromElsewhere(c, r.track)) {
                c.conflicts.push_back(r.track);
                return 2;
            }
        }
        answer = 1;
    }
    return answer;
}
