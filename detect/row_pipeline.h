#pragma once
// detect/row_pipeline: a chain of the network's layers computed a row at a time, each
// row made when the layer after it first needs it and kept only while that layer still
// reads it. The large early maps then never pass through memory whole: a 1080p picture's
// maps are tens of megabytes each, their few rows in flight stay in the caches.
// Every value is the one the whole-map kernels give. Used by runNetwork, on the
// detecting thread; a pipeline lives in that thread's scratch and keeps its rows' storage.
#include "detect/blob.h"
#include "detect/layers.h"

enum class RowStep { Picture, Map, Pointwise, Depthwise, DepthwisePool, Pool, UpsampleAdd };

struct RowStage {
    RowStep step = RowStep::Map;
    const ConvLayer* layer = nullptr;
    const ConvLayer* second = nullptr;  // Picture: the second pointwise layer
    bool relu = false;
    int input = -1;                // the stage whose rows it reads
    const Blob* map = nullptr;     // Map: the whole map its rows come from; UpsampleAdd: the coarse map
    Blob* whole = nullptr;         // kept whole in this Blob instead of a few rows
    int rows = 0, cols = 0, channels = 0;
    int kept = 1;                  // rows kept: as many as the stage reading it reads at once
    int made = 0;                  // rows made so far, in order
    Blob ring;                     // the last `kept` rows, row r at r % kept
    Blob pair;                     // DepthwisePool: the two depthwise rows it pools
};

struct RowPipeline {
    static constexpr int kMaxStages = 32;
    RowStage stages[kMaxStages];
    int count = 0;
    const unsigned char* pixels = nullptr;  // Picture: 3 bytes a pixel
    int width = 0, height = 0, rowStride = 0;
};

// An empty pipeline over this picture (null for a pipeline that starts from a map).
void startPipeline(RowPipeline& p, const unsigned char* pixels, int width, int height, int rowStride);
// The gather and layers 0 and 1 of the picture, at half its padded size; returns the stage.
int addPictureStage(RowPipeline& p, const ConvLayer& first, const ConvLayer& second);
// A map that is already whole, read a row at a time.
int addMapStage(RowPipeline& p, const Blob& map);
// A layer (Pointwise, Depthwise, DepthwisePool) or a step without one (Pool) on `input`.
int addStage(RowPipeline& p, RowStep step, int input, const ConvLayer* layer, bool relu);
// `fine`'s rows plus `coarse` upsampled twice by nearest neighbour (the same channels).
int addUpsampleAdd(RowPipeline& p, int fine, const Blob& coarse);
// Keeps every row of the stage in `into`, for a map read again later.
void keepWhole(RowPipeline& p, int stage, Blob& into);
// Makes every row of the last stage, and the rows it needs of the others; onRow(r, row)
// receives each of the last stage's rows (cols pixels in Blob layout), valid during the call.
template <typename OnRow>
void makeRows(RowPipeline& p, OnRow&& onRow);

// Row r of stage s, made with the rows before it if it is not made yet. Valid until the
// stage makes `kept` rows more.
const float* pipelineRow(RowPipeline& p, int s, int r);
// Sizes every stage's storage; called once the chain is built.
void preparePipeline(RowPipeline& p);

template <typename OnRow>
void makeRows(RowPipeline& p, OnRow&& onRow) {
    preparePipeline(p);
    const int last = p.count - 1;
    for (int r = 0; r < p.stages[last].rows; r++) onRow(r, pipelineRow(p, last, r));
}
