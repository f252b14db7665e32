#pragma once
// app/app: the window's one record and the names the shell shares with the
// screens. The main function owns the `App` and hands it by reference to every
// operation; nothing here draws or decodes.
//
// Two parts: `OpenedFile`, everything that belongs to the file on the review
// (its path and kind, what its scan handed over, the user's choices for it), and
// the window's own state around it (the screen, the questions asked, the
// textures, the job and player threads).
//
// Coordinate spaces: boxes are in picture pixels, the upright full-size
// picture (displayWidth x displayHeight of the scan); what the screens place is
// in window pixels (ImGui screen coordinates, already multiplied by the display
// scale). Times are in 100 ns units; frame numbers index the scan's frameTimes.
//
// Threads: the interface thread owns every field unless its group says
// otherwise. The job thread writes only `job` (the atomics while the body runs,
// jobMessage after it returned, then the final jobState); what a job made
// reaches the App through `jobResult`, on the interface thread. The player
// thread touches only `player` (app/player says how), and a set's background
// scan only `set.scanJob` and the output it fills (app/file_set).
//
// Who changes the screen: openPath (app/open_path) and saveCopyAs
// (app/save_copy) when they start a scan or a save, and the verbs of
// app/navigation (finishJob when a job ends, showError, dismissError,
// backToReview, openAnother), and for a set openPaths, showSetFile and
// finishSetSave (app/set_review) and saveAllTo (app/save_all). The screens of ui/ call these; what they write
// themselves is the review's selection and drags, showAbout, the prompt's
// text, and requests to the job and the player (cancel, play, seek).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/file_set.h"
#include "app/player.h"
#include "base/box.h"
#include "base/job_control.h"
#include "effects/effect.h"
#include "media/file_access.h"
#include "scan/scan_job.h"
#include "track/user_box.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// Which screen the main window shows. Busy (a job owns the screen) is Scanning
// or Saving: the value with bit 1 cleared equals 1.
enum class Screen : int32_t { Home = 0, Scanning = 1, Review = 2, Saving = 3, Saved = 4 };

inline bool isBusy(Screen s) { return (int32_t(s) & ~2) == 1; }

// The typed-path prompt, asked for when a system dialog cannot be shown.
enum class PromptMode : int32_t { Closed = 0, Open = 1, Save = 2, SaveAll = 3 };

// What a press on the stage started, held until the button is released.
enum class DragMode : int32_t {
    None = 0,
    Draw = 1,         // drawing a new box
    Move = 2,         // moving the selected box
    TopLeft = 3,      // resizing the selected box by a corner
    TopRight = 4,
    BottomRight = 5,
    BottomLeft = 6,
};

inline bool isCorner(DragMode m) { return m >= DragMode::TopLeft; }

// What the mouse is doing on the stage, across frames.
struct StageDrag {
    DragMode mode = DragMode::None;
    float pressX = 0, pressY = 0;  // mouse at the press, window pixels
    Box startBox;                  // the box as the drag found it, picture pixels
    Box box;                       // the box as the drag has made it so far, picture pixels
    bool scrubbing = false;        // the timeline is being dragged
    bool wasPlaying = false;       // `playing` when the scrub began
    float scrubFraction = 0;       // the timeline knob while scrubbing, 0 to 1
    int64_t scrubTime = -1;        // the time the scrub last asked the player for, 100 ns
    // The keyboard on the picture.
    bool keyFocus = false;         // the picture had the keyboard last frame
    bool focusStage = false;       // the picture takes the keyboard on the next frame
    bool byKeys = false;           // the drag (Move or BottomRight) is made with the arrow keys
};

// The file on the review: one record, so that it can be replaced (or, later,
// kept in a list) as a whole. Interface thread; jobs get copies.
struct OpenedFile {
    std::string openedPath;                      // the file the user opened
    FileKind openedKind = FileKind::Unreadable;  // by its first bytes, when it was opened
    // What the scan handed over, moved in whole when the scan ended and never
    // changed after: the review, the player, a save and a follow each hold it.
    // Never null; empty until a scan ended.
    std::shared_ptr<const ScanOutput> scanned = std::make_shared<const ScanOutput>();

    // --- The user's choices for this file
    Effect effect = Effect::Blur;                // a new file starts with the last one's
    std::vector<uint8_t> keepVisible;            // per face track: 1 = keep visible
    std::vector<UserBox> userBoxes;              // the boxes the user drew, in list order
    int32_t followBox = -1;                      // user box being followed by the job; -1 none
    std::string savePath;                        // the copy being saved, then the copy saved
};

