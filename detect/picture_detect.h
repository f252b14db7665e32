#pragma once
// detect/picture_detect: the faces in one picture. The network finds faces well
// only within a range of sizes relative to the picture it sees, so a photo is
// searched at several sizes, each keeping the face widths it finds reliably; very
// large pictures are cut into overlapping tiles. Every face is mapped back to
// full-size pixels. Any thread; the buffers are the calling thread's.
#include <cstdint>
#include <vector>

#include "base/detection.h"
#include "base/rgb_image.h"

// Longest-side sizes to search a photo whose longest side is longestSide, increasing:
// the side itself below 640; 640 and the side up to 1920; 640, 1920, min(side, 3072) above.
std::vector<int32_t> photoSizes(int32_t longestSide);

// The width rule of several sizes for a face w pixels wide in the detector picture:
// the first size keeps faces 20 pixels wide or more, the last up to 224, the ones
// between both, an only size all.
bool keepsWidth(int32_t width, bool notFirst, bool notLast);

// Runs the detector on a blue, green, red picture (rowStride bytes a row) searched at
// scale V of the full-size picture, and appends its faces scoring 0.50 or more in
// full-size pixels. notFirst/notLast place this size among several: the first size
// keeps faces 20 pixels wide or more, the last up to 224, the ones between both.
void collectFaces(const uint8_t* picture, int32_t width, int32_t height, int32_t rowStride, float scale, bool notFirst,
                  bool notLast, std::vector<Detection>& faces);

// Tile offsets along one side of extent pixels: every 1344 while a 1600-pixel tile
// still ends inside, then a last offset aligned to 32 so the tiles reach the end.
std::vector<int32_t> tileOffsets(int32_t extent);

// True when searching the whole width x height picture of a photoWidth x photoHeight
// photo would need more than about 10^9 bytes, so it is searched in tiles.
bool needsTiles(int32_t photoWidth, int32_t photoHeight, int32_t width, int32_t height);

// Searches a packed blue, green, red picture tile by tile at scale V, appending faces
// in full-size pixels. Faces touching an inner tile edge are left to the neighbour
// that holds them whole; unless onlySize, faces wider than 224 pixels are left to
// smaller sizes.
void collectTileFaces(const uint8_t* picture, int32_t width, int32_t height, float scale, bool onlySize,
                      std::vector<Detection>& faces);

// The merged faces of a photo, in its pixels. With turned, the first size is also
// searched turned a quarter turn each way, for faces lying on their side. The
// search runs on a thread of its own whose detector buffers are released when it
// ends; an exception there (out of memory) is raised again here after the thread
// has ended.
std::vector<Detection> detectPicture(const RgbImage& photo, bool turned);
