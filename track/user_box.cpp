// User boxes: anchors, the per-frame boxes rebuilt from them, and the start and
// end the user sets. Interface thread only.
#include "track/user_box.h"

#include <algorithm>

namespace {

// Moves each edge on its own as t goes from 0 at a to 1 at b, so position and size change
// together. With x1 at 10 and 30, a t of 0.25 gives 15.
Box lerpBox(const Box& a, const Box& b, float t) {
    return Box{a.x1 + (b.x1 - a.x1) * t, a.y1 + (b.y1 - a.y1) * t, a.x2 + (b.x2 - a.x2) * t,
               a.y2 + (b.y2 - a.y2) * t};
}

// Frames lo .. hi (inclusive), each with its box or none.
struct Covered {
    int32_t lo = 0, hi = -1;
    std::vector<Box> boxes;
    std::vector<uint8_t> has;
};

// Each frame takes the box of the anchor on it, else of the nearer of the two
// anchors around it that reach it (the earlier one on a tie).
Covered coveredFrames(const UserBox& u, int32_t n) {
    Covered c;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (const UserBox::Anchor& a : u.anchors) {
        // An anchor on frame 50 with 3 backward and 5 forward boxes reaches from 47 to 55. The
        // sums are 64-bit so that they cannot overflow before the clamp.
        lo = std::min(lo, (int64_t)a.frame - (int64_t)a.backward.size());
        hi = std::max(hi, (int64_t)a.frame + (int64_t)a.forward.size());
    }
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, n - 1);
    // Leaves lo 0 and hi -1, an empty range that the caller's loop skips.
    if (lo > hi) return c;
    c.lo = (int32_t)lo;
    c.hi = (int32_t)hi;
    c.boxes.resize(size_t(hi - lo + 1));
    c.has.assign(size_t(hi - lo + 1), 0);

    const std::vector<UserBox::Anchor>& anchors = u.anchors;
    size_t next = 0;  // first anchor with frame >= i
    // Relies on the anchors being sorted: next only moves forward, so one pass serves all frames.
    for (int32_t i = c.lo; i <= c.hi; i++) {
        while (next < anchors.size() && anchors[next].frame < i) next++;
        const size_t k = size_t(i - c.lo);
        if (next < anchors.size() && anchors[next].frame == i) {
            c.boxes[k] = anchors[next].box;
            c.has[k] = 1;
            continue;
        }
        const UserBox::Anchor* r = next > 0 ? &anchors[next - 1] : nullptr;
        const UserBox::Anchor* p = next < anchors.size() ? &anchors[next] : nullptr;
        const int64_t after = r ? (int64_t)i - r->frame : 0;   // distance from r
        const int64_t before = p ? (int64_t)p->frame - i : 0;  // distance to p
        const bool rCovers = r && after <= (int64_t)r->forward.size();
        const bool pCovers = p && before <= (int64_t)p->backward.size();
        // With anchors on 10 and 20 that both reach across, frame 15 is 5 from each and takes the
        // earlier one's box, while frame 16 takes the later one's.
        if (rCovers && (!pCovers || after <= before)) {
            // Entry 0 belongs to the frame right after the anchor, hence the minus one. The
            // distance is at least 1 because the anchor's own frame was handled above.
            c.boxes[k] = r->forward[size_t(after - 1)];
            c.has[k] = 1;
        } else if (pCovers) {
            c.boxes[k] = p->backward[size_t(before - 1)];
            c.has[k] = 1;
        }
    }
    return c;
}

}  // namespace

