// detect/face_detect: picture in, face records out; see face_detect.h.
#include "detect/face_detect.h"

#include <algorithm>

#include "detect/detection_output.h"
#include "detect/kernels.h"
#include "detect/network.h"

// Detection runs the network into the calling thread's scratch, reduces its four outputs to faces
// and packs them as 32-byte records behind a count. The thread's buffer is zero-filled once and
// then reused, so a later detection into it overwrites earlier results.
unsigned char* threadResultBuffer() {
    DetectorScratch& scratch = threadScratch();
    if (scratch.resultBuffer.empty()) scratch.resultBuffer.assign(kResultBufferBytes, 0);
    return scratch.resultBuffer.data();
}

void writeFaceRecords(unsigned char* resultBuffer, const std::vector<RawFace>& faces) {
    // The cap keeps writes inside the buffer: 4 + 32 x 1024 = 32772 of its 36864 bytes.
    const int n = std::min(int(faces.size()), kMaxFaceRecords);
    for (int i = 0; i < n; i++) {
        const RawFace& f = faces[i];
        unsigned char* slot = resultBuffer + 4 + 32 * i;
        FaceRecord r;
        std::memcpy(&r, slot, sizeof r);  // keeps the never-written value 15
        // Truncates, not rounds: 0.876 becomes 87.
        r.score = int16_t(int32_t(f.score * 100.0f));
        r.x = int16_t(f.x);
        r.y = int16_t(f.y);
        r.w = int16_t(f.w);
        r.h = int16_t(f.h);
        for (int k = 0; k < 10; k++) r.landmarks[k] = int16_t(f.landmarks[k]);
        std::memcpy(slot, &r, sizeof r);
    }
    std::memcpy(resultBuffer, &n, sizeof n);
}

int* faceDetect(unsigned char* resultBuffer, const unsigned char* pixels, int width, int height, int rowStride) {
    if (!resultBuffer) return nullptr;
    // Zeroed before any work, so if a later step throws, the buffer reads as no faces instead of
    // the previous result.
    int* count = reinterpret_cast<int*>(resultBuffer);
    *count = 0;

    const std::vector<ConvLayer>& layers = loadLayers();
    DetectorScratch& scratch = threadScratch();
    threadResultBuffer();  // part of this thread's scratch, created with it

    runNetwork(pixels, width, height, rowStride, layers, scratch, scratch.outputs);
    thread_local std::vector<RawFace> faces;
    // At most 512 faces come back, so the 1024-record cap never drops one here.
    detectionOutput(scratch.outputs[0], scratch.outputs[1], scratch.outputs[2], scratch.outputs[3], 0.45f, 0.2f, 1000,
                    512, faces);

    writeFaceRecords(resultBuffer, faces);
    return count;
}
