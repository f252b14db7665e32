// cli/batch/step_runner: a step's worker thread, and the wake-up that both a stop
// signal and the step's end give the waiting thread (an eventfd, which a signal
// handler may write).
#include "cli/batch/step_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

std::atomic<int> firstSignal{0};
int wakeFd = -1;

void wake() {
    const uint64_t one = 1;
    // Only a full counter fails, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t wrote = write(wakeFd, &one, sizeof one);
}

void onStopSignal(int signal) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    wake();
}

int ensureWakeFd() {
    if (wakeFd < 0) wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return wakeFd;
}

}  // namespace

void catchStopSignals() {
    ensureWakeFd();
    for (const int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        action.sa_flags = SA_RESTART | (signal == SIGINT ? SA_RESETHAND : 0);
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int stopSignal() { return firstSignal.load(); }

JobState runStep(const JobBody& body, JobControl& job, const std::function<void()>& refresh, int refreshMs) {
    const int fd = ensureWakeFd();
    beginJob(job);
    std::thread worker([&] {
        runJobBody(body, job);
        wake();
    });
    for (;;) {
        if (stopSignal()) job.jobCancel.store(true);
        if (job.jobState.load(std::memory_order_acquire) != JobState::Running) break;
        if (refresh) refresh();
        // Without the wake-up (no descriptor to be had), a tenth of a second is the most a stop waits.
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, fd < 0 ? 100 : refresh ? refreshMs : -1);
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
    }
    worker.join();
    return job.jobState.load();
}
