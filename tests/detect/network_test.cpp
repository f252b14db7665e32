// The network's layer table, input gather and kernels against plain scalar arithmetic,
// on small maps where every edge case is visible, on every vector target this CPU runs.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "detect/blob.h"
#include "detect/detection_output.h"
#include "detect/kernels.h"
#include "detect/layers.h"
#include "detect/network.h"
#include "tests/detect/every_target.h"

// Compares the vector kernels with scalar loops written out in the tests, then uses the simpler
// kernels as the reference for the fused ones. The layer table and blob storage are checked first,
// then the input gather and the single kernels, and last the whole network against its layers run
// one map at a time. Random inputs come from fixed seeds, so a failure repeats. Many outputs start
// as NaN or stale values, so a float that a kernel forgets to write fails its comparison. The
// TEST_P tests are the ones repeated for each vector target; the plain TESTs are not.
class Kernels : public EveryTarget {};
RUN_ON_EVERY_TARGET(Kernels);

TEST(KernelTargets, EveryVectorUnitOfThisCpuIsCompiledInAndTheWidestIsChosen) {
    const std::vector<std::string> targets = kernelTargets();
    ASSERT_FALSE(targets.empty());
    // The list starts with the default choice, so its first entry is what the later checks expect
    // to come back.
    EXPECT_EQ(std::string(kernelTarget()), targets.front());
    RecordProperty("target", kernelTarget());
    const int64_t cpu = hwy::SupportedTargets();
    struct Known {
        int64_t bit;
        const char* name;
        int lanes;
    };
    // Lanes count 32-bit floats in one vector: 512 bits give 16, 256 give 8 and 128 give 4.
    for (Known k : {Known{HWY_AVX3, "AVX3", 16}, Known{HWY_AVX2, "AVX2", 8}, Known{HWY_SSE4, "SSE4", 4},
                    Known{HWY_SSSE3, "SSSE3", 4}, Known{HWY_SCALAR, "SCALAR", 1}}) {
        SCOPED_TRACE(k.name);
        const bool listed = std::find(targets.begin(), targets.end(), k.name) != targets.end();
        // Checked both ways: a unit the CPU has must be listed, and one it lacks must not be.
        EXPECT_EQ(listed, (cpu & k.bit) != 0);
        if (!listed) continue;
        ASSERT_TRUE(useKernelTarget(k.name));
        EXPECT_STREQ(kernelTarget(), k.name);
        EXPECT_EQ(kernelLanes(), k.lanes);
    }
    // The loop leaves its last listed target selected. A refused name returns false and also puts
    // the first target back, as the next line checks.
    EXPECT_FALSE(useKernelTarget("NEON"));
    EXPECT_EQ(std::string(kernelTarget()), targets.front());
    // Moves away from the first target, where there is more than one, so that the last check sees
    // a real change back.
    useKernelTarget(targets.back());
    EXPECT_TRUE(useKernelTarget(""));
    EXPECT_EQ(std::string(kernelTarget()), targets.front());
}

