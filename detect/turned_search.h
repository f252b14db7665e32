#pragma once
// detect/turned_search: faces lying on their side. The network finds faces
// tilted by up to about 30 degrees, so a person lying down or a camera held
// sideways hides the face from it. The picture is also searched turned a quarter
// turn each way, and what is found there is mapped back to the upright picture
// with the turn that shows the face upright. Runs on the thread that searches the
// picture (detection workers, the photo search thread); uses only that thread's
// buffers.
#include <cstdint>
#include <vector>

#include "base/detection.h"

// Turns a packed blue, green, red picture of width x height clockwise by turn
// degrees (90 or 270) into out, which becomes height x width pixels.
void turnPicture(const uint8_t* picture, int32_t width, int32_t height, int32_t turn, std::vector<uint8_t>& out);

struct FaceRecord;

// A face record of the picture turned clockwise by turn (90 or 270), turnedWidth x
// turnedHeight pixels at scale V, as a detection in full-size upright pixels that
// carries the turn.
Detection turnedBack(const FaceRecord& record, int32_t turn, int32_t turnedWidth, int32_t turnedHeight, float scale);

// True when the record's landmarks show a face upright in its own picture: eye
// line about level, nose tip between the eyes.
bool looksUpright(const FaceRecord& record);

// Searches the upright packed picture (scale V of the full-size picture) turned
// both ways and appends the faces found scoring 0.80 or more with landmarks that
// show them upright, in full-size upright pixels, each with the turn that shows it
// upright. The width rule is the first size's: faces narrower than 20 pixels are
// left out unless this is the only size.
void collectTurnedFaces(const uint8_t* picture, int32_t width, int32_t height, float scale, bool onlySize,
                        std::vector<Detection>& faces);