// The opened file is a photo (JPEG, PNG, HEIF or WebP); anything else that opened is a video.
inline bool isPhoto(const OpenedFile& file) {
    return isPhotoKind(file.openedKind);
}

struct App;

// Moves a finished job's result into the App (interface thread, in finishJob,
// whatever the job's end: a stopped follow keeps what it found).
using JobResult = std::function<void(App& app)>;

struct App {
    OpenedFile file;
    FileSet set;                        // the other files when several were opened at once (app/file_set)

    // --- Screens
    Screen screen = Screen::Home;
    bool showAbout = false;             // About screen over whatever `screen` says
    std::string errorTitle;             // empty: kUntitledErrorTitle
    std::string errorDetail;            // the error card shows while non-empty
    Screen errorReturn = Screen::Home;  // where dismissing the error card goes

    // --- Frame loop
    SDL_Window* window = nullptr;       // set once at start-up
    SDL_Renderer* renderer = nullptr;   // set once at start-up; makes every texture
    int32_t eventWaitMs = 250;          // longest wait for an event, ms
    int64_t liveUntilMs = 0;            // steady-clock ms until which the loop keeps the fast pace
    uint32_t wakeEventType = 0;         // the user event a dialog result arrives as
    std::string lastTitle;              // the window title last set
    float viewportX = 0, viewportY = 0; // the main viewport this frame, window pixels
    float viewportWidth = 0, viewportHeight = 0;

    // --- Asking the user: dialogs, drops, the prompt and the replace question
    bool dialogOpen = false;            // a system open or save dialog is showing
    bool dragHover = false;             // files are dragged over the window and could be dropped
    std::vector<std::string> dropped;   // the files of the drop under way, opened together when it completes
    PromptMode promptMode = PromptMode::Closed;
    std::array<char, 2048> promptText{};  // the typed path, UTF-8, NUL-terminated
    bool promptFocus = false;           // the prompt's field takes the keyboard on the next frame
    std::string saveSuggestion;         // the save dialog's default location; outlives the dialog
    std::string replacePath;            // the copy that would replace an existing file; the
                                        // question about it is up while this is non-empty

    // --- Review screen: selection and the stage's mouse
    int32_t selectedBox = -1;           // the user box selected in the list or on the stage
    bool drawingMode = false;           // the next drag on the stage draws a new box
    bool scrollToBox = false;           // scroll the boxes list to the selected box once
    bool focusFirstFace = false;        // the first face of the grid takes the keyboard this frame
    bool firstTab = true;               // no Tab yet on the screen shown
    Screen keysScreen = Screen::Home;   // the screen the keys acted on last frame
    StageDrag stage;

    // --- About screen: the credits text broken into rows (byte offsets) for
    // the width and scale they were laid out at
    std::vector<std::pair<uint32_t, uint32_t>> creditsRows;
    float creditsRowsWidth = 0;
    float creditsRowsScale = 0;

    // --- Textures (created and destroyed on the interface thread only)
    SDL_Texture* logoTexture = nullptr;          // 128 x 128; null if the logo failed to load
    std::vector<SDL_Texture*> faceThumbnails;    // one per thumbnail slot of the scan; null where none
    std::vector<SDL_Texture*> boxThumbnails;     // one per user box; null where it has no picture
    SDL_Texture* previewTexture = nullptr;       // the stage picture (streaming)
    int32_t previewTextureWidth = 0;             // size of previewTexture, pixels
    int32_t previewTextureHeight = 0;
    int64_t shownFrameTime = 0;                  // time of the frame last shown, 100 ns

    // --- The job: one at a time (scan, save or follow)
    JobControl job;                              // shared with the job thread
    std::thread jobThread;                       // empty when none started or joined
    JobResult jobResult;                         // the running job's hand-over; empty for none

    // --- The preview player
    std::thread playerThread;                    // empty when none runs
    PlayerShared player;                         // shared with the player thread
};

// The typed-path prompt or the replace question is up: the main window is
// disabled, drops are ignored and the keyboard shortcuts do nothing.
inline bool askingUser(const App& app) { return app.promptMode != PromptMode::Closed || !app.replacePath.empty(); }

// What the main window shows, the first that applies: the error card over any
// screen, the About screen over the others, else `screen` itself. The screens
// are drawn by it and the keys act by it, so both follow the one order.
enum class Shown : int32_t { ErrorCard, About, Screen };

inline Shown shownNow(const App& app) {
    if (!app.errorDetail.empty()) return Shown::ErrorCard;
    if (app.showAbout) return Shown::About;
    return Shown::Screen;
}
