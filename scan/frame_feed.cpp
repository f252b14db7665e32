// scan/frame_feed: leaving out frames the scan would not look at, and decoding
// them again where it must.
#include "scan/frame_feed.h"

#include <algorithm>

// Nearer than this after the second reader's last frame, reading on costs less
// than seeking back to a key frame.
constexpr int64_t kReadOnSpan = 10000000;  // 1 s

// Asked by the reader for every frame before it is decoded. A frame is left out
// when nothing refers to it and, counting the frames read but not yet listed and
// supposing no scene cut among them, the rule would not search it. Never one before
// the first frame listed: a decoder drops the leading frames of an open group it
// starts in, which would otherwise be listed by their times.
static bool leaveOut(FrameFeed& feed, int64_t t, bool unreferenced) {
    std::vector<int64_t>& upcoming = feed.upcoming;
    if (!feed.listed->empty()) {
        const auto listedEnd = std::upper_bound(upcoming.begin(), upcoming.end(), feed.listed->back());
        upcoming.erase(upcoming.begin(), listedEnd);
    }
    const auto at = std::lower_bound(upcoming.begin(), upcoming.end(), t);
    const size_t before = size_t(at - upcoming.begin());
    if (at == upcoming.end() || *at != t) upcoming.insert(at, t);
    return unreferenced && !feed.listed->empty() && t > feed.listed->front() &&
           !searchedWithoutCut(*feed.sampler, upcoming.data(), before, t);
}

void startLeavingOut(FrameFeed& feed) {
    feed.upcoming.reserve(64);
    feed.leftOut.reserve(16);
    FrameFeed* f = &feed;
    leaveOutPictures(*feed.reader, [f](int64_t t, bool unreferenced) { return leaveOut(*f, t, unreferenced); });
}

void stopLeavingOut(FrameFeed& feed) {
    leaveOutPictures(*feed.reader, nullptr);
}

// The frames left out, decoded by the second reader, into ready; a time it does not
// give stays undecoded, so the frames listed are the same either way.
static bool decodeAgain(FrameFeed& feed, Failure& failure) {
    const int64_t from = feed.leftOut.front(), last = feed.leftOut.back();
    if (!feed.second) {
        VideoInfo info;
        feed.second = openVideo(feed.path, info, failure);
        if (!feed.second) return false;
        feed.secondRead = false;
    }
    const bool readOn = feed.secondRead ? feed.secondAt < from && from - feed.secondAt <= kReadOnSpan
                                        : from <= kReadOnSpan;
    if (!readOn && !seek(*feed.second, from, failure, feed.stop)) return false;
    size_t next = 0;  // the first left-out time not yet placed
    FeedFrame got;
    while (next < feed.leftOut.size()) {
        int64_t t = 0;
        const ReadOutcome outcome = readAsDecoded(*feed.second, got.frame, t, failure);
        if (outcome == ReadOutcome::Error) return false;
        if (outcome != ReadOutcome::Frame) break;
        ++feed.decoded;
        ++feed.decodedAgain;
        feed.secondRead = true;
        feed.secondAt = t;
        if (t > last) break;
        for (; next < feed.leftOut.size() && feed.leftOut[next] < t; ++next)
            feed.ready.push_back({feed.leftOut[next], Yuv()});
        if (next < feed.leftOut.size() && feed.leftOut[next] == t) {
            got.time = t;
            feed.ready.push_back(std::move(got));
            got = FeedFrame();
            ++next;
        }
    }
    for (; next < feed.leftOut.size(); ++next) feed.ready.push_back({feed.leftOut[next], Yuv()});
    return true;
}

// Hands out the first ready frame.
static int takeReady(FrameFeed& feed, Yuv& frame, int64_t& time) {
    FeedFrame& first = feed.ready.front();
    time = first.time;
    std::swap(frame, first.frame);
    feed.ready.pop_front();
    return 1;
}

int nextFeedFrame(FrameFeed& feed, Yuv& frame, int64_t& time, Failure& failure) {
    failure = Failure();
    if (!feed.ready.empty()) return takeReady(feed, frame, time);
    for (;;) {
        const ReadOutcome got = readAsDecoded(*feed.reader, frame, time, failure);
        if (got == ReadOutcome::Error) return -1;
        if (got == ReadOutcome::NotDecoded) {
            feed.leftOut.push_back(time);
            continue;
        }
        if (got == ReadOutcome::Frame) ++feed.decoded;
        if (feed.leftOut.empty()) return got == ReadOutcome::Frame ? 1 : 0;
        // The frames left out go first. They keep no picture only while the rule
        // would not search them and the frame after them continues their scene; a
        // run that ends the video is decoded again, as no frame follows to tell.
        // Times rise, so the rule would search one of them if it would the last.
        const bool needed = got != ReadOutcome::Frame ||
                            searchedWithoutCut(*feed.sampler, nullptr, 0, feed.leftOut.back()) ||
                            startsScene(*feed.sampler, frame);
        if (needed) {
            if (!decodeAgain(feed, failure)) return -1;
        } else {
            for (const int64_t t : feed.leftOut) feed.ready.push_back({t, Yuv()});
        }
        feed.leftOut.clear();
        if (got == ReadOutcome::Frame) {
            feed.ready.push_back({time, Yuv()});
            std::swap(feed.ready.back().frame, frame);
        }
        if (feed.ready.empty()) return 0;
        return takeReady(feed, frame, time);
    }
}
