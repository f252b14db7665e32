// app/draw_frame: the steps every frame takes, in order: the pace, the job
// that ended, the set's background scan, the player's newest frame, the keys,
// then the screens and the title.
#include "app/draw_frame.h"

#include "app/keys.h"
#include "app/navigation.h"
#include "app/preview.h"
#include "app/set_review.h"
#include "app/title.h"
#include "base/clock.h"
#include "ui/main_window.h"

int32_t framePace(const App& app, int64_t nowMs) {
    const bool moving = app.job.jobState.load() == JobState::Running || app.player.playing.load() || app.set.scanning >= 0 ||
                        (app.player.seekRequest.load() >= 0 && app.playerThread.joinable()) || app.dragHover;
    return moving || nowMs < app.liveUntilMs ? 33 : 250;
}

void drawFrame(App& app) {
    app.eventWaitMs = framePace(app, steadyMs());
    finishJob(app);
    tendSet(app);
    takePreviewFrame(app);
    handleKeys(app);
    drawMainWindow(app);
    updateTitle(app);  // the keys and the screens may have changed what is shown
}
