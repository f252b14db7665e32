#pragma once
// app/app: the one application record and the names the shell shares with the
// screens. The main function owns the `App` and hands it by reference to every
// operation; nothing here draws or decodes.
//
// Coordinate spaces: window pixels (ImGui screen coordinates, already multiplied
// by the display scale) for everything the screens place; times in 100 ns units.
//
// Threads: the interface thread owns every field unless a group says otherwise.
// The job thread writes only the job block it inherits from JobControl (the
// atomics while the body runs, `jobMessage` after it returned, then the final
// `jobState`); a job's result reaches the App through `jobResult`, on the
// interface thread. The player thread touches only the player block.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/job_control.h"
#include "base/rgb_image.h"
#include "base/run_job.h"
#include "effects/effect.h"
#include "media/file_access.h"
#include "media/photo.h"
#include "media/reader.h"
#include "track/drawn.h"
#include "track/scan_result.h"
#include "track/user_box.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// Which screen the main window shows. Busy (a job owns the screen) is Scanning
// or Saving: the value with bit 1 cleared equals 1.
enum class Screen : int32_t { Home = 0, Scanning = 1, Review = 2, Saving = 3, Saved = 4 };

inline bool isBusy(Screen s) { return (int32_t(s) & ~2) == 1; }

// The last frame the player rendered, handed over under `frameLock`.
struct FrameSlot {
    std::vector<uint8_t> pixels;  // RGBA, width x height, no padding
    int32_t width = 0;
    int32_t height = 0;
    int64_t time = 0;             // 100 ns
    bool fresh = false;           // not yet uploaded by the interface thread
};

// What the mouse is doing on the stage, across frames.
struct StageDrag {
    int32_t mode = 0;            // 0 none, 1 drawing a box, 2 moving the selected box,
                                 // 3 to 6 resizing it by its top-left, top-right,
                                 // bottom-right or bottom-left corner
    float pressX = 0, pressY = 0;  // mouse at the press, window pixels
    Box startBox;                // the box as the drag found it, picture pixels
    Box box;                     // the box as the drag has made it so far
    bool scrubbing = false;      // the timeline is being dragged
    bool wasPlaying = false;     // `playing` when the scrub began
    float scrubFraction = 0;     // the timeline knob while scrubbing, 0 to 1
    int64_t scrubTime = -1;      // the time the scrub last asked the player for, 100 ns
};

struct App;

// Moves a finished job's result into the App (interface thread, in finishJob,
// whatever the job's end: a stopped follow keeps what it found).
using JobResult = std::function<void(App& app)>;

// The job block (jobState, jobCancel, jobProgress, jobDone, jobTotal,
// jobStartMs, jobMessage) is the JobControl this record is; a job body gets
// that part only.
struct App : JobControl {
    // --- Screen and file (interface thread)
    Screen screen = Screen::Home;
    std::string openedPath;             // the file the user opened
    std::string savePath;               // the copy being saved, then the copy saved
    bool isPhoto = false;               // the opened file is a photo (JPEG, PNG, HEIF or WebP)
    Effect effect = Effect::Blur;       // kept across files
    std::vector<uint8_t> keepVisible;   // per face track: 1 = keep visible
    bool showAbout = false;             // About screen over whatever `screen` says
    std::string errorTitle;             // empty: kUntitledErrorTitle
    std::string errorDetail;            // the error card shows while non-empty
    Screen errorReturn = Screen::Home;  // where dismissing the error card goes

    // --- Frame loop (interface thread)
    SDL_Window* window = nullptr;       // set once at start-up
    SDL_Renderer* renderer = nullptr;   // set once at start-up; makes every texture
    int32_t eventWaitMs = 250;          // longest wait for an event, ms
    int64_t liveUntilMs = 0;            // steady-clock ms until which the loop keeps the fast pace
    uint32_t wakeEventType = 0;         // the user event a dialog result arrives as
    std::string lastTitle;              // the window title last set
    float viewportX = 0, viewportY = 0; // the main viewport this frame, window pixels
    float viewportWidth = 0, viewportHeight = 0;