TEST(LayerTable, MatchesTheWeightsLayout) {
    const std::vector<LayerSpec>& table = layerTable();
    ASSERT_EQ(int(table.size()), kLayerCount);
    // The tolerances are half a unit of the last digit written: 0.00122 is given to 0.00001, so
    // 5e-6 is allowed.
    EXPECT_NEAR(table[0].weights[0], 0.00122f, 5e-6f);
    EXPECT_NEAR(table[0].weights[3], -0.000522f, 5e-7f);
    EXPECT_NEAR(table[0].biases[0], 0.323f, 5e-4f);
    EXPECT_NEAR(table[0].biases[3], 0.507f, 5e-4f);
    // Layer 0's last 5 input channels carry zero weights: its input is the 27-value gather.
    for (int f = 0; f < 16; f++)
        for (int k = 27; k < 32; k++) EXPECT_EQ(table[0].weights[f * 32 + k], 0.0f);
    // The last layer's biases end exactly at the end of the weights.
    EXPECT_EQ(table[52].biases + 10, table[0].weights + kWeightFloats);

    const std::vector<ConvLayer>& layers = loadLayers();
    for (int i = 0; i < kLayerCount; i++) {
        const ConvLayer& l = layers[i];
        // Exactly one of the two kinds holds for each layer.
        EXPECT_NE(l.isDepthwise, l.isPointwise) << i;
        // Packing needs at least 16 channels and 16 filters, so a layer with 1, 4 or 10 filters
        // keeps the generic path.
        EXPECT_EQ(l.packed.enabled, l.isPointwise && l.channels >= 16 && l.filters >= 16) << i;
    }
    EXPECT_TRUE(layers[0].withRelu);
    EXPECT_TRUE(layers[28].withRelu);
    EXPECT_FALSE(layers[52].withRelu);
    // Packed row k holds every filter's weight for input channel k.
    const PackedWeights& p = layers[9].packed;
    EXPECT_EQ(p.paddedFilters, 64);
    EXPECT_EQ(p.activeChannels, 32);
    // The five input channels with zero weights are left out of the packed form: 32 - 5 = 27.
    EXPECT_EQ(layers[0].packed.activeChannels, 27);
    // Packing transposes the weights: channel 5 of filter 40 sits at 5 * 64 + 40 = 360 when
    // packed, and at 40 * 32 + 5 = 1285 in the table, where each filter's weights lie together.
    EXPECT_EQ(p.weights[5 * 64 + 40], table[9].weights[40 * 32 + 5]);
}

TEST(Blob, ReshapeKeepsContentsZeroFillsGrowthAndNeverShrinks) {
    Blob b;
    createBlob(b, 2, 3, 10);
    // Ten channels are padded to 16 floats a pixel, so the 2x3 map holds 96 floats.
    EXPECT_EQ(b.channelStep, 16);
    EXPECT_EQ(b.data.size(), size_t(2 * 3 * b.channelStep));
    b.data[5] = 7.0f;
    const float* storage = b.data.data();
    // Marks index 95, the last float, to show later that shrinking and growing back does not
    // refill the tail.
    b.data.back() = 9.0f;
    reshapeBlob(b, 1, 2, 4);
    EXPECT_EQ(b.data[5], 7.0f);
    EXPECT_EQ(b.data.size(), size_t(2 * 3 * 16));  // a smaller shape keeps every float
    reshapeBlob(b, 2, 3, 10);
    EXPECT_EQ(b.data.data(), storage);  // back to the larger shape: the same storage, nothing refilled
    EXPECT_EQ(b.data[5], 7.0f);
    EXPECT_EQ(b.data.back(), 9.0f);
    // The new shape needs 3 * 3 * 16 = 144 floats: indices 0 to 95 keep their values and 96 to 143
    // are zero. The storage may move here, so the old pointer is not compared again.
    reshapeBlob(b, 3, 3, 10);  // beyond anything so far: only the added floats are zero
    EXPECT_EQ(b.data[5], 7.0f);
    EXPECT_EQ(b.data[2 * 3 * 16 - 1], 9.0f);
    EXPECT_EQ(b.data.back(), 0.0f);
}

// [SECTION] input gather

// A picture whose byte at (y, x, k) is a simple function of the position.
static std::vector<unsigned char> patternPicture(int width, int height, int stride) {
    // The stride counts bytes and may exceed width * 3. Picture bytes run from 1 to 250, never 0,
    // so they cannot be mistaken for the zeros expected outside the picture.
    std::vector<unsigned char> p(size_t(stride) * height, 0xEE);  // row padding must never be read
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int k = 0; k < 3; k++) p[size_t(y) * stride + x * 3 + k] = (unsigned char)(1 + (y * 7 + x * 3 + k) % 250);
    return p;
}

