// detect/network: backbone, neck and heads of the face network; see network.h.
#include "detect/network.h"

#include <cassert>

#include "detect/kernels.h"

DetectorScratch& threadScratch() {
    // Created on the thread's first detection, destroyed when the thread ends.
    thread_local DetectorScratch scratch;
    return scratch;
}

void convPair(const Blob& in, const ConvLayer& pw, const ConvLayer& dw, bool relu, Blob& tmp, Blob& out) {
    assert(&tmp != &in && &tmp != &out);
    convPointwise(in, pw, false, tmp);
    convDepthwise(tmp, dw, relu, out);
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

void convBlock(const Blob& in, const ConvLayer& l1, const ConvLayer& l2, const ConvLayer& l3, const ConvLayer& l4,
               Blob& tmp, Blob& out) {
    assert(&out != &in);
    convPair(in, l1, l2, true, tmp, out);
    convPair(out, l3, l4, true, tmp, out);
}

// The four heads of one stride, no ReLU: run as one 16-channel pair, then split.
static void runHeads(const Blob& neck, int level, Blob& tmp, Blob& together, HeadOutputs& heads) {
    const HeadLayers& h = loadHeadLayers()[level];
    convPair(neck, h.pointwise, h.depthwise, false, tmp, together);
    splitHeads(together, level, heads);
}

void runNetwork(const unsigned char* pixels, int width, int height, int rowStride, const std::vector<ConvLayer>& L,
                DetectorScratch& scratch, HeadOutputs& heads) {
    Blob* w = scratch.work;
    Blob &s = w[0], &tmp = w[1], &alt = w[2], &p3 = w[3], &p4 = w[4], &p5 = w[5];
    Blob &n5 = w[6], &sum = w[7], &n4 = w[8];
    Blob& n3 = alt;

    // The two pools that follow a depthwise layer directly are fused with it, so the
    // largest maps are never written at full size.
    stemPointwise(pixels, width, height, rowStride, 32, L[0], L[1], tmp);  // stride 2, 16 channels
    convDepthwisePool(tmp, L[2], true, alt, s);       // stride 4
    convBlock(s, L[3], L[4], L[5], L[6], tmp, alt);  // 32 channels
    convPair(alt, L[7], L[8], true, tmp, s);
    convPointwise(s, L[9], false, tmp);  // 64 channels
    convDepthwisePool(tmp, L[10], true, s, alt);  // stride 8
    convBlock(alt, L[11], L[12], L[13], L[14], tmp, p3);
    maxPool2x2(p3, alt);  // stride 16
    convBlock(alt, L[15], L[16], L[17], L[18], tmp, p4);
    maxPool2x2(p4, alt);  // stride 32
    convBlock(alt, L[19], L[20], L[21], L[22], tmp, p5);

    convPair(p5, L[27], L[28], true, tmp, n5);
    runHeads(n5, 2, tmp, scratch.headsTogether, heads);
    upsampleAdd(n5, p4, sum);
    convPair(sum, L[25], L[26], true, tmp, n4);
    runHeads(n4, 1, tmp, scratch.headsTogether, heads);
    upsampleAdd(n4, p3, sum);
    convPair(sum, L[23], L[24], true, tmp, n3);
    runHeads(n3, 0, tmp, scratch.headsTogether, heads);
}