    // --- Opening and saving files (interface thread)
    FileKind openedKind = FileKind::Unreadable;  // what openPath found the opened file to be
    bool dialogOpen = false;            // a system open or save dialog is showing
    bool dragHover = false;             // files are dragged over the window and could be dropped
    int32_t promptMode = 0;             // typed-path prompt: 0 closed, 1 open, 2 save
    std::array<char, 2048> promptText{};  // the typed path, UTF-8, NUL-terminated
    bool promptFocus = false;           // the prompt's field takes the keyboard on the next frame
    std::string saveSuggestion;         // the save dialog's default location; outlives the dialog
    std::string replacePath;            // the copy that would replace an existing file; the
                                        // question about it is up while this is non-empty

    // --- Review screen (interface thread)
    int32_t selectedBox = -1;           // the user box selected in the list or on the stage
    bool drawingMode = false;           // the next drag on the stage draws a new box
    bool scrollToBox = false;           // scroll the boxes list to the selected box once
    StageDrag stage;                    // the stage's mouse drag and the timeline's scrub

    // --- About screen (interface thread): the credits text broken into rows
    // (byte offsets) for the width and scale they were laid out at
    std::vector<std::pair<uint32_t, uint32_t>> creditsRows;
    float creditsRowsWidth = 0;
    float creditsRowsScale = 0;

    // --- Textures (created and destroyed on the interface thread only)
    SDL_Texture* logoTexture = nullptr;          // 128 x 128; null if the logo failed to load
    std::vector<SDL_Texture*> faceThumbnails;    // one per thumbnail slot; null where none
    SDL_Texture* previewTexture = nullptr;       // the stage picture (streaming)
    int32_t previewTextureWidth = 0;             // size of previewTexture, pixels
    int32_t previewTextureHeight = 0;
    int64_t shownFrameTime = 0;                  // time of the frame last shown, 100 ns

    // --- The job thread; the rest of the job block is the JobControl above
    std::thread jobThread;                       // empty when none started or joined
    JobResult jobResult;                         // the running job's hand-over; empty for none

    // --- What a scan leaves (written by the scan job, read after it finished)
    ScanResult scan;                             // frame times, tracks, regions, the faces grid
    VideoInfo videoInfo;                         // videos only
    RgbImage photo;                              // photos only: the decoded picture
    PhotoColour photoColour;                     // photos only: the colour description its copy carries
    std::string videoNotes;                      // shown under the picture
    int32_t previewWidth = 0;                    // the review's still picture, upright, without
    int32_t previewHeight = 0;                   // hiding: the photo at display size, or a video's
    std::vector<uint8_t> previewPixels;          // frame at previewStartTime at preview size; RGBA
    int64_t previewStartTime = 0;                // the frame the review shows first, 100 ns

    // --- User boxes and following (interface thread; the follow job fills
    // followForward and followBackward, read only after the job ended)
    std::vector<UserBox> userBoxes;              // the boxes the user drew, in list order
    std::vector<SDL_Texture*> boxThumbnails;     // one per user box; null where it has no picture
    int32_t followBox = -1;                      // user box being followed; -1 none
    UserBox::Anchor followAnchor;                // the anchor the follow job starts from
    std::vector<Box> followForward;              // what the follow job found after the anchor
    std::vector<Box> followBackward;             // and before it

    // --- The player block
    std::thread playerThread;
    std::atomic<bool> playerStop{false};         // asks the player to end
    std::atomic<bool> playing{false};            // false: paused
    std::atomic<bool> previewFailed{false};      // the player ended without showing a frame
    std::atomic<int64_t> seekRequest{-1};        // 100 ns; -1 none
    std::mutex frameLock;                        // the only lock the interface takes
    FrameSlot frame;                             // under frameLock
    Effect hideEffect = Effect::Blur;            // the player's copy of `effect`, under frameLock
    std::vector<uint8_t> hideKeepVisible;        // the player's copy of `keepVisible`, under frameLock
    std::vector<Drawn> hideDrawn;                // the player's copy of the user boxes, under frameLock
    uint64_t hideGeneration = 0;                 // bumped under frameLock when the hide data change
};

// The typed-path prompt or the replace question is up: the main window is
// disabled, drops are ignored and the keyboard shortcuts do nothing.
inline bool askingUser(const App& app) { return app.promptMode != 0 || !app.replacePath.empty(); }