TEST_P(Kernels, ImageToBlobPadsToMultiplesOf32AndGathersThe3x3Neighbourhood) {
    struct Case {
        int width, height, rows, cols;
    };
    // Each side is rounded up to a multiple of 32 and then halved, as one blob pixel stands for
    // 2x2 picture pixels. Width 33 becomes 64 and gives 32 columns; height 65 becomes 96 and gives
    // 48 rows. 64x32 needs no padding.
    for (Case t : {Case{1, 1, 16, 16}, Case{33, 5, 16, 32}, Case{64, 32, 16, 32}, Case{31, 65, 48, 16}}) {
        SCOPED_TRACE(std::to_string(t.width) + "x" + std::to_string(t.height));
        // Five spare bytes end each row, so code that assumes tightly packed rows reads the wrong
        // pixels.
        const int stride = t.width * 3 + 5;
        const std::vector<unsigned char> pic = patternPicture(t.width, t.height, stride);
        Blob b;
        createBlob(b, 40, 40, 32);
        for (float& v : b.data) v = -1.0f;  // stale contents must all be overwritten
        imageToBlob(pic.data(), t.width, t.height, 3, stride, 32, b);
        ASSERT_EQ(b.rows, t.rows);
        ASSERT_EQ(b.cols, t.cols);
        ASSERT_EQ(b.channels, 32);
        ASSERT_EQ(b.channelStep, 32);
        for (int r = 0; r < b.rows; r++)
            for (int c = 0; c < b.cols; c++) {
                const float* v = pixelAt(b, r, c);
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        for (int k = 0; k < 3; k++) {
                            // Blob pixel (r, c) is centred on picture pixel (2r, 2c), so
                            // neighbouring gathers share a row or column of the picture.
                            const int y = 2 * r + dy, x = 2 * c + dx;
                            // Neighbours beyond the real picture count as 0, both past its edges
                            // and in the area added by padding. For the 1x1 picture only slots 12
                            // to 14 of blob pixel (0, 0) are nonzero.
                            const bool inside = y >= 0 && y < t.height && x >= 0 && x < t.width;
                            const float want = inside ? pic[size_t(y) * stride + x * 3 + k] : 0.0f;
                            // Slots go by row, then column, then colour: dy 0, dx 1, colour 2 is
                            // slot 3 * (3 + 2) + 2 = 17. The last one is 26, which leaves 27 to 31
                            // as zeros.
                            ASSERT_EQ(v[3 * (3 * (dy + 1) + (dx + 1)) + k], want) << r << "," << c;
                        }
                for (int k = 27; k < 32; k++) ASSERT_EQ(v[k], 0.0f);
            }
    }
}

// [SECTION] kernels against scalar arithmetic

static ConvLayer randomLayer(int channels, int filters, bool depthwise, std::mt19937& rng,
                             std::vector<float>& storage) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // A depthwise layer has nine taps for each channel; a pointwise one has a weight for each
    // channel in each filter. 32 channels to 16 filters gives 512 weights, followed by 16 biases.
    const int weights = (depthwise ? 9 : filters) * channels;
    storage.resize(weights + filters);
    for (float& v : storage) v = u(rng);
    LayerSpec row;
    row.channels = channels;
    row.filters = filters;
    row.isDepthwise = depthwise;
    row.isPointwise = !depthwise;
    // The row points into the caller's storage, which the tests also read for their scalar sums,
    // so storage must not be resized or destroyed while the layer is in use.
    row.weights = storage.data();
    row.biases = storage.data() + weights;
    return makeConvLayer(row);
}

// Writes random values to the real channels only; the padding lanes stay as createBlob leaves
// them.
static void fillRandom(Blob& b, int rows, int cols, int channels, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    createBlob(b, rows, cols, channels);
    for (int p = 0; p < rows * cols; p++)
        for (int k = 0; k < channels; k++) b.data[size_t(p) * b.channelStep + k] = u(rng);
}

// Every padding lane of every pixel reads 0.
static void expectZeroPadding(const Blob& b) {
    // A failed ASSERT here returns from this helper only, so the calling test records the failure
    // and goes on.
    for (int p = 0; p < b.rows * b.cols; p++)
        for (int k = b.channels; k < b.channelStep; k++) ASSERT_EQ(b.data[size_t(p) * b.channelStep + k], 0.0f);
}

