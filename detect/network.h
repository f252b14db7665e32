#pragma once
// detect/network: the order in which the face network's layers run, and the per-thread
// buffers they run in. Input: the picture's bytes; output: every anchor's decoded values.
// Any number of threads may run it at once; each uses its own DetectorScratch.
#include <vector>

#include "detect/blob.h"
#include "detect/layers.h"
#include "detect/row_pipeline.h"

// The twelve head maps, when the layers run one whole map at a time (tests and the
// profile). Stride index 0, 1, 2 is stride 8, 16, 32; a stride-s map has H' / s rows and
// W' / s cols of the padded picture.
struct HeadOutputs {
    Blob classes[3];     // 1 channel
    Blob boxes[3];       // 4 channels
    Blob landmarks[3];   // 10 channels
    Blob objectness[3];  // 1 channel
};

// One thread's buffers for one detection, kept between calls; they keep their largest
// size, so a second picture of the same size allocates nothing in the network.
struct DetectorScratch {
    Blob maps[4];        // the maps the neck reads again: strides 8 and 16 of the backbone, 32 and 16 of the neck
    RowPipeline rows;    // the layers computed a row at a time
    Blob outputs[4];  // every anchor's decoded class, box, landmark and objectness values
    std::vector<unsigned char> resultBuffer;  // the faceDetect result, 0x9000 bytes
};

// This thread's scratch, created at its first use and released when the thread ends.
DetectorScratch& threadScratch();

// Copies the channels of one stride's fused heads (class, box, landmarks, objectness),
// made one whole map at a time, into that stride's four head maps.
void splitHeads(const Blob& together, int level, HeadOutputs& heads);
// Runs the whole graph on the picture (3 bytes a pixel, padded to multiples of 32 as
// imageToBlob does) and decodes every cell of its heads into `outputs`, as decodeHeads
// decodes the twelve head maps.
void runNetwork(const unsigned char* pixels, int width, int height, int rowStride,
                const std::vector<ConvLayer>& layers, DetectorScratch& scratch, Blob outputs[4]);
