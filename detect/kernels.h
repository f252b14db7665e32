#pragma once
// detect/kernels: the five kernels of the face network, on Highway float vectors. Every
// target the build has (SSSE3, SSE4, AVX2, AVX-512 and a scalar fallback) is compiled in;
// the first call picks the widest this CPU runs. Each kernel reshapes its output Blob;
// the output must be a different Blob from the inputs, except that upsampleAdd may write
// into `fine`. Called from runNetwork (and tests), on the detecting thread.
#include <string>
#include <vector>

#include "detect/blob.h"
#include "detect/layers.h"

// The target the kernels run on, e.g. "AVX3" or "SSSE3", and its floats per vector.
const char* kernelTarget();
int kernelLanes();
// The targets compiled in that this CPU runs, best first.
std::vector<std::string> kernelTargets();
// Runs the kernels on `name` (one of kernelTargets()) from now on, or on the best one
// for "". False, and the best one, for a name not in the list. Only while no thread
// detects: for benchmarks and tests.
bool useKernelTarget(const std::string& name);

// The stride-2, 3x3 gather feeding layer 0: output pixel (r, c) holds the 27 bytes of the
// picture's 3x3 neighbourhood around (2r, 2c) as floats 0..255 (tap-major, 3 channels
// each), zero outside the picture and in lanes 27..31. The picture is padded to
// multiples of `padDivisor`; only 3 pixel channels are supported.
void imageToBlob(const unsigned char* pixels, int width, int height, int pixelChannels, int rowStride,
                 int padDivisor, Blob& out);

// imageToBlob, then convPointwise with `first` (ReLU) and `second` (none), without the
// gathered input or the first layer's output in memory. Only for the network's layers
// 0 and 1 (32 to 16 to 16 channels).
void stemPointwise(const unsigned char* pixels, int width, int height, int rowStride, int padDivisor,
                   const ConvLayer& first, const ConvLayer& second, Blob& out);
// 1x1 convolution: out[f] = bias[f] + sum over k of in[k] * w[f][k], optional ReLU.
void convPointwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out);
// 3x3 depthwise convolution, stride 1, padding 1 (taps outside the map add nothing).
void convDepthwise(const Blob& in, const ConvLayer& layer, bool relu, Blob& out);
// 2x2 max pooling, stride 2: floor(rows / 2) x floor(cols / 2).
void maxPool2x2(const Blob& in, Blob& out);
// convDepthwise then maxPool2x2 without the full-size map in memory: two rows at a time
// in `rowPair`, the same values as the two kernels in turn.
void convDepthwisePool(const Blob& in, const ConvLayer& layer, bool relu, Blob& rowPair, Blob& out);
// Nearest-neighbour 2x upsampling of `coarse` added to `fine`, for coarse.channels lanes.
void upsampleAdd(const Blob& coarse, const Blob& fine, Blob& out);

// One output row of the kernels above, for maps computed a row at a time. A row is
// `cols` pixels of a Blob's layout (channels padded to kBlobLanes), the same values as
// that row of the whole-map kernel.
// Row r of stemPointwise's output, `cols` pixels wide.
void stemRow(const unsigned char* pixels, int width, int height, int rowStride, int r, int cols,
             const ConvLayer& first, const ConvLayer& second, float* out);
// convPointwise of `pixels` consecutive pixels.
void pointwiseRow(const float* in, int pixels, const ConvLayer& layer, bool relu, float* out);
// convDepthwise of the row rows[1] between rows[0] and rows[2]; null for a row outside the map.
void depthwiseRow(const float* const rows[3], int cols, int channels, const ConvLayer& layer, bool relu, float* out);
// Row r of convDepthwisePool: rows[0..3] are input rows 2r - 1 .. 2r + 2, null outside
// the map; `pair` has room for two rows of `cols` pixels.
void depthwisePoolRow(const float* const rows[4], int cols, int channels, const ConvLayer& layer, bool relu,
                      float* pair, float* out);
// maxPool2x2 of two rows of `cols` pixels into cols / 2.
void poolRow(const float* top, const float* bottom, int cols, int channels, float* out);
// upsampleAdd of fine row r, whose coarse row is r / 2.
void upsampleAddRow(const float* coarse, const float* fine, int cols, int channels, float* out);
