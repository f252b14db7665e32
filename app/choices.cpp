// app/choices: faces kept visible and the effect (see choices.h).
#include "app/choices.h"

#include "app/preview.h"
#include "base/clock.h"

void toggleFace(App& app, int32_t track) {
    std::vector<uint8_t>& keep = app.file.keepVisible;
    if (track < 0 || size_t(track) >= keep.size()) return;
    keep[size_t(track)] ^= 1;
    refreshHideData(app);
    // For the next second framePace returns 33 ms, not 250, so the changed picture shows promptly
    // even while paused.
    app.liveUntilMs = steadyMs() + 1000;
}

void chooseEffect(App& app, Effect effect) {
    // Choosing the current effect again costs no new hiding pass.
    if (app.file.effect == effect) return;
    app.file.effect = effect;
    refreshHideData(app);
    app.liveUntilMs = steadyMs() + 1000;
}