// Vector code may add the terms in another order than a scalar loop, which rounds differently, so
// those comparisons allow this much. Tests that compare one kernel with another mostly demand
// exact equality.
static const float kTolerance = 1e-4f;

TEST_P(Kernels, PointwisePackedAndGenericPathsMatchScalarSums) {
    std::mt19937 rng(1);
    struct Case {
        int channels, filters, rows, cols;
    };
    // 16/32/64 filters take the packed path; 1, 4 and 10 the generic one; odd pixel counts
    // leave a remainder after the multi-pixel steps, and over 48 pixels a second tile.
    for (Case t : {Case{32, 16, 3, 5}, Case{16, 32, 1, 1}, Case{64, 64, 2, 3}, Case{32, 64, 1, 7}, Case{64, 1, 3, 3},
                   Case{64, 4, 2, 2}, Case{64, 10, 1, 3}, Case{16, 20, 2, 3}, Case{32, 16, 5, 11}, Case{64, 64, 7, 9},
                   Case{16, 48, 4, 13}}) {
        SCOPED_TRACE(std::to_string(t.channels) + "->" + std::to_string(t.filters));
        std::vector<float> storage;
        const ConvLayer layer = randomLayer(t.channels, t.filters, false, rng, storage);
        Blob in, out;
        fillRandom(in, t.rows, t.cols, t.channels, rng);
        // The output starts with a larger shape than any case needs, so the kernel has to set the
        // shape itself.
        createBlob(out, 9, 9, 64);
        // NaN fails every ASSERT_NEAR and equality check, so a value the kernel leaves unwritten
        // is caught. This covers the padding lanes too, which the kernel has to set to zero.
        for (float& v : out.data) v = NAN;
        for (bool relu : {false, true}) {
            convPointwise(in, layer, relu, out);
            ASSERT_EQ(out.rows, t.rows);
            ASSERT_EQ(out.cols, t.cols);
            ASSERT_EQ(out.channels, t.filters);
            for (int p = 0; p < t.rows * t.cols; p++)
                for (int f = 0; f < t.filters; f++) {
                    // The sum starts from the filter's bias, stored behind all the weights.
                    float want = storage[t.filters * t.channels + f];
                    for (int k = 0; k < t.channels; k++)
                        want += in.data[size_t(p) * in.channelStep + k] * storage[f * t.channels + k];
                    // The cut at zero comes after the bias and all products are added, not term by
                    // term.
                    if (relu) want = std::max(want, 0.0f);
                    ASSERT_NEAR(out.data[size_t(p) * out.channelStep + f], want, kTolerance) << p << " " << f;
                }
            expectZeroPadding(out);
        }
    }
}

TEST_P(Kernels, StemEqualsTheGatherAndTwoPointwiseLayersInTurn) {
    const std::vector<ConvLayer>& layers = loadLayers();
    // None of these sizes is a multiple of 32, so each run includes padding: 70x45 grows to 96x64
    // and gives a map of 48 columns and 32 rows.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{70, 45}, std::pair{130, 97}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const int stride = w * 3 + 1;
        const std::vector<unsigned char> pic = patternPicture(w, h, stride);
        Blob gathered, first, want, got;
        // The reference path stores the whole gather and the whole first layer; the stem has to
        // reach the same floats straight from the picture. Only the first of the two layers has a
        // ReLU.
        imageToBlob(pic.data(), w, h, 3, stride, 32, gathered);
        convPointwise(gathered, layers[0], true, first);
        convPointwise(first, layers[1], false, want);
        createBlob(got, 3, 3, 64);
        for (float& v : got.data) v = NAN;
        stemPointwise(pic.data(), w, h, stride, 32, layers[0], layers[1], got);
        ASSERT_EQ(got.rows, want.rows);
        ASSERT_EQ(got.cols, want.cols);
        ASSERT_EQ(got.channelStep, want.channelStep);
        // Counts whole channel steps, so the padding lanes are compared as well.
        const size_t floats = size_t(want.rows) * want.cols * want.channelStep;
        for (size_t i = 0; i < floats; i++) ASSERT_EQ(got.data[i], want.data[i]) << i;
    }
}

