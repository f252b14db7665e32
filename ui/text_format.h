#pragma once
// ui/text_format: times and percentages as the screens write them (the frame
// count and the time left are base/progress_text's). Pure functions of their
// inputs; any thread.
#include <cstdint>
#include <string>

// "m:ss" below an hour, "h:mm:ss" from one; a negative time counts as 0.
std::string formatTime(int64_t time100ns);
// "0:05–0:12", or one time alone when both format the same.
std::string formatTimeRange(int64_t first100ns, int64_t last100ns);
// Progress in thousandths as a whole percentage, truncated: 999 is "99%".
std::string percentText(int32_t thousandths);
