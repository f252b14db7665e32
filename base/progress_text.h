#pragma once
// base/progress_text: the words of a job's progress, as the progress screen and
// obscurio-cli both show them: the frame count and the estimate of the time
// left. Pure functions of their inputs; any thread.
#include <cstdint>
#include <string>

// 12345 -> "12,345": a comma between each group of three digits from the right.
std::string groupedNumber(int64_t value);

// "Frame 1,200 of 1,500" with done capped at total; empty when total is 0 or 1.
std::string frameCountText(int64_t done, int64_t total);

// The estimate for progress fraction (0 to 1) after elapsedMs: empty before 3 s
// or below 0.5 %; otherwise from the seconds left r = (1 - f) x elapsed / f:
// "A few seconds left" below 10, "About N seconds left" (N = r to the nearest 5)
// below 55, "About a minute left" below 90, else "About N minutes left".
std::string timeLeftText(double fraction, int64_t elapsedMs);
