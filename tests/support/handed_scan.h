#pragma once
// A scan's output made up by a test: handed to the opened file as a finished
// scan hands its own over, then filled in (or changed) through the reference
// returned. The App only ever reads it.
#include <memory>

#include "app/app.h"

inline ScanOutput& handOverScan(App& app) {
    auto out = std::make_shared<ScanOutput>();
    app.file.scanned = out;
    return *out;
}
