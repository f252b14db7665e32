// scan/video_scan: the pipeline's queues under one mutex, the worker threads, and
// the job thread's loop of decode, submit and hand back in order.
#include "scan/video_scan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "base/sentences.h"

namespace {

struct Pipeline {
    std::mutex mutex;
    std::condition_variable work;   // workers wait here for jobs
    std::condition_variable done;   // the job thread waits here for a finished job
    std::deque<DetJob*> workQueue;  // not yet taken by a worker
    std::deque<DetJob*> orderQueue; // not yet handed back, in submission order
    std::vector<std::unique_ptr<DetJob>> jobs;  // every job made, for release at the end
    std::vector<DetJob*> freeList;
    bool stop = false;
    bool failed = false;
};

void detectionWorker(Pipeline& p, const SearchFrame& search) {
    for (;;) {
        DetJob* job;
        {
            std::unique_lock<std::mutex> lock(p.mutex);
            p.work.wait(lock, [&] { return p.stop || !p.workQueue.empty(); });
            if (p.stop) return;
            job = p.workQueue.front();
            p.workQueue.pop_front();
        }
        bool failed = false;
        try {
            search(*job);
        } catch (...) {
            failed = true;
        }
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            job->done = true;
            job->failed = failed;
        }
        p.done.notify_one();
    }
}

// Hands back finished jobs in order while more than backlog jobs are outstanding
// (waiting for the oldest if need be), and any that are already done.
void drainJobs(Pipeline& p, size_t backlog, const OnDetJob& onDetJob, const std::atomic<bool>& cancel) {
    while (!p.failed && !cancel.load()) {
        DetJob* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(p.mutex);
            if (p.orderQueue.empty()) return;
            DetJob* oldest = p.orderQueue.front();
            if (!oldest->done) {
                if (p.orderQueue.size() <= backlog) return;
                // Cancel is polled while waiting, so a stop request is honoured as soon
                // as the job at the head finishes or the wait times out.
                while (!oldest->done && !cancel.load())
                    p.done.wait_for(lock, std::chrono::milliseconds(50));
                if (!oldest->done) return;
            }
            job = oldest;
            p.orderQueue.pop_front();
        }
        if (job->failed) {
            p.failed = true;
        } else {
            onDetJob(*job);
        }
        p.freeList.push_back(job);
    }
}

void stopWorkers(Pipeline& p, std::vector<std::thread>& threads) {
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.stop = true;
    }
    p.work.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
}

}  // namespace

bool detectVideo(const FrameSource& source, int32_t workers, const OnFrame& onFrame, const SearchFrame& search,
                 const OnDetJob& onDetJob, const std::atomic<bool>& cancel, Failure& failure) {
    failure = Failure();
    workers = std::max(workers, 1);
    const size_t backlog = size_t(2 * workers - 1);
    Pipeline p;
    std::vector<std::thread> threads;
    bool readFailed = false;
    try {
        for (int32_t i = 0; i < workers; ++i) threads.emplace_back(detectionWorker, std::ref(p), std::cref(search));
        Yuv frame;
        bool ended = false;
        while (!cancel.load()) {
            int64_t time = 0;
            const int got = source(frame, time, failure);
            if (got == 0) {
                ended = true;
                break;
            }
            if (got < 0) {
                readFailed = true;
                break;
            }
            bool allScales = true, turned = false;
            const int32_t index = onFrame(time, frame, allScales, turned);
            if (index >= 0) {
                DetJob* job;
                if (!p.freeList.empty()) {
                    job = p.freeList.back();
                    p.freeList.pop_back();
                } else {
                    p.jobs.push_back(std::make_unique<DetJob>());
                    job = p.jobs.back().get();
                }
                job->frameIndex = index;
                job->time = time;
                job->allScales = allScales;
                job->turned = turned;
                job->done = false;
                job->failed = false;
                // The decoded pixels move into the job; the source decodes the next
                // frame into the job's old buffers.
                std::swap(job->frame, frame);
                {
                    std::lock_guard<std::mutex> lock(p.mutex);
                    p.workQueue.push_back(job);
                    p.orderQueue.push_back(job);
                }
                p.work.notify_one();
            }
            drainJobs(p, backlog, onDetJob, cancel);
            if (p.failed) break;
        }
        if (ended && !cancel.load() && !p.failed) drainJobs(p, 0, onDetJob, cancel);
    } catch (...) {
        stopWorkers(p, threads);
        throw;
    }
    stopWorkers(p, threads);
    if (p.failed) {
        fail(failure, kScanOutOfMemory);
        return false;
    }
    if (readFailed) return false;
    if (cancel.load()) failure = Failure();
    return true;
}
