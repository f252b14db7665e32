#pragma once
// detect/face_detect: the detector's one entry. A picture of 8-bit blue, green, red
// pixels goes in; a per-thread buffer of face records comes out. Runs on whichever
// thread calls it (photo search thread, detection workers, tools); each thread uses
// only its own scratch, created at its first call and released when it ends.
#include <cstdint>
#include <cstring>
#include <vector>

struct RawFace;

// One face as the detector writes it: 16 int16 values, 32 bytes. Each value is the
// low 16 bits of the truncated integer.
struct FaceRecord {
    int16_t score;          // score x 100, truncated (50 means 0.50)
    int16_t x, y;           // top-left corner, truncated toward zero
    int16_t w, h;           // width and height, truncated toward zero
    int16_t landmarks[10];  // x0, y0, ... x4, y4
    int16_t unused;         // never written; keeps what the buffer held
};
static_assert(sizeof(FaceRecord) == 32);

// The result buffer: int32 count at offset 0, then count records of 32 bytes from offset 4.
constexpr int kResultBufferBytes = 0x9000;
constexpr int kMaxFaceRecords = 1024;

// This thread's result buffer (36864 bytes, zero-filled at creation, reused by every call).
unsigned char* threadResultBuffer();

// Detects faces in width x height pixels, three bytes each in blue, green, red order,
// rows `rowStride` bytes apart. Writes the count and the records into `resultBuffer`
// and returns a pointer to the count, or null when `resultBuffer` is null.
// Throws std::bad_alloc only when memory runs out.
int* faceDetect(unsigned char* resultBuffer, const unsigned char* pixels, int width, int height, int rowStride);

// Writes the first min(count, 1024) faces as records and then the count; each record's
// value 15 keeps what the buffer held.
void writeFaceRecords(unsigned char* resultBuffer, const std::vector<RawFace>& faces);

// Record i of a result returned by faceDetect (records are not 4-byte aligned).
inline FaceRecord faceRecordAt(const int* result, int i) {
    FaceRecord r;
    std::memcpy(&r, reinterpret_cast<const unsigned char*>(result) + 4 + 32 * i, sizeof r);
    return r;
}
