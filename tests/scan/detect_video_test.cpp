/*
 * Drives detectVideo with a synthetic frame source in place of a real decoder, so order, backlog
 * and failures can be checked exactly. Each frame goes from the source to onFrame, which returns
 * the index to search it under or -1 to skip it, then to a search on a worker, and finally to
 * onDetJob. The source is passed by std::ref because the callbacks and checks read its counters
 * while and after detectVideo advances them; a copy would leave them at their starting values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <functional>
#include <thread>

#include "base/sentences.h"
#include "scan/video_scan.h"

// A source of small frames whose luma value is the frame's number, so a search
// can tell which pixels reached it.
struct NumberedFrames {
    int32_t count = 0;
    int32_t next = 0;
    // The default matches no frame, since next starts at 0 and only grows.
    int32_t failAt = -1;
    bool failed = false;
    // Returns 1 for a frame, 0 at the end and -1 on failure. The failure check comes first and
    // leaves next alone, so with failAt 10 exactly frames 0 to 9 are delivered.
    int operator()(Yuv& frame, int64_t& time, Failure& failure) {
        if (next == failAt) {
            failed = true;
            fail(failure, "read failed", "av_read_frame", -5);
            return -1;
        }
        if (next >= count) return 0;
        allocateYuv(frame, 32, 18, false);
        std::memset(frame.planes[0].data, next % 256, 32 * 18);
        time = int64_t(next) * 333333;
        ++next;
        return 1;
    }
};

// Tags each job with the luma it saw, after a pause that varies by frame so that
// workers finish out of order.
static void slowSearch(DetJob& job) {
    // The pause cycles with the frame number: frames 0 to 4 wait 0, 1200, 900, 600 and 300
    // microseconds, so frame 2 can finish before frame 1.
    std::this_thread::sleep_for(std::chrono::microseconds((job.frameIndex * 7919) % 5 * 300));
    job.detections.assign(1, Detection{0, 0, 10, 10, 0.9f, job.frame.planes[0].data[0]});
}

TEST(DetectVideo, FramesComeBackInOrderWithTheirOwnPixelsAndBoundedBacklog) {
    for (int32_t workers : {1, 2, 3}) {
        NumberedFrames source{200};
        std::atomic<bool> cancel{false};
        // Plain integers shared by both callbacks, which works only while onFrame and onDetJob
        // never run at the same time.
        int32_t submitted = 0, returned = 0, maxOutstanding = 0;
        std::vector<int32_t> order;
        auto onFrame = [&](int64_t, const Yuv&, bool& allScales, bool&) -> int32_t {
            // The source has already stepped past the frame being offered, hence the minus one.
            const int32_t index = source.next - 1;
            // Measured before this frame is counted as submitted, so a limit of 2 * workers jobs
            // shows here as at most one less: 5 for three workers.
            maxOutstanding = std::max(maxOutstanding, submitted - returned);
            if (index % 3 == 2) return -1;  // some frames are not searched
            allScales = index % 2 == 0;
            ++submitted;
            return index;
        };
        auto onDetJob = [&](DetJob& job) {
            ++returned;
            order.push_back(job.frameIndex);
            // A fatal assertion in a lambda leaves only the lambda; the test itself goes on.
            ASSERT_EQ(job.detections.size(), 1u);
            EXPECT_EQ(job.detections[0].tag, job.frameIndex % 256) << "job got another frame's pixels";
            EXPECT_EQ(job.allScales, job.frameIndex % 2 == 0);
            EXPECT_EQ(job.time, int64_t(job.frameIndex) * 333333);
        };
        // Starts with old text so that the check below proves a successful run clears it.
        Failure failure{"stale"};
        ASSERT_TRUE(detectVideo(std::ref(source), workers, onFrame, slowSearch, onDetJob, cancel, failure));
        EXPECT_EQ(failure.sentence, "");
        ASSERT_EQ(returned, submitted);
        for (size_t i = 1; i < order.size(); ++i) ASSERT_LT(order[i - 1], order[i]);
        EXPECT_EQ(order.front(), 0);
        EXPECT_EQ(order.back(), 199 % 3 == 2 ? 198 : 199);
        EXPECT_LE(maxOutstanding, 2 * workers - 1) << workers << " workers";
    }
}

TEST(DetectVideo, SearchFailureStopsWithMemoryMessage) {
    NumberedFrames source{100};
    std::atomic<bool> cancel{false};
    int32_t lastReturned = -1;
    auto onFrame = [&](int64_t, const Yuv&, bool&, bool&) { return source.next - 1; };
    auto search = [](DetJob& job) {
        if (job.frameIndex == 5) throw std::bad_alloc();
    };
    auto onDetJob = [&](DetJob& job) { lastReturned = job.frameIndex; };
    Failure failure;
    EXPECT_FALSE(detectVideo(std::ref(source), 2, onFrame, search, onDetJob, cancel, failure));
    EXPECT_EQ(failure.sentence, kScanOutOfMemory);
    // Jobs before the failing one are still handed back; frame 6 may have been searched already by
    // the other worker, yet it must not appear.
    EXPECT_EQ(lastReturned, 4);
    EXPECT_LT(source.next, 100);
}

TEST(DetectVideo, ReadErrorKeepsTheReadersMessage) {
    NumberedFrames source{100};
    source.failAt = 10;
    std::atomic<bool> cancel{false};
    int32_t returned = 0, afterTheError = 0;
    Failure failure;
    EXPECT_FALSE(detectVideo(std::ref(source), 2, [&](int64_t, const Yuv&, bool&, bool&) { return source.next - 1; }, slowSearch,
        [&](DetJob&) {
            ++returned;
            // Adds 1 for a job handed back after the source has reported its error.
            afterTheError += source.failed;
        },
        cancel, failure));
    EXPECT_EQ(failure.sentence, "read failed");
    EXPECT_STREQ(failure.call, "av_read_frame") << "the call behind the sentence comes along";
    EXPECT_EQ(failure.code, -5);
    // However fast the workers were, nothing is handed back once the read failed.
    EXPECT_LE(returned, 10);
    EXPECT_EQ(afterTheError, 0);
}

TEST(DetectVideo, CancelDropsJobsNotHandedBackAndStopsReading) {
    NumberedFrames source{1000};
    std::atomic<bool> cancel{false};
    int32_t afterCancel = 0;
    auto onDetJob = [&](DetJob& job) {
        if (cancel.load()) ++afterCancel;
        if (job.frameIndex == 3) cancel = true;
    };
    Failure failure{"stale"};
    // Cancelling counts as success with an empty sentence, so a caller has to look at the flag to
    // tell it from a finished run.
    EXPECT_TRUE(detectVideo(std::ref(source), 3, [&](int64_t, const Yuv&, bool&, bool&) { return source.next - 1; }, slowSearch, onDetJob, cancel,
        failure));
    EXPECT_EQ(failure.sentence, "");
    EXPECT_EQ(afterCancel, 0);
    // Frames 0 to 3 were handed back and at most 5 more were outstanding, so no more than 9 were
    // read.
    EXPECT_LE(source.next, 3 + 1 + (2 * 3 - 1));
}

TEST(DetectVideo, ExceptionOnTheJobThreadJoinsWorkersAndPassesOn) {
    NumberedFrames source{100};
    std::atomic<bool> cancel{false};
    Failure failure;
    auto onDetJob = [](DetJob& job) {
        // Unlike an exception in the search, which becomes a failure sentence, one thrown here
        // reaches the caller unchanged.
        if (job.frameIndex == 7) throw std::runtime_error("linking failed");
    };
    EXPECT_THROW(detectVideo(std::ref(source), 2, [&](int64_t, const Yuv&, bool&, bool&) { return source.next - 1; }, slowSearch, onDetJob,
                     cancel, failure),
                 std::runtime_error);
}

TEST(DetectVideo, EmptySourceSucceedsWithNothingHandedBack) {
    NumberedFrames source{0};
    std::atomic<bool> cancel{false};
    int32_t returned = 0;
    Failure failure;
    // The source ends on its first call, so four idle workers must still be released for this to
    // return.
    EXPECT_TRUE(detectVideo(std::ref(source), 4, [&](int64_t, const Yuv&, bool&, bool&) { return 0; }, slowSearch, [&](DetJob&) { ++returned; }, cancel,
        failure));
    EXPECT_EQ(returned, 0);
}
