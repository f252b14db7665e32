// The terminal's progress line: the batch's place and share, the file's name,
// and never wider than the terminal, whatever the name.
#include "cli/batch/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

size_t characters(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool validUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

TEST(ProgressLine, ShowsTheBatchAndTheFile) {
    JobControl job;
    job.jobProgress = 500;
    job.jobDone = 450;
    job.jobTotal = 900;
    job.jobStartMs = 0;
    // The third of four files, a quarter of the batch, half done: 50% + 25% / 2.
    const BatchStep step{2, 4, "party.mov", 0.5, 0.25};
    const std::string line = progressLine("Finding faces\u2026", step, job, 1000, 0);
    EXPECT_EQ(line, "[3/4 \u00b7 62%] party.mov \u00b7 Finding faces\u2026 [##########----------] Frame 450 of 900  50%");

    const BatchStep alone{0, 1, "party.mov", 0, 1};
    EXPECT_EQ(progressLine("Finding faces\u2026", alone, job, 1000, 0),
              "party.mov \u00b7 Finding faces\u2026 [##########----------] Frame 450 of 900  50%");
}

// Whatever the terminal's width and the name, the line fits and stays valid
// UTF-8; what gives way first is the time left, then the frames, then the
// middle of the name, and the percentages stay.
TEST(ProgressLine, FitsTheTerminal) {
    JobControl job;
    job.jobProgress = 300;
    job.jobDone = 12345;
    job.jobTotal = 41150;
    job.jobStartMs = 0;
    const std::string longName = "Gr\u00fc\u00dfe aus K\u00f6ln \u2013 Sommerfest im Garten mit allen Nachbarn 2024.mov";
    struct Case {
        int columns;
        std::string name;
        std::vector<std::string> shown;
        std::vector<std::string> gone;
    } cases[] = {
        {200, longName, {longName, "Frame 12,345 of 41,150", "About 2 minutes left", "30%] ", " 30%"}, {}},
        {120, "a.mp4", {"a.mp4 \u00b7 ", "Frame 12,345 of 41,150", "About 2 minutes left"}, {}},
        {100, "a.mp4", {"a.mp4 \u00b7 ", "Frame 12,345", " 30%"}, {"About"}},
        {100, longName, {"Gr\u00fc", "\u2026", "2024.mov", "[######--------------]", " 30%"}, {"Frame", "About"}},
        {72, longName, {"Gr\u00fc", "\u2026", "2024.mov", " 30%"}, {"Frame"}},
        {50, longName, {"[41/120 \u00b7 30%]", "Saving the video\u2026", " 30%"}, {"#"}},
        {20, longName, {"[41/120"}, {}},
        {2, longName, {}, {}},
    };
    for (const Case& c : cases) {
        const BatchStep step{40, 120, c.name, 0.3, 0.01};
        const std::string line = progressLine("Saving the video\u2026", step, job, 60000, c.columns);
        SCOPED_TRACE(std::to_string(c.columns) + " columns: " + line);
        EXPECT_LE(characters(line), size_t(c.columns - 1));
        EXPECT_TRUE(validUtf8(line));
        for (const std::string& part : c.shown) EXPECT_NE(line.find(part), std::string::npos) << part;
        for (const std::string& part : c.gone) EXPECT_EQ(line.find(part), std::string::npos) << part;
    }
}
