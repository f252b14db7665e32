#pragma once
// detect/layers: the face network's 53 layers, built once per process from the weights
// compiled into the program. The list is read-only after it is built and shared by every
// thread that detects; nothing is read from disk.
#include <cstdint>
#include <vector>

#include "detect/blob.h"

// One row of the compiled-in layer table.
struct LayerSpec {
    int32_t channels = 0;  // input channels
    int32_t filters = 0;   // output channels
    bool isDepthwise = false;  // 3x3 depthwise, stride 1, padding 1
    bool isPointwise = false;  // 1x1
    bool withRelu = false;
    const float* weights = nullptr;  // pointwise: filter-major [filters][channels]; depthwise: tap-major [9][channels]
    const float* biases = nullptr;   // [filters]
};

// A pointwise layer's weights transposed so that one input channel's weights for all
// filters are contiguous: the packed kernel broadcasts an input value and multiplies it
// with a whole row.
struct PackedWeights {
    bool enabled = false;   // channels >= 16 and filters >= 16
    int32_t channels = 0;
    int32_t filters = 0;
    int32_t paddedFilters = 0;  // filters rounded up to whole vectors
    // Input channels up to the last one with a nonzero weight: the rest add only zeros
    // (layer 0 reads 27 of its 32 channels).
    int32_t activeChannels = 0;
    FloatArray weights;         // [c * paddedFilters + f], 0 for f >= filters
    FloatArray biases;          // [paddedFilters], 0 beyond filters
};

struct ConvLayer {
    int32_t channels = 0;
    int32_t filters = 0;
    bool isDepthwise = false;
    bool isPointwise = false;
    bool withRelu = false;
    Blob weights;  // 1 x K x channels: K = filters (pointwise) or 9 taps (depthwise)
    Blob biases;   // 1 x 1 x filters
    PackedWeights packed;
};

constexpr int kLayerCount = 53;
constexpr int kWeightFloats = 53184;

// The table, pointing into the embedded weights.
const std::vector<LayerSpec>& layerTable();
// One layer in the kernels' layout: weights and biases copied into Blobs, and packed
// when it is a pointwise layer with at least 16 inputs and 16 outputs.
ConvLayer makeConvLayer(const LayerSpec& row);
// The loaded layers; built on the first call, under a once-only initialisation that
// concurrent first callers wait for.
const std::vector<ConvLayer>& loadLayers();

// The four heads of one stride as one pointwise and one depthwise layer of 16 channels:
// class (1), box (4), landmarks (10), objectness (1), in that order, so they run
// through the packed kernel together.
struct HeadLayers {
    ConvLayer pointwise;
    ConvLayer depthwise;
};
constexpr int kHeadChannels[4] = {1, 4, 10, 1};
// The heads' first layers in the table, by stride index (8, 16, 32) and head kind.
constexpr int kHeadLayer[3][4] = {{29, 35, 47, 41}, {31, 37, 49, 43}, {33, 39, 51, 45}};
// Built from the table like loadLayers, on the first call; indexed by stride index.
const HeadLayers* loadHeadLayers();
