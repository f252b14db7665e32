// app/draw_frame: the steps every frame takes before any screen is drawn.
#include "app/draw_frame.h"

#include "app/jobs.h"
#include "app/preview_frame.h"
#include "base/clock.h"
#include "ui/screens.h"

int32_t framePace(const App& app, int64_t nowMs) {
    bool moving = app.jobState.load() == JobState::Running || app.playing.load() ||
                  (app.seekRequest.load() >= 0 && app.playerThread.joinable()) || app.dragHover;
    return moving || nowMs < app.liveUntilMs ? 33 : 250;
}

void drawFrame(App& app) {
    app.eventWaitMs = framePace(app, steadyMs());
    finishJob(app);
    takePreviewFrame(app);
    drawMainWindow(app);
}
