// The photo path of the tracker: one single-detection track per face (scan job).
#include "track/photo_tracks.h"

#include "base/box_math.h"
#include "track/thumbnail.h"

// Turns each detection straight into a track with a single entry, without any linking, and renders
// its crop at scale 1 because the boxes already count in photo pixels.
void addPhotoTracks(ScanResult& result, const RgbImage& photo, const std::vector<Detection>& detections) {
    // A buffer shorter than width * height * 4 bytes is passed on as null, for which makeThumbnail
    // leaves a plain grey picture.
    const bool whole = photo.width > 0 && photo.height > 0 &&
                       photo.pixels.size() >= (size_t)photo.width * (size_t)photo.height * 4;
    for (const Detection& d : detections) {
        FaceTrack track;
        track.frames.push_back(0);
        track.boxes.push_back(boxOf(d));
        track.scores.push_back(d.score);
        track.tags.push_back(d.tag);
        track.turns.push_back(d.turn);
        track.bestQuality = boxSize(boxOf(d)) * d.score;
        track.bestFrame = 0;
        // Read before the slot is appended, so it is the new slot's index.
        track.thumbnail = (int32_t)result.thumbnails.size();
        result.thumbnails.emplace_back();
        makeThumbnail(whole ? photo.pixels.data() : nullptr, photo.width, photo.height, 4, 1.0f, boxOf(d),
                      result.thumbnails.back());
        turnThumbnail(result.thumbnails.back(), d.turn);
        result.tracks.push_back(std::move(track));
    }
}
