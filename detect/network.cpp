// detect/network: backbone, neck and heads of the face network; see network.h.
#include "detect/network.h"


#include "detect/detection_output.h"
#include "detect/kernels.h"
#include "detect/row_pipeline.h"

DetectorScratch& threadScratch() {
    // Created on the thread's first detection, destroyed when the thread ends.
    thread_local DetectorScratch scratch;
    return scratch;
}

void splitHeads(const Blob& together, int level, HeadOutputs& heads) {
    Blob* maps[4] = {&heads.classes[level], &heads.boxes[level], &heads.landmarks[level], &heads.objectness[level]};
    int first = 0;
    for (int h = 0; h < 4; h++) {
        Blob& m = *maps[h];
        reshapeBlob(m, together.rows, together.cols, kHeadChannels[h]);
        for (int32_t p = 0; p < together.rows * together.cols; p++) {
            const float* from = together.data.data() + size_t(p) * together.channelStep + first;
            float* to = m.data.data() + size_t(p) * m.channelStep;
            int k = 0;
            for (; k < m.channels; k++) to[k] = from[k];
            for (; k < m.channelStep; k++) to[k] = 0.0f;
        }
        first += kHeadChannels[h];
    }
}

// convPair of layers l and l + 1 with ReLU, as pipeline stages.
static int rowPair(RowPipeline& pipe, int input, const std::vector<ConvLayer>& L, int l) {
    const int pointwise = addStage(pipe, RowStep::Pointwise, input, &L[size_t(l)], false);
    return addStage(pipe, RowStep::Depthwise, pointwise, &L[size_t(l + 1)], true);
}

// Two rowPairs: convBlock's layers l to l + 3.
static int rowBlock(RowPipeline& pipe, int input, const std::vector<ConvLayer>& L, int l) {
    return rowPair(pipe, rowPair(pipe, input, L, l), L, l + 2);
}

// The four heads of one stride on the neck map `neck` (no ReLU, as one 16-channel pair),
// then every row made and each cell decoded into its anchor's place, the stride's
// first anchor at `firstAnchor`.
static void runHeads(RowPipeline& pipe, int neck, int level, int firstAnchor, Blob outputs[4]) {
    const HeadLayers& h = loadHeadLayers()[level];
    const int pointwise = addStage(pipe, RowStep::Pointwise, neck, &h.pointwise, false);
    const int together = addStage(pipe, RowStep::Depthwise, pointwise, &h.depthwise, false);
    static_assert(kDecodedValues == kBlobLanes, "a fused heads pixel is one cell's values");
    const int cols = pipe.stages[together].cols, stride = 8 << level;
    makeRows(pipe, [&](int r, const float* row) {
        for (int c = 0; c < cols; c++)
            decodeCell(row + size_t(c) * kBlobLanes, stride, r, c, firstAnchor + r * cols + c, outputs);
    });
}

void runNetwork(const unsigned char* pixels, int width, int height, int rowStride, const std::vector<ConvLayer>& L,
                DetectorScratch& scratch, Blob outputs[4]) {
    Blob &p3 = scratch.maps[0], &p4 = scratch.maps[1], &n5 = scratch.maps[2], &n4 = scratch.maps[3];
    RowPipeline& pipe = scratch.rows;
    // Anchors: the cells of strides 8, 16 and 32 of the picture padded to multiples of 32.
    const int rows8 = paddedTo(height, 32) / 8, cols8 = paddedTo(width, 32) / 8;
    const int first16 = rows8 * cols8, first32 = first16 + rows8 / 2 * (cols8 / 2);
    sizeDecodedHeads(first32 + rows8 / 4 * (cols8 / 4), outputs);

    // The backbone and the stride-32 heads as one chain a row at a time, so the large
    // early maps are never whole; the maps the neck reads again are kept.
    startPipeline(pipe, pixels, width, height, rowStride);
    int at = addPictureStage(pipe, L[0], L[1]);                     // stride 2, 16 channels
    at = addStage(pipe, RowStep::DepthwisePool, at, &L[2], true);   // stride 4
    for (int l = 3; l <= 7; l += 2) at = rowPair(pipe, at, L, l);   // 32 channels
    at = addStage(pipe, RowStep::Pointwise, at, &L[9], false);      // 64 channels
    at = addStage(pipe, RowStep::DepthwisePool, at, &L[10], true);  // stride 8
    at = rowBlock(pipe, at, L, 11);
    keepWhole(pipe, at, p3);
    at = rowBlock(pipe, addStage(pipe, RowStep::Pool, at, nullptr, false), L, 15);  // stride 16
    keepWhole(pipe, at, p4);
    at = rowBlock(pipe, addStage(pipe, RowStep::Pool, at, nullptr, false), L, 19);  // stride 32
    at = rowPair(pipe, at, L, 27);
    keepWhole(pipe, at, n5);
    runHeads(pipe, at, 2, first32, outputs);

    // The neck from the top down: each stride's map plus the coarser one upsampled.
    startPipeline(pipe, nullptr, 0, 0, 0);
    at = rowPair(pipe, addUpsampleAdd(pipe, addMapStage(pipe, p4), n5), L, 25);
    keepWhole(pipe, at, n4);
    runHeads(pipe, at, 1, first16, outputs);
    startPipeline(pipe, nullptr, 0, 0, 0);
    runHeads(pipe, rowPair(pipe, addUpsampleAdd(pipe, addMapStage(pipe, p3), n4), L, 23), 0, 0, outputs);
}