TEST_P(Kernels, DepthwiseEdgesUseOnlyTapsInsideTheMap) {
    std::mt19937 rng(2);
    struct Case {
        int channels, rows, cols;
    };
    // In the maps with a side of 1 or 2 no pixel has all nine neighbours; the larger ones mix edge
    // and interior pixels.
    for (Case t : {Case{64, 4, 5}, Case{64, 1, 1}, Case{16, 1, 6}, Case{32, 6, 1}, Case{1, 3, 3}, Case{4, 5, 4},
                   Case{10, 4, 6}, Case{64, 3, 3}, Case{16, 2, 2}}) {
        SCOPED_TRACE(std::to_string(t.channels) + "ch " + std::to_string(t.rows) + "x" + std::to_string(t.cols));
        std::vector<float> storage;
        const ConvLayer layer = randomLayer(t.channels, t.channels, true, rng, storage);
        Blob in, out;
        fillRandom(in, t.rows, t.cols, t.channels, rng);
        createBlob(out, 9, 9, 64);
        for (float& v : out.data) v = NAN;
        for (bool relu : {false, true}) {
            convDepthwise(in, layer, relu, out);
            ASSERT_EQ(out.rows, t.rows);
            ASSERT_EQ(out.cols, t.cols);
            for (int r = 0; r < t.rows; r++)
                for (int c = 0; c < t.cols; c++)
                    for (int k = 0; k < t.channels; k++) {
                        float want = storage[9 * t.channels + k];
                        for (int dy = -1; dy <= 1; dy++)
                            for (int dx = -1; dx <= 1; dx++) {
                                const int y = r + dy, x = c + dx;
                                // A tap outside the map adds nothing, which equals padding the map
                                // with zeros.
                                if (y < 0 || y >= t.rows || x < 0 || x >= t.cols) continue;
                                // Weights are stored tap by tap, with all channels of a tap
                                // together. With 16 channels, the centre tap (4) of channel 3 is
                                // at 4 * 16 + 3 = 67.
                                want += pixelAt(in, y, x)[k] * storage[(3 * (dy + 1) + (dx + 1)) * t.channels + k];
                            }
                        if (relu) want = std::max(want, 0.0f);
                        ASSERT_NEAR(pixelAt(out, r, c)[k], want, kTolerance) << r << "," << c << " ch " << k;
                    }
            expectZeroPadding(out);
        }
    }
}

TEST_P(Kernels, MaxPoolHalvesDownwardsAndTakesTheWindowMaximum) {
    std::mt19937 rng(3);
    struct Case {
        int channels, rows, cols;
    };
    // An odd last row or column is dropped: 5x7 gives 2x3. One row gives none, so the 1x4 case
    // checks the shape of an empty output.
    for (Case t : {Case{16, 4, 6}, Case{64, 5, 7}, Case{10, 2, 3}, Case{32, 1, 4}}) {
        Blob in, out;
        fillRandom(in, t.rows, t.cols, t.channels, rng);
        maxPool2x2(in, out);
        ASSERT_EQ(out.rows, t.rows / 2);
        ASSERT_EQ(out.cols, t.cols / 2);
        ASSERT_EQ(out.channels, t.channels);
        for (int r = 0; r < out.rows; r++)
            for (int c = 0; c < out.cols; c++)
                for (int k = 0; k < t.channels; k++) {
                    const float want = std::max(std::max(pixelAt(in, 2 * r, 2 * c)[k], pixelAt(in, 2 * r, 2 * c + 1)[k]),
                                                std::max(pixelAt(in, 2 * r + 1, 2 * c)[k], pixelAt(in, 2 * r + 1, 2 * c + 1)[k]));
                    // A maximum is one of its inputs, with no rounding, so the match must be
                    // exact.
                    ASSERT_EQ(pixelAt(out, r, c)[k], want);
                }
        expectZeroPadding(out);
    }
}

