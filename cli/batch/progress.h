#pragma once
// cli/batch/progress: the progress line obscurio-cli keeps fresh on a terminal:
// where the batch is (file N of M, and how much of all its work is done), the
// file's name, the step, its bar, frames and time left, cut to the terminal's
// width. Main thread, while a job's thread works; reads the job's counters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/job_control.h"

// This step's place in the batch. The batch's share of work is by file size;
// a hide is half finding faces, half saving.
struct BatchStep {
    size_t index = 0;    // 0-based file number
    size_t count = 1;    // files in the batch; 1 shows no batch part
    std::string name;    // the file's name
    double before = 0;   // fraction of the batch done before this step
    double share = 1;    // fraction of the batch this step is
};

// The line for one moment, without the carriage return; at most columns wide
// when columns > 0.
std::string progressLine(const char* title, const BatchStep& step, const JobControl& job, int64_t nowMs, int columns);

// Draws progressLine over the last one on standard error.
void drawProgress(const char* title, const BatchStep& step, const JobControl& job);
