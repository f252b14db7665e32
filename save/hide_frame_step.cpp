// The save path's per-frame hiding (save job thread).
#include "save/hide_frame_step.h"

#include <new>

#include "effects/hide_in_frame.h"
#include "track/frame_orientation.h"
#include "save/regions_at.h"

bool hideFacesInFrame(Yuv& frame, int64_t time, const ScanResult& result, const std::vector<uint8_t>& keepVisible,
                      const std::vector<Drawn>& drawn, Effect effect, HideFrameState& state) {
    try {
        boxesToHideAt(result, time, keepVisible, drawn, state.boxes);
        for (Box& box : state.boxes) box = displayToFrame(box, result.rotation, frame.width, frame.height);
        hideInFrame(frame, state.boxes, effect, state.scratch);
        return true;
    } catch (const std::bad_alloc&) {
        // The caller deletes its unfinished file and tells the user: a copy with
        // faces left visible must never look like a finished save.
        return false;
    }
}