TEST_P(Kernels, DepthwisePoolEqualsDepthwiseThenPooling) {
    std::mt19937 rng(5);
    struct Case {
        int channels, rows, cols;
    };
    // Odd and even widths: an odd one's last pooled pixel has its whole window inside.
    for (Case t : {Case{16, 6, 8}, Case{64, 5, 7}, Case{64, 2, 2}, Case{10, 3, 4}, Case{32, 8, 9}, Case{64, 7, 10},
                   Case{16, 4, 5}}) {
        std::vector<float> storage;
        const ConvLayer layer = randomLayer(t.channels, t.channels, true, rng, storage);
        Blob in, full, pooled, rowPair, fused;
        fillRandom(in, t.rows, t.cols, t.channels, rng);
        convDepthwise(in, layer, true, full);
        maxPool2x2(full, pooled);
        // rowPair is working space for the fused kernel; only fused holds the result.
        convDepthwisePool(in, layer, true, rowPair, fused);
        ASSERT_EQ(fused.rows, pooled.rows);
        ASSERT_EQ(fused.cols, pooled.cols);
        // Compares the whole storage, size and padding lanes included. That works because both
        // blobs are new in each case and hold nothing from a larger shape.
        EXPECT_EQ(fused.data, pooled.data);
        // The row kernel, which loads each 4x4 window once, row by row into a stale row.
        FloatArray pair(size_t(2 * t.cols * in.channelStep));  // vector-aligned, as the kernels load
        FloatArray row(size_t(pooled.cols * in.channelStep));
        for (int r = 0; r < pooled.rows; r++) {
            const float* window[4];
            for (int y = 0; y < 4; y++) {
                // Pooled row r needs filtered rows 2r and 2r + 1, and those need the input rows
                // from 2r - 1 to 2r + 2. For r = 0 that is -1 to 2, so the first pointer is null,
                // which tells the kernel that the row lies outside the map.
                const int at = 2 * r - 1 + y;
                window[y] = at >= 0 && at < t.rows ? pixelAt(in, at, 0) : nullptr;
            }
            // The stale NaNs show that the row kernel writes every float of its row, padding lanes
            // included.
            std::fill(row.begin(), row.end(), NAN);
            depthwisePoolRow(window, t.cols, t.channels, layer, true, pair.data(), row.data());
            for (size_t k = 0; k < row.size(); k++) ASSERT_EQ(row[k], pixelAt(pooled, r, 0)[k]) << r << " " << k;
        }
    }
}

TEST_P(Kernels, UpsampleAddAddsEachCoarsePixelToItsFourFinePixels) {
    std::mt19937 rng(4);
    Blob coarse, fine, out;
    fillRandom(coarse, 2, 3, 64, rng);
    fillRandom(fine, 4, 6, 64, rng);
    // Each coarse pixel covers a 2x2 block, so fine pixel (3, 5) gets coarse pixel (1, 2). It is a
    // single addition per value, so the test expects exact equality.
    upsampleAdd(coarse, fine, out);
    ASSERT_EQ(out.rows, 4);
    ASSERT_EQ(out.cols, 6);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 6; c++)
            for (int k = 0; k < 64; k++)
                ASSERT_EQ(pixelAt(out, r, c)[k], pixelAt(fine, r, c)[k] + pixelAt(coarse, r / 2, c / 2)[k]);
}

