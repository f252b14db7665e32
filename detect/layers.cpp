// detect/layers: the layer table and its loading into vector-friendly Blobs; see layers.h.
#include "detect/layers.h"

#include <cstdlib>
#include <cstring>

#include "assets/embedded.h"

// Cuts one flat array of floats into layers and copies them into the shapes the kernels read. A
// running pointer walks the embedded array in kShapes order, so that order is part of the data
// format, and the table's pointers own nothing. Each row then goes through makeConvLayer, which
// makes padded Blobs and, for wide pointwise layers, a transposed copy. The fused heads take the
// same route after four table rows are joined in temporary vectors. Table, layers and heads are
// separate statics built on first use, the last two from the table.
struct Shape {
    int32_t channels, filters;
    bool depthwise, relu;
};

// In, out, depthwise?, ReLU? for layers 0 to 52, in weight-file order.
static constexpr Shape kShapes[kLayerCount] = {
    {32, 16, false, true},  {16, 16, false, false}, {16, 16, true, true},   // stem
    {16, 16, false, false}, {16, 16, true, true},                           // stage 1
    {16, 32, false, false}, {32, 32, true, true},                           //
    {32, 32, false, false}, {32, 32, true, true},                           // stage 2
    {32, 64, false, false}, {64, 64, true, true},                           //
    {64, 64, false, false}, {64, 64, true, true},   {64, 64, false, false}, {64, 64, true, true},  // stage 3
    {64, 64, false, false}, {64, 64, true, true},   {64, 64, false, false}, {64, 64, true, true},  // stage 4
    {64, 64, false, false}, {64, 64, true, true},   {64, 64, false, false}, {64, 64, true, true},  // stage 5
    {64, 64, false, false}, {64, 64, true, true},   // neck, stride 8
    {64, 64, false, false}, {64, 64, true, true},   // neck, stride 16
    {64, 64, false, false}, {64, 64, true, true},   // neck, stride 32
    {64, 1, false, false},  {1, 1, true, false},    // class heads
    {64, 1, false, false},  {1, 1, true, false},    //
    {64, 1, false, false},  {1, 1, true, false},    //
    {64, 4, false, false},  {4, 4, true, false},    // box heads
    {64, 4, false, false},  {4, 4, true, false},    //
    {64, 4, false, false},  {4, 4, true, false},    //
    {64, 1, false, false},  {1, 1, true, false},    // objectness heads
    {64, 1, false, false},  {1, 1, true, false},    //
    {64, 1, false, false},  {1, 1, true, false},    //
    {64, 10, false, false}, {10, 10, true, false},  // landmark heads
    {64, 10, false, false}, {10, 10, true, false},  //
    {64, 10, false, false}, {10, 10, true, false},  //
};

// The array has no header or separators: each layer is its weights followed directly by its
// biases, so one wrong shape shifts every layer after it.
static std::vector<LayerSpec> buildTable() {
    EmbeddedFile file = embeddedWeights();
    // The embedded data starts 64-byte aligned; its size is checked at configure time too.
    if (file.size != size_t(kWeightFloats) * sizeof(float)) std::abort();
    const float* next = reinterpret_cast<const float*>(file.data);
    std::vector<LayerSpec> table(kLayerCount);
    for (int i = 0; i < kLayerCount; i++) {
        const Shape& s = kShapes[i];
        LayerSpec& l = table[i];
        l.channels = s.channels;
        l.filters = s.filters;
        l.isDepthwise = s.depthwise;
        l.isPointwise = !s.depthwise;
        l.withRelu = s.relu;
        l.weights = next;
        // A depthwise layer has 9 taps per channel, a pointwise one a weight per filter and
        // channel. Layer 0 takes 16 * 32 = 512 weights and 16 biases, so layer 1 starts at float
        // 528.
        next += (s.depthwise ? 9 : s.filters) * s.channels;
        l.biases = next;
        next += s.filters;
    }
    // The shapes must use up exactly kWeightFloats. This compares the total alone: swapping two
    // rows of kShapes would still pass.
    if (next != reinterpret_cast<const float*>(file.data) + kWeightFloats) std::abort();
    return table;
}

