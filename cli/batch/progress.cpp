// cli/batch/progress: the terminal's progress line (main thread).
#include "cli/batch/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/clock.h"
#include "base/progress_text.h"

// Characters on screen: every byte that does not continue a UTF-8 sequence.
static size_t width(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first n characters of text.
static std::string firstChars(const std::string& text, size_t n) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if ((text[at] & 0xC0) != 0x80 && seen++ == n) break;
    }
    return text.substr(0, at);
}

// The name cut in the middle to at most n characters.
static std::string fitName(const std::string& name, size_t n) {
    if (width(name) <= n) return name;
    if (n < 5) return "";
    const size_t head = (n - 1) / 2, tail = n - 1 - head;
    std::string end = name;
    while (width(end) > tail) {
        size_t next = 1;
        while (next < end.size() && (end[next] & 0xC0) == 0x80) ++next;
        end.erase(0, next);
    }
    return firstChars(name, head) + "\u2026" + end;
}

std::string progressLine(const char* title, const BatchStep& step, const JobControl& job, int64_t nowMs, int columns) {
    const int32_t thousandths = std::clamp(job.jobProgress.load(), 0, 1000);
    std::string head;
    if (step.count > 1) {
        const double batch = std::clamp(step.before + step.share * thousandths / 1000.0, 0.0, 1.0);
        // Appended piece by piece: GCC 12 warns wrongly on "literal" + string here.
        head += "[";
        head += std::to_string(step.index + 1) + "/" + std::to_string(step.count) + " \u00b7 " +
                std::to_string(int(batch * 100)) + "%] ";
    }
    const int filled = thousandths * 20 / 1000;
    const std::string bar = " [" + std::string(size_t(filled), '#') + std::string(size_t(20 - filled), '-') + "]";
    const int64_t total = job.jobTotal.load();
    std::string frames = frameCountText(job.jobDone.load(), total);
    if (!frames.empty()) frames += "  ";
    std::string left = timeLeftText(thousandths / 1000.0, nowMs - job.jobStartMs.load());
    if (!left.empty()) left += "  \u00b7  ";
    const std::string percent = std::to_string(thousandths / 10) + "%";
    const auto line = [&](const std::string& name, bool withBar, bool withFrames, bool withLeft) {
        return head + (name.empty() ? "" : name + " \u00b7 ") + title + (withBar ? bar : "") + " " +
               (withFrames ? frames : "") + (withLeft ? left : "") + percent;
    };
    if (columns <= 0) return line(step.name, true, true, true);

    // On a narrow terminal the time left goes first, then the frames; then the
    // name is cut in the middle (down to 12 characters), then the bar goes.
    const size_t room = size_t(columns) - 1;
    for (const std::string& whole : {line(step.name, true, true, true), line(step.name, true, true, false),
                                     line(step.name, true, false, false)}) {
        if (width(whole) <= room) return whole;
    }
    for (const bool withBar : {true, false}) {
        const size_t fixed = width(line("", withBar, false, false)) + 3;
        if (fixed + 12 <= room || !withBar) {
            const std::string name = fixed < room ? fitName(step.name, room - fixed) : "";
            return firstChars(line(name, withBar, false, false), room);
        }
    }
    return "";
}

void drawProgress(const char* title, const BatchStep& step, const JobControl& job) {
    winsize size{};
    const int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    // "\033[K" clears what a longer earlier line left behind.
    std::string line = "\r";
    line += progressLine(title, step, job, steadyMs(), columns) + "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
