// detect/blob: shape changes of feature maps; see blob.h.
#include "detect/blob.h"

#include <algorithm>

int32_t roundUpToLanes(int32_t n) { return (n + kBlobLanes - 1) / kBlobLanes * kBlobLanes; }

int32_t paddedTo(int32_t n, int32_t divisor) { return divisor * ((n - 1) / divisor + 1); }

void createBlob(Blob& blob, int32_t rows, int32_t cols, int32_t channels) {
    reshapeBlob(blob, rows, cols, channels);
    std::fill(blob.data.begin(), blob.data.end(), 0.0f);
}

void reshapeBlob(Blob& blob, int32_t rows, int32_t cols, int32_t channels) {
    blob.rows = rows;
    blob.cols = cols;
    blob.channels = channels;
    blob.channelStep = roundUpToLanes(channels);
    // Only growth resizes: a blob alternating between sizes (a frame's two searches, a
    // scratch shared by layers) would otherwise zero-fill its regrown part every time.
    const size_t needed = size_t(rows) * cols * blob.channelStep;
    if (blob.data.size() < needed) blob.data.resize(needed);
}