// Reads the row's arrays only during the call and keeps no pointer to them, so they may be
// temporaries, as in fuseHeads.
ConvLayer makeConvLayer(const LayerSpec& row) {
    ConvLayer l;
    l.channels = row.channels;
    l.filters = row.filters;
    l.isDepthwise = row.isDepthwise;
    l.isPointwise = row.isPointwise;
    l.withRelu = row.withRelu;
    int vectors = row.isDepthwise ? 9 : row.filters;
    createBlob(l.weights, 1, vectors, row.channels);
    // Copied one vector at a time because the source is tightly packed while each Blob pixel
    // starts at a padded position.
    for (int i = 0; i < vectors; i++)
        std::memcpy(pixelAt(l.weights, 0, i), row.weights + size_t(i) * row.channels, row.channels * sizeof(float));
    createBlob(l.biases, 1, 1, row.filters);
    std::memcpy(l.biases.data.data(), row.biases, row.filters * sizeof(float));

    PackedWeights& p = l.packed;
    // The single heads (64 to 1, 4 or 10) stay unpacked; fused to 16 filters they qualify.
    p.enabled = row.isPointwise && row.channels >= 16 && row.filters >= 16;
    if (p.enabled) {
        p.channels = row.channels;
        p.filters = row.filters;
        p.paddedFilters = roundUpToLanes(row.filters);
        p.weights.assign(size_t(p.channels) * p.paddedFilters, 0.0f);
        // Transposes filter-major to channel-major. With 32 channels and paddedFilters 16, filter
        // 2's weight for channel 5 moves from index 2 * 32 + 5 = 69 to 5 * 16 + 2 = 82.
        for (int c = 0; c < p.channels; c++)
            for (int f = 0; f < p.filters; f++)
                p.weights[size_t(c) * p.paddedFilters + f] = row.weights[size_t(f) * row.channels + c];
        // Channels are visited in rising order, so the last nonzero one wins: 26 gives 27. An
        // all-zero channel before it still counts, and all-zero weights leave 0.
        for (int c = 0; c < p.channels; c++)
            for (int f = 0; f < p.filters; f++)
                if (p.weights[size_t(c) * p.paddedFilters + f] != 0.0f) p.activeChannels = c + 1;
        p.biases.assign(p.paddedFilters, 0.0f);
        std::memcpy(p.biases.data(), row.biases, row.filters * sizeof(float));
    }
    return l;
}

// Concatenates the four head layers that start at `first` (depthwise: add 1) along
// their filters.
static ConvLayer fuseHeads(const int first[4], bool depthwise) {
    // The head order of `first` must match kHeadChannels, since splitHeads later finds each head
    // by adding up those counts.
    const std::vector<LayerSpec>& table = layerTable();
    int filters = 0;
    for (int h = 0; h < 4; h++) filters += kHeadChannels[h];
    std::vector<float> weights, biases;
    if (depthwise) {
        // Tap-major: each tap's weights for every fused channel.
        for (int t = 0; t < 9; t++)
            for (int h = 0; h < 4; h++) {
                // One tap of the result is 16 floats: class at 0, box at 1 to 4, landmarks at 5 to
                // 14, objectness at 15. For tap 2 the landmark layer gives its floats 20 to 29.
                const LayerSpec& l = table[size_t(first[h] + 1)];
                weights.insert(weights.end(), l.weights + t * l.channels, l.weights + (t + 1) * l.channels);
            }
    } else {
        // Filter-major weights need no interleaving: each filter's 64 inputs are already
        // contiguous, so whole layers are appended.
        for (int h = 0; h < 4; h++) {
            const LayerSpec& l = table[size_t(first[h])];
            weights.insert(weights.end(), l.weights, l.weights + size_t(l.filters) * l.channels);
        }
    }
    for (int h = 0; h < 4; h++) {
        const LayerSpec& l = table[size_t(first[h] + (depthwise ? 1 : 0))];
        biases.insert(biases.end(), l.biases, l.biases + l.filters);
    }
    LayerSpec row;
    // The pointwise heads all read the same 64-channel map, so their inputs are shared and not
    // added up; a depthwise layer has as many inputs as outputs.
    row.channels = depthwise ? filters : table[size_t(first[0])].channels;
    row.filters = filters;
    row.isDepthwise = depthwise;
    row.isPointwise = !depthwise;
    // Taken after the last insert, because a growing vector moves its storage.
    row.weights = weights.data();
    row.biases = biases.data();
    return makeConvLayer(row);  // copies what it needs
}

// The vector is never resized after it is built, so the returned pointer to its three entries
// stays valid while the program runs.
const HeadLayers* loadHeadLayers() {
    static const std::vector<HeadLayers> heads = [] {
        std::vector<HeadLayers> list(3);
        for (int level = 0; level < 3; level++) {
            list[size_t(level)].pointwise = fuseHeads(kHeadLayer[level], false);
            list[size_t(level)].depthwise = fuseHeads(kHeadLayer[level], true);
        }
        return list;
    }();
    return heads.data();
}

const std::vector<LayerSpec>& layerTable() {
    static const std::vector<LayerSpec> table = buildTable();
    return table;
}

const std::vector<ConvLayer>& loadLayers() {
    // A function-local static is initialised once; concurrent first callers wait for it.
    static const std::vector<ConvLayer> layers = [] {
        std::vector<ConvLayer> list;
        list.reserve(kLayerCount);
        // List position equals table position: L[9] in runNetwork is row 9 of kShapes.
        for (const LayerSpec& row : layerTable()) list.push_back(makeConvLayer(row));
        return list;
    }();
    return layers;
}