// Works out which frames the anchors cover, chooses the range from the user's start and end or
// else from the coverage, and gives every frame in it a box. The result is derived data, so this
// must run again whenever anchors, startFrame or endFrame change.
void rebuildBoxes(UserBox& u, int32_t n) {
    u.firstFrame = 0;
    u.boxes.clear();
    if (n <= 0 || u.anchors.empty()) return;
    const Covered c = coveredFrames(u, n);
    int32_t first = -1, last = -1;
    for (int32_t i = c.lo; i <= c.hi; i++) {
        if (!c.has[size_t(i - c.lo)]) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) return;

    const int32_t a = u.startFrame < 0 ? first : std::min(u.startFrame, n - 1);
    const int32_t b = u.endFrame < 0 ? last : std::min(u.endFrame, n - 1);
    // A start beyond the end is swapped, so the range holds at least one frame.
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    auto boxOn = [&](int32_t i) { return c.boxes[size_t(i - c.lo)]; };
    auto hasBox = [&](int32_t i) { return i >= c.lo && i <= c.hi && c.has[size_t(i - c.lo)]; };

    u.firstFrame = lo;
    u.boxes.resize(size_t(hi - lo + 1));
    int32_t earlier = -1;  // last frame with a box at or before i
    int32_t later = -1;    // first frame with a box at or after i
    for (int32_t i = lo; i <= hi; i++) {
        Box& out = u.boxes[size_t(i - lo)];
        if (hasBox(i)) {
            out = boxOn(i);
            earlier = i;
            continue;
        }
        // Before the first covered frame, and likewise after the last, the nearest known box is
        // held still.
        if (i < first) {
            out = boxOn(first);
            continue;
        }
        if (i > last) {
            out = boxOn(last);
            continue;
        }
        // Inside a gap between followed stretches: earlier is known once i > first.
        if (earlier < 0) {
            for (earlier = i - 1; !hasBox(earlier); earlier--) {
            }
        }
        // Found once per gap and reused until i passes it. The search ends at frame last at the
        // latest.
        if (later < i) {
            for (later = i + 1; !hasBox(later); later++) {
            }
        }
        // With boxes on frames 10 and 14, frame 11 gets t = 1 / 4.
        out = lerpBox(boxOn(earlier), boxOn(later), float(i - earlier) / float(later - earlier));
    }
}

// The pointer leads into u.anchors, so it must not be kept across a placeAnchor that inserts.
UserBox::Anchor* anchorAt(UserBox& u, int32_t frame) {
    for (UserBox::Anchor& a : u.anchors)
        if (a.frame == frame) return &a;
    return nullptr;
}

FollowSpan placeAnchor(UserBox& u, int32_t frame, Box placed, int32_t n) {
    // Inserting at the lower bound keeps the anchors sorted and unique per frame, which
    // coveredFrames depends on.
    auto it = std::lower_bound(u.anchors.begin(), u.anchors.end(), frame,
                               [](const UserBox::Anchor& a, int32_t f) { return a.frame < f; });
    if (it != u.anchors.end() && it->frame == frame) {
        it->box = placed;
        it->forward.clear();
        it->backward.clear();
    } else {
        it = u.anchors.insert(it, UserBox::Anchor{frame, placed, {}, {}});
    }
    FollowSpan span;
    // With neighbours on 10 and 40, following may fill 11 to 39. Without them the limits are -1
    // and n, just outside the scanned frames.
    span.from = it == u.anchors.begin() ? -1 : std::prev(it)->frame;
    span.to = std::next(it) == u.anchors.end() ? n : std::next(it)->frame;
    rebuildBoxes(u, n);
    return span;
}

void startBoxAt(UserBox& u, int32_t frame, int32_t n) {
    u.startFrame = frame;
    // Compares with the range of the last rebuild, whose end is one past its last frame, so this
    // must come before the boxes are rebuilt.
    if ((int64_t)frame >= (int64_t)u.firstFrame + (int64_t)u.boxes.size()) u.endFrame = frame;
    rebuildBoxes(u, n);
}

void endBoxAt(UserBox& u, int32_t frame, int32_t n) {
    u.endFrame = frame;
    if (frame < u.firstFrame) u.startFrame = frame;
    rebuildBoxes(u, n);
}

// The result points into u.boxes and holds only until the next rebuild.
const Box* boxAtFrame(const UserBox& u, int32_t frame) {
    const int64_t k = (int64_t)frame - u.firstFrame;
    if (k < 0 || k >= (int64_t)u.boxes.size()) return nullptr;
    const Box& b = u.boxes[size_t(k)];
    return b.x1 < b.x2 ? &b : nullptr;
}

std::vector<Drawn> drawnBoxes(const std::vector<UserBox>& boxes) {
    std::vector<Drawn> drawn;
    drawn.reserve(boxes.size());
    for (const UserBox& u : boxes) drawn.push_back(Drawn{u.firstFrame, u.boxes});
    return drawn;
}
