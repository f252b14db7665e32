// detect/row_pipeline: layers computed a row at a time; see row_pipeline.h.
#include "detect/row_pipeline.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "detect/kernels.h"

// Builds a chain of layer stages and computes their rows on demand. Adding a stage records its
// size and its input's index, and widens the input's ring to the rows the new stage reads at once.
// Once storage is prepared, asking for a row of the last stage pulls rows from its inputs
// recursively until a Picture or Map stage ends the chain. The order is therefore start, add
// stages, mark those kept whole, prepare, then read rows forward. Progress lives in each stage's
// count of made rows.
void startPipeline(RowPipeline& p, const unsigned char* pixels, int width, int height, int rowStride) {
    p.count = 0;
    p.pixels = pixels;
    p.width = width;
    p.height = height;
    p.rowStride = rowStride;
}

static RowStage& nextStage(RowPipeline& p, RowStep step) {
    if (p.count == RowPipeline::kMaxStages) std::abort();
    // The slot may hold an earlier chain's stage. Its ring and pair are left for preparePipeline
    // to reshape, and the caller sets rows, cols and channels.
    RowStage& s = p.stages[p.count++];
    s.step = step;
    s.layer = s.second = nullptr;
    s.relu = false;
    s.input = -1;
    s.map = nullptr;
    s.whole = nullptr;
    s.kept = 1;
    s.made = 0;
    return s;
}

int addPictureStage(RowPipeline& p, const ConvLayer& first, const ConvLayer& second) {
    RowStage& s = nextStage(p, RowStep::Picture);
    s.layer = &first;
    s.second = &second;
    s.rows = paddedTo(p.height, 32) / 2;
    s.cols = paddedTo(p.width, 32) / 2;
    s.channels = second.filters;
    return p.count - 1;
}

int addMapStage(RowPipeline& p, const Blob& map) {
    RowStage& s = nextStage(p, RowStep::Map);
    s.map = &map;
    s.rows = map.rows;
    s.cols = map.cols;
    s.channels = map.channels;
    s.made = map.rows;
    return p.count - 1;
}

// The rows of its input a stage reads at once.
static int rowsRead(RowStep step) {
    switch (step) {
        case RowStep::Depthwise: return 3;
        case RowStep::DepthwisePool: return 4;
        case RowStep::Pool: return 2;
        default: return 1;
    }
}

int addStage(RowPipeline& p, RowStep step, int input, const ConvLayer* layer, bool relu) {
    const RowStage& in = p.stages[input];
    RowStage& s = nextStage(p, step);
    s.layer = layer;
    s.relu = relu;
    s.input = input;
    const bool halves = step == RowStep::DepthwisePool || step == RowStep::Pool;
    // Halving drops an odd last row: 5 input rows give 2.
    s.rows = halves ? in.rows / 2 : in.rows;
    s.cols = halves ? in.cols / 2 : in.cols;
    s.channels = step == RowStep::Pointwise ? layer->filters : in.channels;
    RowStage& reads = p.stages[input];
    // The maximum matters when several stages read the same input: its ring must suit the widest
    // reader.
    reads.kept = std::max(reads.kept, rowsRead(step));
    return p.count - 1;
}

int addUpsampleAdd(RowPipeline& p, int fine, const Blob& coarse) {
    if (coarse.channels != p.stages[fine].channels) std::abort();  // one pixel layout for both
    int s = addStage(p, RowStep::UpsampleAdd, fine, nullptr, false);
    // Set after addStage, which clears map. Only the pointer is kept, so coarse must outlive the
    // row making.
    p.stages[s].map = &coarse;
    return s;
}

// Call before preparePipeline, which then sizes this Blob instead of the ring.
void keepWhole(RowPipeline& p, int stage, Blob& into) { p.stages[stage].whole = &into; }

void preparePipeline(RowPipeline& p) {
    for (int i = 0; i < p.count; i++) {
        RowStage& s = p.stages[i];
        if (s.step == RowStep::Map) continue;
        if (s.whole)
            reshapeBlob(*s.whole, s.rows, s.cols, s.channels);
        else
            reshapeBlob(s.ring, s.kept, s.cols, s.channels);
        // As wide as the input, because the pooling that halves the columns comes after the
        // depthwise step.
        if (s.step == RowStep::DepthwisePool) reshapeBlob(s.pair, 2, p.stages[s.input].cols, s.channels);
    }
}

// Where the stage's row r is kept; a Map stage's rows are its map's.
static float* storedRow(RowStage& s, int r) { return s.whole ? pixelAt(*s.whole, r, 0) : pixelAt(s.ring, r % s.kept, 0); }

// The input's rows r - 1, r, r + 1, null outside its map; the last made first, so the
// others are still kept when it is made.
static void rowsAround(RowPipeline& p, int input, int r, const float* rows[3]) {
    const int n = p.stages[input].rows;
    rows[2] = r + 1 < n ? pipelineRow(p, input, r + 1) : nullptr;
    rows[1] = pipelineRow(p, input, r);
    rows[0] = r >= 1 ? pipelineRow(p, input, r - 1) : nullptr;
}

static void makeRow(RowPipeline& p, RowStage& s, int r, float* out) {
    const float* rows[3];
    switch (s.step) {
        case RowStep::Picture:
            stemRow(p.pixels, p.width, p.height, p.rowStride, r, s.cols, *s.layer, *s.second, out);
            break;
        case RowStep::Map: break;
        case RowStep::Pointwise: pointwiseRow(pipelineRow(p, s.input, r), s.cols, *s.layer, s.relu, out); break;
        case RowStep::Depthwise:
            rowsAround(p, s.input, r, rows);
            depthwiseRow(rows, s.cols, s.channels, *s.layer, s.relu, out);
            break;
        case RowStep::DepthwisePool: {
            const int n = p.stages[s.input].rows;
            const float* window[4];
            // Output row 3 reads input rows 5 to 8; with 8 input rows, row 8 doesn't exist and is
            // passed as null.
            window[3] = 2 * r + 2 < n ? pipelineRow(p, s.input, 2 * r + 2) : nullptr;
            window[2] = pipelineRow(p, s.input, 2 * r + 1);
            window[1] = pipelineRow(p, s.input, 2 * r);
            window[0] = r >= 1 ? pipelineRow(p, s.input, 2 * r - 1) : nullptr;
            depthwisePoolRow(window, p.stages[s.input].cols, s.channels, *s.layer, s.relu, pixelAt(s.pair, 0, 0), out);
            break;
        }
        case RowStep::Pool: {
            const float* bottom = pipelineRow(p, s.input, 2 * r + 1);
            poolRow(pipelineRow(p, s.input, 2 * r), bottom, p.stages[s.input].cols, s.channels, out);
            break;
        }
        case RowStep::UpsampleAdd:
            // Fine rows 6 and 7 both read coarse row 3.
            upsampleAddRow(pixelAt(*s.map, r / 2, 0), pipelineRow(p, s.input, r), s.cols, s.map->channels, out);
            break;
    }
}

const float* pipelineRow(RowPipeline& p, int stage, int r) {
    RowStage& s = p.stages[stage];
    if (s.step == RowStep::Map) return pixelAt(*s.map, r, 0);
    // A ring holds only its last rows: with 3 kept and 7 made, rows 4 to 6 remain and row 3 is
    // overwritten.
    assert(r < s.rows && (s.whole || r > s.made - 1 - s.kept));
    // Rows are made strictly in order, so asking further ahead also makes those between.
    while (s.made <= r) {
        makeRow(p, s, s.made, storedRow(s, s.made));
        s.made++;
    }
    return storedRow(s, r);
}
