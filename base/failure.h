#pragma once
// base/failure: why an operation failed. The layer that knows what went wrong
// chooses the sentence the user reads (base/sentences.h); the library or system
// call behind it and the code that call returned travel with the sentence, so a
// debug log could say which call failed. A plain value, filled on whichever
// thread failed and handed up with the `false` (or null, or -1) it explains.
#include <cstdint>
#include <string>

struct Failure {
    std::string sentence;        // empty: nothing failed, or the user stopped the work
    const char* call = nullptr;  // the failed call ("open", "avformat_open_input", ...); null when none
    int32_t code = 0;            // what it returned: an errno value, or a negative AVERROR; 0 when none
};

// Sets failure to the sentence, with the call and code behind it when a call failed.
inline void fail(Failure& failure, std::string sentence, const char* call = nullptr, int32_t code = 0) {
    failure.sentence = std::move(sentence);
    failure.call = call;
    failure.code = code;
}
