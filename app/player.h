#pragma once
// app/player: the preview player thread. It decodes the opened video, turns
// each frame upright at the preview size (at most 1280 on the longer side) with
// what will be hidden already hidden, and hands it to the interface through the
// frame slot. It plays paced by the steady clock, dropping late frames but
// showing one at least every 200 ms; paused, it sleeps and renders again only
// when the hide choices change.
//
// The thread reads only what it is handed: its PlayerInput, a copy taken when
// it starts (the scan's output is shared, never changed once a scan handed it
// over), and the PlayerShared block, through its atomics and, under frameLock,
// the frame slot and the hide choices. It knows nothing of the App. The
// interface's side (start, stop, play, the choices, taking frames) is
// app/preview.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effects/effect.h"
#include "scan/scan_job.h"
#include "track/drawn.h"

// What the player thread reads, given to it when it starts.
struct PlayerInput {
    std::string path;                         // the video to decode
    std::shared_ptr<const ScanOutput> scanned;  // frame times, display size, regions, the first frame to show
};

// The last frame rendered for the stage, handed over under frameLock.
struct FrameSlot {
    std::vector<uint8_t> pixels;  // RGBA, width x height, no padding
    int32_t width = 0;
    int32_t height = 0;
    int64_t time = 0;             // 100 ns
    bool fresh = false;           // not yet uploaded by the interface thread
};

// The choices the stage picture is hidden with: copies of the opened file's.
struct HideChoices {
    Effect effect = Effect::Blur;
    std::vector<uint8_t> keepVisible;  // per face track: 1 = keep visible
    std::vector<Drawn> drawn;          // the user's boxes, frame by frame
};

// What the interface and the player thread share. The interface writes the
// hide choices and asks (playing, seekRequest, playerStop); the player writes
// the frame slot and previewFailed. A photo's still is put into the frame slot
// by the interface itself.
struct PlayerShared {
    std::atomic<bool> playerStop{false};     // asks the player to end
    std::atomic<bool> playing{false};        // false: paused
    std::atomic<bool> previewFailed{false};  // the player ended without showing a frame
    std::atomic<int64_t> seekRequest{-1};    // a time to show next, 100 ns; -1 none
    std::mutex frameLock;                    // the only lock the interface takes; guards the two below
    FrameSlot frame;
    HideChoices hide;
    uint64_t hideGeneration = 0;             // bumped whenever `hide` changes
};

// The body of the player thread: plays `input` until shared.playerStop is set,
// an error, or a failed seek. Starts paused on the scan's first review frame.
void playerMain(PlayerInput input, PlayerShared& shared);
