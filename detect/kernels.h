#pragma once
// detect/kernels: the five kernels of the face network, on Highway float vectors of the
// build's one static target. Each reshapes its output Blob; the output must be a
// different Blob from the inputs, except that upsampleAdd may write into `fine`.
// Called only from runNetwork (and tests), on the detecting thread.
#include "detect/blob.h"
#include "detect/layers.h"

// The stride-2, 3x3 gather feeding layer 0: output pixel (r, c) holds the 27 bytes of the
// picture's 3x3 neighbourhood around (2r, 2c) as floats 0..255 (tap-major, 3 channels
// each), zero outside the picture and in lanes 27..31. The picture is padded to
// multiples of `padDivisor`; only 3 pixel channels are supported.
void imageToBlob(const unsigned char* pixels, int width, int height, int pixelChannels, int rowStride,
                 int padDivisor, Blob& out);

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