TEST_P(Kernels, FusedHeadsGiveWhatEachHeadGivesAlone) {
    std::mt19937 rng(6);
    const std::vector<ConvLayer>& layers = loadLayers();
    Blob neck, tmp, together, alone;
    fillRandom(neck, 5, 7, 64, rng);
    for (float& v : neck.data) v = std::max(v, 0.0f);  // a neck map comes out of a ReLU
    for (int level = 0; level < 3; level++) {
        HeadOutputs heads;
        const HeadLayers& fused = loadHeadLayers()[level];
        // One pointwise and one depthwise layer compute all four heads of a level together;
        // splitHeads then cuts the channels into separate maps.
        convPointwise(neck, fused.pointwise, false, tmp);
        convDepthwise(tmp, fused.depthwise, false, together);
        splitHeads(together, level, heads);
        // The order must match the head index h used with kHeadLayer and kHeadChannels below.
        const Blob* maps[4] = {&heads.classes[level], &heads.boxes[level], &heads.landmarks[level],
                               &heads.objectness[level]};
        for (int h = 0; h < 4; h++) {
            SCOPED_TRACE("level " + std::to_string(level) + " head " + std::to_string(h));
            // The table gives a head's pointwise layer; its depthwise layer is the next one.
            const int first = kHeadLayer[level][h];
            convPointwise(neck, layers[size_t(first)], false, tmp);
            convDepthwise(tmp, layers[size_t(first + 1)], false, alone);
            ASSERT_EQ(maps[h]->rows, alone.rows);
            ASSERT_EQ(maps[h]->cols, alone.cols);
            ASSERT_EQ(maps[h]->channels, kHeadChannels[h]);
            for (int p = 0; p < alone.rows * alone.cols; p++)
                for (int k = 0; k < kHeadChannels[h]; k++) {
                    const float want = alone.data[size_t(p) * alone.channelStep + k];
                    // The allowed difference grows with the value, since these outputs have no
                    // fixed range: at 50 it is 1e-4 * 51 = 0.0051.
                    ASSERT_NEAR(maps[h]->data[size_t(p) * maps[h]->channelStep + k], want, kTolerance * (1 + std::abs(want)))
                        << p << " " << k;
                }
            expectZeroPadding(*maps[h]);
        }
    }
}

// [SECTION] the whole network

TEST_P(Kernels, OnePixelPictureGives21AnchorsOfStrides8_16And32WithZeroPadding) {
    const unsigned char pixel[3] = {90, 120, 200};
    DetectorScratch scratch;
    runNetwork(pixel, 1, 1, 3, loadLayers(), scratch, scratch.outputs);
    // Numbers per anchor in the four outputs. With 21 anchors they give 21, 84, 210 and 21
    // channels.
    const int values[4] = {1, 4, 10, 1};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE("output " + std::to_string(i));
        const Blob& b = scratch.outputs[i];
        EXPECT_EQ(b.channels, values[i] * (16 + 4 + 1));  // 4x4, 2x2 and 1x1 cells of the padded 32x32 picture
        expectZeroPadding(b);
        for (int k = 0; k < b.channels; k++) EXPECT_TRUE(std::isfinite(b.data[size_t(k)]));
    }
    for (int k = 0; k < 21; k++) {  // through the logistic function
        // The logistic function stays above 0, but a float result can round up to exactly 1, hence
        // the strict lower and inclusive upper bound.
        EXPECT_GT(scratch.outputs[0].data[size_t(k)], 0.0f);
        EXPECT_LE(scratch.outputs[3].data[size_t(k)], 1.0f);
    }
}

// convPointwise (no ReLU) into tmp, then convDepthwise into out.
static void convPair(const Blob& in, const ConvLayer& pw, const ConvLayer& dw, bool relu, Blob& tmp, Blob& out) {
    // The pointwise result goes to tmp before out is written, so in and out may be the same blob,
    // as in convBlock's second call. tmp must be neither of them.
    convPointwise(in, pw, false, tmp);
    convDepthwise(tmp, dw, relu, out);
}

static void convBlock(const Blob& in, const ConvLayer& l1, const ConvLayer& l2, const ConvLayer& l3,
                      const ConvLayer& l4, Blob& tmp, Blob& out) {
    convPair(in, l1, l2, true, tmp, out);
    convPair(out, l3, l4, true, tmp, out);
}

