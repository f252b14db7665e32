#pragma once
// Face thumbnails: 96 x 96 RGBA crops around a face, square, 1.6 times the
// box's longer side, shifted inside the picture when the picture is big enough,
// grey where the crop leaves the picture. Made on the scan job (from the
// detector's BGR picture or a photo's RGBA pixels) and by the interface for
// drawn boxes.
#include <cstdint>
#include <vector>

#include "base/box.h"
#include "base/detection.h"
#include "track/track_linker.h"

struct ScanResult;

// Fills out (resized to 96*96*4) with the crop of box; pixels are channels (3: BGR,
// 4: RGBA) bytes a pixel, rows packed; scale maps box units to picture pixels.
void makeThumbnail(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, float scale, Box box,
                   std::vector<uint8_t>& out);

// Turns a 96 x 96 RGBA thumbnail clockwise by turn degrees (90, 180 or 270; other
// values leave it), so a face lying on its side is shown upright.
void turnThumbnail(std::vector<uint8_t>& thumbnail, int32_t turn);

// After linkFrame: every detection that just became its track's best and is at
// least minHeight tall renders its track's thumbnail from the BGR detector picture,
// turned as the detection says its face is.
void takeThumbnails(TrackLinker& linker, std::vector<std::vector<uint8_t>>& thumbnails, int32_t frameIndex,
                    const std::vector<Detection>& detections, const std::vector<int32_t>& trackOf,
                    const uint8_t* bgr, int32_t width, int32_t height, float scale, float minHeight);

// Keeps only the thumbnails of the grid's faces, numbered in grid order.
void compactThumbnails(ScanResult& result);
