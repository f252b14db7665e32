// Lookups of the boxes to hide at a time (any thread; reads its inputs only).
#include "save/regions_at.h"

#include <algorithm>

#include "base/box_math.h"

// Picks the scanned frame nearest a time, gathers its regions not kept visible, then adds the
// drawn boxes of that same frame index; scaling to another picture size is a separate step.
void regionsAt(const ScanResult& result, int64_t time, const std::vector<uint8_t>& keepVisible,
               std::vector<Box>& out) {
    out.clear();
    int32_t f = nearestFrame(result.frameTimes, time);
    if (f < 0 || f >= (int32_t)result.regions.size()) return;
    for (const Region& region : result.regions[f]) {
        // A track beyond the end of keepVisible, or a negative one, counts as not kept, so its
        // region is hidden.
        bool kept = region.track >= 0 && region.track < (int32_t)keepVisible.size() && keepVisible[region.track];
        if (!kept) out.push_back(region.box);
    }
}

void addDrawnBoxes(const std::vector<Drawn>& drawn, int32_t frame, std::vector<Box>& out) {
    for (const Drawn& d : drawn) {
        // With first 10, frame 12 reads boxes[2]; frame 9 gives -1 and is skipped.
        int64_t k = (int64_t)frame - d.first;
        if (k < 0 || k >= (int64_t)d.boxes.size()) continue;
        const Box& b = d.boxes[k];
        // Boxes without positive width, or with NaN x edges, are left out.
        if (!(b.x1 < b.x2)) continue;
        out.push_back(scaleAboutCentre(b, 1.2f));
    }
}

void boxesToHideAt(const ScanResult& result, int64_t time, const std::vector<uint8_t>& keepVisible,
                   const std::vector<Drawn>& drawn, std::vector<Box>& out) {
    regionsAt(result, time, keepVisible, out);
    int32_t f = nearestFrame(result.frameTimes, time);
    if (f >= 0) addDrawnBoxes(drawn, f, out);
}

void scaleBoxes(std::vector<Box>& boxes, float sx, float sy) {
    for (Box& b : boxes) b = Box{b.x1 * sx, b.y1 * sy, b.x2 * sx, b.y2 * sy};
}