// The network's layers one whole map at a time, in the graph's order, into the twelve
// head maps: what runNetwork computes and decodes, without rows kept in flight.
static void layersOneMapAtATime(const unsigned char* pixels, int width, int height, int rowStride, HeadOutputs& heads) {
    const std::vector<ConvLayer>& L = loadLayers();
    Blob s, tmp, alt, p3, p4, p5, n5, sum, n4, together;
    // Runs one level's fused heads and splits them. It overwrites tmp and together, so a neck map
    // passed in must live in another blob.
    auto heads_ = [&](const Blob& neck, int level) {
        const HeadLayers& h = loadHeadLayers()[level];
        convPair(neck, h.pointwise, h.depthwise, false, tmp, together);
        splitHeads(together, level, heads);
    };
    // The stem covers the gather and layers 0 and 1, and its map has half the padded picture's
    // width and height.
    stemPointwise(pixels, width, height, rowStride, 32, L[0], L[1], tmp);
    // Pooling brings the map to a quarter of the padded size. alt is only working space here; s
    // takes the result.
    convDepthwisePool(tmp, L[2], true, alt, s);
    convBlock(s, L[3], L[4], L[5], L[6], tmp, alt);
    convPair(alt, L[7], L[8], true, tmp, s);
    convPointwise(s, L[9], false, tmp);
    // s has been consumed by layer 9, so it can serve as working space. This pooling reaches an
    // eighth of the padded size, the scale of p3.
    convDepthwisePool(tmp, L[10], true, s, alt);
    convBlock(alt, L[11], L[12], L[13], L[14], tmp, p3);
    // p3, p4 and p5 stay in blobs of their own because the upsampling steps below read p3 and p4
    // again; alt is free for reuse.
    maxPool2x2(p3, alt);
    convBlock(alt, L[15], L[16], L[17], L[18], tmp, p4);
    maxPool2x2(p4, alt);
    convBlock(alt, L[19], L[20], L[21], L[22], tmp, p5);
    // From here the work runs from coarse to fine: each neck map is added to the next finer one,
    // so layers 27 and 28 run before 25 and 26, and those before 23 and 24.
    convPair(p5, L[27], L[28], true, tmp, n5);
    heads_(n5, 2);
    // n5 has half the width and height of p4, as upsampleAdd needs.
    upsampleAdd(n5, p4, sum);
    convPair(sum, L[25], L[26], true, tmp, n4);
    heads_(n4, 1);
    upsampleAdd(n4, p3, sum);
    // No later step needs the finest neck map, so it can go into alt.
    convPair(sum, L[23], L[24], true, tmp, alt);
    heads_(alt, 0);
}

TEST_P(Kernels, NetworkGivesExactlyWhatItsLayersGiveOneMapAtATime) {
    // One scratch for every size: a pipeline's kept rows from a larger picture must not
    // leak into a smaller one's.
    DetectorScratch scratch;
    // The largest picture comes first, so the kept rows are bigger than the later sizes need, and
    // 1x1 follows it directly.
    for (auto [w, h] : {std::pair{333, 250}, std::pair{1, 1}, std::pair{64, 96}, std::pair{97, 33}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const int stride = w * 3 + 2;
        const std::vector<unsigned char> pic = patternPicture(w, h, stride);
        HeadOutputs heads;
        Blob want[4];
        layersOneMapAtATime(pic.data(), w, h, stride, heads);
        // runNetwork decodes its heads itself, so the reference maps need the same step before
        // they can be compared.
        decodeHeads(heads, want);
        runNetwork(pic.data(), w, h, stride, loadLayers(), scratch, scratch.outputs);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE("output " + std::to_string(i));
            const Blob& got = scratch.outputs[i];
            ASSERT_EQ(got.channels, want[i].channels);
            // An output keeps all its anchors in its channels, so one channel step covers them and
            // the padding. Equality is exact: working on rows in flight must not change a single
            // float.
            for (int k = 0; k < want[i].channelStep; k++) ASSERT_EQ(got.data[size_t(k)], want[i].data[size_t(k)]) << k;
        }
    }
}
